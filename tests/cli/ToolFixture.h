// lumbra-render run as a program in a fresh folder of its own, with its exit status, standard
// output and standard error, and helpers to make and read small images there.
#ifndef LUMBRA_TESTS_CLI_TOOL_FIXTURE_H
#define LUMBRA_TESTS_CLI_TOOL_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestFolder.h"

// Skips a test that renders through the product bundle where it is not built.
#define NEEDS_PRODUCT()                                                                                                \
    if (!productBuilt())                                                                                               \
    GTEST_SKIP() << "the product bundle is not built"

namespace lumbra_test {

namespace fs = std::filesystem;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Result {
    int status = -1;      // the exit status; -1 when a signal ended the program
    int signal = 0;       // the signal that ended it
    long maxRssKb = 0;    // the most memory the program held at once
    int peakThreads = 0;  // the most threads seen running at once, with RunSetup::countThreads
    std::string out, err;
};

// What the child process gets besides its arguments.
struct RunSetup {
    std::vector<std::pair<std::string, std::string>> env;
    rlim_t addressSpace = RLIM_INFINITY;  // ulimit -v, in bytes
    rlim_t fileSize = RLIM_INFINITY;      // ulimit -f, in bytes
    int cpus = 0;                         // the first N CPUs of this process's affinity; 0 all
    bool countThreads = false;            // sample the program's thread count while it runs
};

class Tool : public TestFolder {
protected:
    Tool() : TestFolder("lumbra_cli_") { }

    Result run(std::vector<std::string> args, bool testBundle = true, const RunSetup& setup = {})
    {
        if (testBundle)
            args.insert(args.begin(), {"--bundle", LUMBRA_HOST_TEST_BUNDLE});
        const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (::chdir(dir.c_str()) != 0)
                _exit(127);
            for (const auto& [name, value] : setup.env)
                ::setenv(name.c_str(), value.c_str(), 1);
            const rlimit limit{setup.addressSpace, setup.addressSpace};
            if (setup.addressSpace != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
            const rlimit fileLimit{setup.fileSize, setup.fileSize};
            if (setup.fileSize != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &fileLimit) != 0)
                _exit(127);
            if (setup.cpus > 0) {
                cpu_set_t mine, some;
                CPU_ZERO(&some);
                sched_getaffinity(0, sizeof mine, &mine);
                for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < setup.cpus; ++c)
                    if (CPU_ISSET(c, &mine))
                        CPU_SET(c, &some), ++kept;
                if (sched_setaffinity(0, sizeof some, &some) != 0)
                    _exit(127);
            }
            std::vector<char*> argv = {const_cast<char*>(LUMBRA_RENDER)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(LUMBRA_RENDER, argv.data());
            _exit(127);
        }
        int st = 0;
        rusage usage{};
        Result r;
        while (setup.countThreads && wait4(pid, &st, WNOHANG, &usage) == 0) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("Threads:", 0) == 0)
                    r.peakThreads = std::max(r.peakThreads, std::stoi(line.substr(8)));
            ::usleep(2000);
        }
        if (!setup.countThreads)
            wait4(pid, &st, 0, &usage);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        r.maxRssKb = usage.ru_maxrss;
        r.out = slurp(outFile);
        r.err = slurp(errFile);
        fs::remove(outFile);
        fs::remove(errFile);
        return r;
    }

    // Through the product bundle (the caller skips when it is not built).
    Result product(std::vector<std::string> args, const RunSetup& setup = {})
    {
        args.insert(args.begin(), {"--bundle", LUMBRA_PRODUCT_BUNDLE});
        return run(args, false, setup);
    }
    static bool productBuilt() { return fs::is_directory(LUMBRA_PRODUCT_BUNDLE); }

    // A 4x3 RGB image whose rows differ, so orientation shows.
    void writeInput(const fs::path& p, float scale = 1.0f)
    {
        std::vector<float> px(4 * 3 * 3);
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(row * 4 + x) * 3 + c] = scale * (0.05f * (row * 4 + x) + 0.01f * c);
        auto out = OIIO::ImageOutput::create(p.string());
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->open(p.string(), OIIO::ImageSpec(4, 3, 3, OIIO::TypeDesc::FLOAT)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        out->close();
    }

    std::vector<float> readPixels(const fs::path& p, int& channels)
    {
        auto in = OIIO::ImageInput::open(p.string());
        EXPECT_TRUE(in) << p;
        if (!in)
            return {};
        channels = in->spec().nchannels;
        std::vector<float> px(size_t(in->spec().width) * in->spec().height * channels);
        in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, px.data());
        return px;
    }
};

}  // namespace lumbra_test

#endif
