// The plug-in's end of the guide link, against a stand-in program that logs what it gets:
// order across threads, a killed or stopped program, no zombies, no inherited descriptors, the
// host's signal handling untouched, and the program's end when the link goes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/BundlePaths.h"
#include "plugin/help/GuideLink.h"
#include "tests/help/Processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumbra::plugin::guide::GuideLink;

std::vector<std::string> readLines(const std::string& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// prefix and i; appended rather than added, which keeps g++ 12 from a false -Wrestrict.
std::string numbered(std::string prefix, int i)
{
    prefix += std::to_string(i);
    return prefix;
}

// Signal 0 only asks whether the pid exists. A zombie still holds its pid, so this turns true only
// once the process has been reaped, not merely when it has died.
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class GuideLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string of its own.
        std::string dir = (fs::temp_directory_path() / "lumbra_guide_link_XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
        log_ = dir_ + "/log";
        setenv("LUMBRA_FAKE_GUIDE_LOG", log_.c_str(), 1);
        // The link starts nothing without a display to show on; the stand-in needs none.
        setenv("DISPLAY", ":lumbra-test", 1);
    }
    void TearDown() override
    {
        unsetenv("LUMBRA_FAKE_GUIDE_LOG");
        fs::remove_all(dir_);
        EXPECT_TRUE(guide_test::childProcesses(true).empty());
    }
    // Waits until the log has `n` lines (or a few seconds have passed) and returns them.
    std::vector<std::string> waitForLines(size_t n)
    {
        std::vector<std::string> lines;
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            lines = readLines(log_);
            // Extra lines also end the wait; the callers compare the exact size afterwards, so
            // both a surplus and a timeout show up as a wrong count.
            if (lines.size() >= n)
                break;
            std::this_thread::sleep_for(5ms);
        }
        return lines;
    }
    static bool waitUntil(const std::function<bool()>& done)
    {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        // One last look, so that a condition met during the final sleep still counts.
        return done();
    }

    std::string dir_, log_;
    const std::string program_ = LUMBRA_TEST_FAKE_GUIDE;
};

TEST_F(GuideLinkTest, MessagesFromManyThreadsArriveInCallOrder)
{
    GuideLink link(program_);
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&link, t] {
            for (int i = 0; i < kEach; ++i)
                link.send({numbered(numbered("t", t) + "-", i), "text", "icon"});
        });
    for (auto& t : threads)
        t.join();
    // Sent after the joins, so no other message may follow it in the log. With the start line that
    // makes 2 + 4 * 50 = 202 lines.
    link.send({"last", "", ""});
    const std::vector<std::string> lines = waitForLines(2 + kThreads * kEach);
    ASSERT_EQ(lines.size(), size_t(2 + kThreads * kEach));
    EXPECT_EQ(lines.front().rfind("start ", 0), 0u);
    // The number expected next from each thread. Threads may interleave freely: t0-0, t1-0, t0-1
    // passes, while t0-1 ahead of t0-0 fails.
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        int t = -1, k = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "message t%d-%d 4 icon", &t, &k), 2) << lines[i];
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(k, next[t]++) << "thread " << t << " out of order";
    }
    EXPECT_EQ(lines.back(), "message last 0 ");
}

TEST_F(GuideLinkTest, AKilledProgramIsReapedAndTheNextCallStartsAnother)
{
    GuideLink link(program_);
    link.send({"one", "x", ""});
    ASSERT_EQ(waitForLines(2).size(), 2u);
    // The pid is read only after the log shows the start line and the message, when the program is
    // known to be running.
    const pid_t first = link.programPid();
    ASSERT_GT(first, 0);
    kill(first, SIGKILL);
    // Reaped when its end of the link closes, not only at the next call.
    EXPECT_TRUE(waitUntil([&] { return link.programPid() == 0 && gone(first); }));
    EXPECT_TRUE(guide_test::childProcesses(true).empty());

    link.send({"two", "x", ""});
    // SIGKILL leaves the first program no chance to log eof, so the four lines are start, message
    // one, start, message two.
    const std::vector<std::string> lines = waitForLines(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].rfind("start ", 0), 0u);
    EXPECT_EQ(lines[3], "message two 1 ");
    EXPECT_NE(link.programPid(), first);
}

