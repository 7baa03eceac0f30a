// The filmlab program itself: a data folder that lacks a file stops the bake with the file's
// name on standard error and exit status 1, before any LUT is written; and a machine that cannot
// start a thread still bakes the same LUTs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // -1 when a signal ended the program
    std::string err;
};

// With `noThreads`, the child's stack limit is far beyond its address space: a new thread's stack,
// sized from that limit, can never be mapped, so every thread start fails.
Outcome runFilmlab(std::vector<std::string> args, const fs::path& errFile, bool noThreads = false)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(errFile.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
            _exit(127);
        if (noThreads) {
            const rlimit stack{rlim_t(1) << 40, rlim_t(1) << 40}, space{rlim_t(8) << 30, rlim_t(8) << 30};
            if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0)
                _exit(126);
        }
        std::vector<char*> argv = {const_cast<char*>(LUMBRA_FILMLAB)};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(LUMBRA_FILMLAB, argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
    return r;
}

// A CGATS file of `sets` flat spectra over 380..780 nm.
void putSpectra(const fs::path& p, int sets)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p);
    f << "SPECTRAL_START_NM 380\nSPECTRAL_END_NM 780\nSPECTRAL_BANDS 3\nBEGIN_DATA\n";
    for (int i = 0; i < sets; ++i)
        f << "1 1 1\n";
    f << "END_DATA\n";
}

}  // namespace

TEST(FilmlabTool, ABakeFromADataFolderThatLacksAFileNamesItAndWritesNothing)
{
    const fs::path dir = fs::temp_directory_path() / ("filmlab_tool_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The CIE data and the densitometers are there; the printer lamp's glass is not.
    const fs::path cie = dir / "cie", data = dir / "data", out = dir / "out";
    putSpectra(cie / "cmf/CIE1931-2deg-XYZ.cmf", 3);
    for (const char* name : {"CIE-D65.sp", "CIE-D55.sp", "CIE-A.sp"})
        putSpectra(cie / "illuminant" / name, 1);
    putSpectra(cie / "ref/CIE-1986-daylight-SPD.cmf", 3);
    for (const char* status : {"a", "m"}) {
        fs::path p = data / "densitometry/agx_emulsion" / (std::string("status_") + status + "_responsivity.csv");
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "wavelength_nm,red_responsivity_rel,green_responsivity_rel,blue_responsivity_rel\n"
                            "400,0,0,1\n700,1,0,0\n";
    }
    Outcome r =
        runFilmlab({"bake", "--data", data.string(), "--out", out.string(), "--cie", cie.string()}, dir / "stderr.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "filmlab: cannot open " + (data / "filters/agx_emulsion/schott_kg3_transmittance.csv").string() + "\n");
    EXPECT_FALSE(fs::exists(out));
    fs::remove_all(dir);
}

// Needs the film data; the sanitizer run leaves it out with the other re-bakes (its shadow memory
// cannot live under the address-space limit).
TEST(FilmlabTool, RebakeWithoutThreadsGivesTheShippedLuts)
{
    const char* shared = std::getenv("LUMBRA_SHARED_DIR");
    const fs::path data = shared ? fs::path(shared) / "filmdata" : fs::path();
    if (data.empty() || !fs::is_directory(data) || !fs::exists(fs::path(LUMBRA_TEST_CIE_DIR) / "cmf"))
        GTEST_SKIP() << "film data not found (LUMBRA_SHARED_DIR/filmdata) or no CIE data: not re-baked";
    const fs::path dir = fs::temp_directory_path() / ("filmlab_nothreads_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Outcome r =
        runFilmlab({"bake", "--data", data.string(), "--out", (dir / "out").string(), "--cie", LUMBRA_TEST_CIE_DIR},
                   dir / "stderr.txt", true);
    ASSERT_EQ(r.status, 0) << r.err;
    int cubes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "out")) {
        if (e.path().extension() != ".cube")
            continue;
        ++cubes;
        const fs::path shipped = fs::path(LUMBRA_TEST_LUT_DIR) / fs::relative(e.path(), dir / "out");
        std::ifstream a(e.path(), std::ios::binary), b(shipped, std::ios::binary);
        std::stringstream sa, sb;
        sa << a.rdbuf();
        sb << b.rdbuf();
        EXPECT_TRUE(sa.str() == sb.str()) << e.path().filename() << " differs from the shipped table";
    }
    EXPECT_EQ(cubes, 15);
    fs::remove_all(dir);
}
