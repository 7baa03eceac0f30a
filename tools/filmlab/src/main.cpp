// filmlab: bakes the film stock and print LUTs from the datasheet figures, and writes the
// evidence that they are right.
//
//   filmlab bake     --data <film data folder> --out <LUT folder> [--cie <folder>]
//   filmlab evidence --data <film data folder> --out <folder>     [--cie <folder>] [--luts <LUT folder>]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cube_writer.h"
#include "evidence.h"
#include "recipes.h"

namespace {

// Returns 2 where fail returns 1, so a script can tell a wrong command line from a run that
// failed.
int usage()
{
    std::fprintf(
        stderr,
        "usage: filmlab bake --data <film data folder> --out <LUT folder> [--cie <folder>]\n"
        "       filmlab evidence --data <film data folder> --out <folder> [--cie <folder>] [--luts <LUT folder>]\n"
        "--cie defaults to the colour-management data folder /usr/share/colord.\n"
        "--luts names baked LUTs to judge through the plug-in's chain.\n");
    return 2;
}

int fail(const std::string& error)
{
    std::fprintf(stderr, "filmlab: %s\n", error.c_str());
    return 1;
}

bool makeFolder(const std::filesystem::path& dir, std::string& error)
{
    // The error code is tested, not the return value: create_directories returns false for a
    // folder that already exists, which is no failure here.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec)
        return true;
    error = "cannot create " + dir.string() + " (" + ec.message() + ")";
    return false;
}

// Stops at the first file that fails and returns its exit status; files written before it stay on
// disk.
int bake(const filmlab::FilmLab& lab, const std::string& out)
{
    std::string error;
    auto write = [&](const char* rel, const char* title, int size, const std::vector<float>& rgb) {
        // The key may hold subfolders, so the parent folder is made for each file and not once for
        // the output folder.
        std::filesystem::path p = std::filesystem::path(out) / rel;
        if (!makeFolder(p.parent_path(), error) || !filmlab::writeCubeFile(p.string(), title, size, rgb, error))
            return false;
        std::printf("wrote %s\n", p.string().c_str());
        return true;
    };
    // The LUT is computed as an argument, before write touches the disk, so only one table is held
    // in memory at a time.
    for (int i = 0; i < 3; ++i)
        if (!write(filmlab::stockLutKey(i), filmlab::stockLutLabel(i), filmlab::kStockLutSize,
                   filmlab::bakeStockLut(lab, i)))
            return fail(error);
    for (int i = 0; i < 12; ++i)
        if (!write(filmlab::printLutKey(i), filmlab::printLutLabel(i), filmlab::kPrintLutSize,
                   filmlab::bakePrintLut(lab, i)))
            return fail(error);
    return 0;
}

int evidence(const filmlab::FilmLab& lab, const std::string& out, const std::string& luts)
{
    std::string error;
    if (!makeFolder(out, error))
        return fail(error);
    std::optional<std::string> summary = filmlab::writeEvidence(lab, out, error);
    if (!summary)
        return fail(error);
    // Printed before the chain is judged, so the summary is still seen if that second part fails.
    std::fputs(summary->c_str(), stdout);
    // Without --luts there are no baked files to judge, and the evidence from the model alone
    // counts as a complete run.
    if (luts.empty())
        return 0;
    std::optional<std::string> chain = filmlab::writeChainEvidence(luts, out, error);
    if (!chain)
        return fail(error);
    std::fputs(chain->c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1], data, out, luts, cie = "/usr/share/colord";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Every option takes a value, so a last word with nothing after it is refused before its
        // name is looked at: "bake --data d --out" ends here. When an option is repeated, the last
        // value wins.
        if (i + 1 >= argc)
            return usage();
        if (a == "--data")
            data = argv[++i];
        else if (a == "--out")
            out = argv[++i];
        else if (a == "--cie")
            cie = argv[++i];
        else if (a == "--luts")
            luts = argv[++i];
        else
            return usage();
    }
    // Checked after the loop because options may come in any order. An empty value counts as
    // missing.
    if (data.empty() || out.empty() || (command != "bake" && command != "evidence"))
        return usage();
    // Memory is the one failure that arrives as an exception; it ends the run with a message too.
    try {
        std::string error;
        // Both commands need the whole model, so it is built first; bad data ends the run before
        // bake or evidence makes a folder.
        auto lab = filmlab::buildFilmLab(data, cie, error);
        if (!lab)
            return fail(error);
        return command == "bake" ? bake(*lab, out) : evidence(*lab, out, luts);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory");
    }
}
