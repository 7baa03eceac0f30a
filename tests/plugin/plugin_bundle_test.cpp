// The bundle on disk: its layout, its Info.plist, and a binary that exports only the OFX entry
// points and needs nothing beyond the C/C++ runtime, libdl and threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Both paths are dynamically initialised in the order they stand here, so kBundle has to stay
// above kBinary, which is built from it.
const fs::path kBundle = LUMBRA_TEST_BUNDLE_DIR;
const fs::path kBinary = kBundle / "Contents" / "Linux-x86-64" / "LumbraPRO+.ofx";

// Returns what the command prints on standard output. A failed popen gives an empty string and the
// exit status is dropped, so a caller has to treat empty output as a failure itself.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[512];
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again.
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    return out;
}

// Appended piece by piece: the one-expression form trips a false -Wrestrict in GCC 12.
std::string quoted(const fs::path& p)
{
    // Single quotes keep the shell from splitting or expanding the path; the path itself must not
    // contain one.
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
}

}  // namespace

TEST(Bundle, Layout)
{
    EXPECT_TRUE(fs::is_regular_file(kBinary));
    EXPECT_TRUE(fs::is_regular_file(kBundle / "Contents" / "Info.plist"));
}

TEST(Bundle, InfoPlistNamesTheBinary)
{
    std::ifstream in(kBundle / "Contents" / "Info.plist");
    std::stringstream text;
    text << in.rdbuf();
    const std::string plist = text.str();
    // The newline and tab in the pattern tie the value to its key, so the plist's indentation
    // matters too.
    EXPECT_NE(plist.find("<key>CFBundleExecutable</key>\n\t<string>LumbraPRO+.ofx</string>"), std::string::npos)
        << plist;
    EXPECT_NE(plist.find("<key>CFBundlePackageType</key>\n\t<string>BNDL</string>"), std::string::npos) << plist;
    EXPECT_NE(plist.find("<string>com.lumbra.LumbraProPlus</string>"), std::string::npos) << plist;
}

TEST(Bundle, ExportsOnlyTheEntryPoints)
{
    std::istringstream lines(run("nm -D --defined-only " + quoted(kBinary)));
    std::set<std::string> exported;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string address, type, name;
        // A defined symbol is printed as address, type and name; lines with fewer words are
        // skipped.
        if (words >> address >> type >> name)
            exported.insert(name);
    }
    // Comparing whole sets fails on an extra export, a missing one and empty output alike.
    EXPECT_EQ(exported, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin", "OfxSetHost"}));
}

TEST(Bundle, LinksOnlyTheRuntime)
{
    std::set<std::string> allowed = {"libstdc++.so.6", "libm.so.6",       "libgcc_s.so.1",       "libc.so.6",
                                     "libdl.so.2",     "libpthread.so.0", "ld-linux-x86-64.so.2"};
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build links their run-time libraries into every binary.
    allowed.insert({"libasan.so.8", "libubsan.so.1"});
#endif
    std::istringstream lines(run("objdump -p " + quoted(kBinary)));
    std::string line;
    int needed = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, lib;
        // Only dependency lines count, such as "NEEDED libm.so.6".
        if (words >> key >> lib && key == "NEEDED") {
            ++needed;
            EXPECT_TRUE(allowed.count(lib)) << lib;
        }
    }
    // Without this, empty objdump output would pass with nothing checked.
    EXPECT_GT(needed, 0);
}
