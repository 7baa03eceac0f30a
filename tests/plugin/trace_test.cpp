// The trace log: silent without its switch file, whole lines from concurrent threads with their
// time prefix and thread tag (the prefix's own cases are in the panel's trace test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/Trace.h"

namespace fs = std::filesystem;

namespace {

// Every test runs against its own temporary folder, which SetUp makes the state home, so openLog
// looks for the switch file and the log there and not in the real user's state. A test creates
// whichever of the two files it needs before it calls openLog.
class TraceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array,
        // and the folder's name can be copied only after the call.
        char pattern[] = "/tmp/lumbra-trace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        fs::remove_all(folder);
    }
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // caller goes on.
    void touch(const fs::path& p) { std::ofstream(p).put('x'); }
    std::string logText()
    {
        std::ifstream in(folder / "LumbraPRO+.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // writeLine takes a va_list, so this wrapper turns ordinary arguments into one; the list is
    // valid only between va_start and va_end.
    static void write(FILE* f, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        lumbra::plugin::trace::writeLine(f, format, args);
        va_end(args);
    }

    fs::path folder;
};

}  // namespace

TEST_F(TraceFolder, NoSwitchFileMeansNoLogFile)
{
    EXPECT_EQ(lumbra::plugin::trace::openLog(), nullptr);
    EXPECT_FALSE(fs::exists(folder / "LumbraPRO+.log"));
}

TEST_F(TraceFolder, SwitchFileOpensTheLogForAppending)
{
    touch(folder / "LumbraPRO+.trace");
    // Existing content makes the append visible: opening with truncation would lose this line.
    std::ofstream(folder / "LumbraPRO+.log") << "earlier session\n";
    FILE* f = lumbra::plugin::trace::openLog();
    ASSERT_NE(f, nullptr);
    write(f, "changedParam %s reason=%s t=%g", "grainStrength", "user", 12.5);
    std::fclose(f);
    const std::string text = logText();
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(text.rfind("earlier session\n", 0), 0u) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[main\\] "
                                                   "changedParam grainStrength reason=user t=12\\.5\n$")))
        << text;
}

TEST_F(TraceFolder, UnopenableLogIsSilence)
{
    touch(folder / "LumbraPRO+.trace");
    fs::create_directory(folder / "LumbraPRO+.log");  // a folder where the file would go
    EXPECT_EQ(lumbra::plugin::trace::openLog(), nullptr);
}

TEST_F(TraceFolder, WithoutStateHomeTheFolderIsUnderHome)
{
    unsetenv("XDG_STATE_HOME");
    const char* oldHome = std::getenv("HOME");
    // The value is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    fs::create_directories(folder / ".local" / "state");
    touch(folder / ".local" / "state" / "LumbraPRO+.trace");
    setenv("HOME", folder.c_str(), 1);
    FILE* f = lumbra::plugin::trace::openLog();
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
    EXPECT_TRUE(fs::exists(folder / ".local" / "state" / "LumbraPRO+.log"));
    // With both variables gone there is no folder to look in, and openLog must return null.
    unsetenv("HOME");
    EXPECT_EQ(lumbra::plugin::trace::openLog(), nullptr);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(TraceFolder, ConcurrentLinesStayWhole)
{
    touch(folder / "LumbraPRO+.trace");
    FILE* f = lumbra::plugin::trace::openLog();
    ASSERT_NE(f, nullptr);
    constexpr int kLines = 400;
    auto writer = [f](const char* who) {
        for (int i = 0; i < kLines; ++i)
            write(f, "%s line %d with a long enough tail to tempt interleaving", who, i);
    };
    // Both threads write to the one FILE at the same time; the join must come before fclose, or
    // the worker could write to a closed stream.
    std::thread other(writer, "worker");
    writer("main");
    other.join();
    std::fclose(f);

    std::istringstream lines(logText());
    // The background tag is padded with two spaces to the six characters of [main], so the message
    // starts in the same column.
    const std::regex whole("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (\\[main\\]|\\[bg\\]  ) (main|worker) line \\d+ "
                           "with a long enough tail to tempt interleaving");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        // The test's own thread is the process's first thread; the other one is a background thread.
        EXPECT_EQ(m[1] == "[main]", m[2] == "main") << line;
        ++count;
    }
    // Two writers of 400 lines give 800, so a lost line fails here even when the rest are whole.
    EXPECT_EQ(count, 2 * kLines);
}
