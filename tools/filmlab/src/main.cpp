// filmlab: bakes the film stock and print LUTs from the datasheet figures, and writes the
// evidence that they are right.
//
//   filmlab bake     --data <film data folder> --out <LUT folder> [--cie <folder>]
//   filmlab evidence --data <film data folder> --out <folder>     [--cie <folder>] [--luts <LUT folder>]
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "cube_writer.h"
#include "evidence.h"
#include "recipes.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1], data, out, luts, cie = "/usr/share/colord";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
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
    if (data.empty() || out.empty() || (command != "bake" && command != "evidence"))
        return usage();
    try {
        auto lab = filmlab::buildFilmLab(data, cie);
        if (command == "bake") {
            auto write = [&](const char* rel, const char* title, int size, const std::vector<float>& rgb) {
                std::filesystem::path p = std::filesystem::path(out) / rel;
                std::filesystem::create_directories(p.parent_path());
                std::string error;
                if (!filmlab::writeCubeFile(p.string(), title, size, rgb, &error))
                    throw std::runtime_error(error);
                std::printf("wrote %s\n", p.string().c_str());
            };
            for (int i = 0; i < 3; ++i)
                write(filmlab::stockLutKey(i), filmlab::stockLutLabel(i), filmlab::kStockLutSize,
                      filmlab::bakeStockLut(*lab, i));
            for (int i = 0; i < 12; ++i)
                write(filmlab::printLutKey(i), filmlab::printLutLabel(i), filmlab::kPrintLutSize,
                      filmlab::bakePrintLut(*lab, i));
        } else {
            std::filesystem::create_directories(out);
            std::fputs(filmlab::writeEvidence(*lab, out).c_str(), stdout);
            if (!luts.empty())
                std::fputs(filmlab::writeChainEvidence(luts, out).c_str(), stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "filmlab: %s\n", e.what());
        return 1;
    }
    return 0;
}