TEST_F(GuideLinkTest, AStoppedProgramDelaysNoCall)
{
    GuideLink link(program_);
    link.send({"first", "", ""});
    ASSERT_EQ(waitForLines(2).size(), 2u);
    const pid_t pid = link.programPid();
    // Stopping keeps the program's end of the link open but unread, which a slow or hung window
    // would look like to the link.
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // Far more than the socket holds: a writer on the caller's thread would block here.
    constexpr int kCount = 200;
    // The calls run on another thread so that a blocking send shows as a timeout here instead of
    // hanging the test.
    auto calls = std::async(std::launch::async, [&] {
        for (int i = 0; i < kCount; ++i)
            link.send({numbered("m", i), std::string(64 * 1024, 'x'), ""});
    });
    const bool returned = calls.wait_for(10s) == std::future_status::ready;
    // Continue the program before asserting. If the calls are stuck, the failed assertion returns
    // from the test, and the future from std::async waits in its destructor for calls that a
    // stopped program would hold up for good.
    kill(pid, SIGCONT);
    ASSERT_TRUE(returned) << "the calls waited for a stopped program";
    link.flush();
    const std::vector<std::string> lines = waitForLines(2 + kCount);
    ASSERT_EQ(lines.size(), size_t(2 + kCount));
    // 65536 is the length of the 64 * 1024 character text, and m199 the last of the 200 titles.
    EXPECT_EQ(lines.back(), "message " + numbered("m", kCount - 1) + " 65536 ");
}

TEST_F(GuideLinkTest, TheProgramInheritsOnlyItsStandardStreamsAndTheLink)
{
    // A descriptor the host left without close-on-exec, and signal settings of its own.
    int leaky[2];
    ASSERT_EQ(pipe(leaky), 0);
    struct sigaction ignore {
    }, pipeBefore{}, childBefore{}, pipeAfter{}, childAfter{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    sigaction(SIGPIPE, nullptr, &pipeBefore);
    sigaction(SIGCHLD, nullptr, &childBefore);
    sigset_t usr1, maskBefore, maskAfter;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Ignored signals and the blocked mask both survive exec, so the program would start with
    // SIGPIPE ignored and SIGUSR1 blocked unless the link resets them for it.
    pthread_sigmask(SIG_BLOCK, &usr1, &maskBefore);
    pthread_sigmask(SIG_BLOCK, nullptr, &maskBefore);
    {
        GuideLink link(program_);
        link.send({"a", "", ""});
        const std::vector<std::string> lines = waitForLines(2);
        ASSERT_EQ(lines.size(), 2u);
        // The spaces around the list make it match whole: one inherited descriptor more, such as
        // an end of the leaky pipe, would add a number and fail.
        EXPECT_NE(lines[0].find(" fds 0,1,2 "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" blocked 0 sigpipe-default 1"), std::string::npos) << lines[0];
    }
    // Read after the link's scope has ended, so that both starting and closing the link are
    // covered.
    sigaction(SIGPIPE, nullptr, &pipeAfter);
    sigaction(SIGCHLD, nullptr, &childAfter);
    pthread_sigmask(SIG_BLOCK, nullptr, &maskAfter);
    EXPECT_EQ(pipeAfter.sa_handler, SIG_IGN);
    EXPECT_EQ(childAfter.sa_handler, childBefore.sa_handler);
    EXPECT_EQ(sigismember(&maskAfter, SIGUSR1), 1);
    EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));

    // Signal dispositions belong to the whole process and the mask to this thread, so both are set
    // back for the tests that run after this one.
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaults, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    close(leaky[0]);
    close(leaky[1]);
}

TEST_F(GuideLinkTest, ClosingTheLinkEndsTheProgram)
{
    pid_t pid = 0;
    {
        GuideLink link(program_);
        link.send({"a", "", ""});
        ASSERT_EQ(waitForLines(2).size(), 2u);
        pid = link.programPid();
    }
    // Checked without waiting: the link's destructor must not return before the program has been
    // reaped. That also means the log is complete and can be read once.
    EXPECT_TRUE(gone(pid)) << "reaped by the time the link is gone";
    const std::vector<std::string> lines = readLines(log_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "eof") << "the program saw the link close and left by itself";
}

TEST_F(GuideLinkTest, NoDisplayOrNoProgramMakesTheCallANoOp)
{
    struct Case {
        const char* what;
        std::string program;
        bool display;
    };
    const Case cases[] = {
        {"no display", program_, false},
        {"no such program", dir_ + "/missing/lumbra-guide", true},
        {"no program found", "", true},
    };
    for (const Case& c : cases) {
        if (!c.display)
            unsetenv("DISPLAY");
        {
            GuideLink link(c.program);
            // The second send checks that a start that came to nothing leaves the link usable, and
            // flush must return although no program will ever take the messages.
            link.send({"a", "", ""});
            link.send({"b", "", ""});
            link.flush();
            EXPECT_EQ(link.programPid(), 0) << c.what;
        }
        EXPECT_FALSE(fs::exists(log_)) << c.what;
        setenv("DISPLAY", ":lumbra-test", 1);
    }
}

// The program is looked for beside the binary that holds the link: in the product, the plug-in.
TEST(GuideProgramPath, BesideTheBinaryHoldingTheLink)
{
    // The link is built into this test executable, so the folder to expect is the executable's
    // own.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(lumbra::plugin::bundleGuideProgram(), (self.parent_path() / "lumbra-guide").string());
}

}  // namespace
