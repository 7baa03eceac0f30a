#include "pipeline/Exec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/UsableCpus.h"
#include "tests/support/ProcessThreads.h"

using namespace lumbra::pipeline;

namespace {

// Restores the executor's real thread count and thread start after each test.
class ExecTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_ExecTestHooks.hardwareConcurrency = -1;
        g_ExecTestHooks.cacheBytes = -1;
        g_ExecTestHooks.failThreadStart = -1;
        g_ExecTestHooks.failThreadStartOutOfMemory = false;
        ReleaseExecWorkers();  // so that the next test's workers start afresh
    }
};

// Reaches countingAbort as its void* context. The ints are not atomic, so the tests that use it
// force a single thread or run an empty frame.
struct Counter {
    int calls = 0;
    int abortOnCall = -1;  // 1-based call that returns true; -1: never
};

// True on one call only, because the test is == and not >=. With abortOnCall 2, a third poll would
// return false again, so a pass that went on polling after the abort would resume and show up in
// the counts.
bool countingAbort(void* ctx)
{
    auto* c = static_cast<Counter*>(ctx);
    ++c->calls;
    return c->calls == c->abortOnCall;
}

TEST_F(ExecTest, EveryRowRunsExactlyOnceWhateverTheThreadCount)
{
    // 0 and 1 mean no worker at all; 200 is capped at 64 threads.
    for (int threads : {0, 1, 2, 3, 64, 200}) {
        // 7, 8 and 9 lie around the chunk of eight rows, 17 leaves a last chunk of one row, and 1
        // gives a single chunk to however many threads there are.
        for (int height : {1, 7, 8, 9, 17, 1000}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[height]);
            // Set one by one, since before C++20 a default-constructed atomic holds no defined
            // value.
            for (int i = 0; i < height; ++i)
                hits[i] = 0;
            Exec exec{5, height, nullptr, nullptr};
            EXPECT_TRUE(exec.rows([&](int y) { hits[y].fetch_add(1); }));
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(hits[y].load(), 1) << "threads " << threads << " height " << height << " row " << y;
        }
    }
}

TEST_F(ExecTest, ItemsRunEachItemOnceWhateverTheFrameHeight)
{
    // Column strips of a vertical blur: as many items as strips, more or fewer than rows.
    for (int threads : {1, 3, 64}) {
        for (int count : {0, 1, 9, 480}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            // One slot more than there are items: it must stay 0, which shows that no index equal
            // to count is handed out, and it gives count 0 an element to check.
            std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[count + 1]);
            for (int i = 0; i <= count; ++i)
                hits[i] = 0;
            Exec exec{3840, 4, nullptr, nullptr};
            EXPECT_TRUE(exec.items(count, [&](int i) { hits[i].fetch_add(1); }));
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(hits[i].load(), 1) << "threads " << threads << " count " << count << " item " << i;
            EXPECT_EQ(hits[count].load(), 0);
        }
    }
    // Items poll the abort before they run, as rows do: the first poll returns true, so none of
    // the 100 items runs and the pass reports false.
    Counter counter;
    counter.abortOnCall = 1;
    Exec exec{3840, 4, countingAbort, &counter};
    g_ExecTestHooks.hardwareConcurrency = 1;
    int calls = 0;
    EXPECT_FALSE(exec.items(100, [&](int) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(ExecTest, EmptyFrameRunsNothingAndPollsNothing)
{
    Counter counter;
    Exec exec{5, 0, countingAbort, &counter};
    int calls = 0;
    // True although nothing ran: an empty pass counts as completed, and false is kept for an
    // aborted one.
    EXPECT_TRUE(exec.rows([&](int) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(counter.calls, 0);
}

TEST_F(ExecTest, StripsFitACoresCacheAndGiveEveryThreadSeveral)
{
    struct Case {
        const char* what;
        int width, height, count;
        unsigned threads;
        long long cache;
        std::int64_t items, strips;
    };
    const Case cases[] = {
        // A row of HD moves 1920 x 64 bytes: eight of them fill a 1 MiB cache.
        {"HD rows, one thread", 1920, 1080, 1080, 1, 1 << 20, 8, 135},
        {"HD rows, 15 threads", 1920, 1080, 1080, 15, 1 << 20, 8, 135},
        {"UHD rows, 15 threads", 3840, 2160, 2160, 15, 1 << 20, 4, 540},
        {"UHD rows, half the cache", 3840, 2160, 2160, 15, 1 << 19, 2, 1080},
        // Column strips of a vertical blur, each the full height of eight columns.
        {"HD column strips, 15 threads", 1920, 1080, 240, 15, 1 << 20, 1, 240},
        {"a row larger than the cache", 20000, 100, 100, 1, 1 << 20, 1, 100},
        // A small frame fits whole: one strip on one thread, enough to share on several.
        {"small frame, one thread", 3, 8, 8, 1, 1 << 20, 8, 1},
        {"small frame, 6 threads", 3, 480, 480, 6, 1 << 20, 10, 48},
        {"fewer rows than threads", 3, 5, 5, 64, 1 << 20, 1, 5},
        {"no items", 3, 5, 0, 4, 1 << 20, 1, 0},
        {"the largest frame", INT_MAX, INT_MAX, INT_MAX, 64, 1 << 20, 1, INT_MAX},
        {"a column of the largest height", 1, INT_MAX, INT_MAX, 1, 1 << 20, 16384, INT_MAX / 16384 + 1},
    };
    for (const Case& c : cases) {
        g_ExecTestHooks.cacheBytes = c.cache;
        const ExecStrips cut = ExecStripsFor(c.width, c.height, c.count, c.threads);
        EXPECT_EQ(cut.items, c.items) << c.what;
        EXPECT_EQ(cut.strips, c.strips) << c.what;
        EXPECT_GE(cut.items * cut.strips, c.count) << c.what;
        EXPECT_LT((cut.strips - 1) * cut.items, std::max(c.count, 1)) << c.what << ": an empty strip";
    }
}

TEST_F(ExecTest, AbortIsPolledOncePerStripBeforeItsRows)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
    g_ExecTestHooks.cacheBytes = 8 * 3 * 64;  // strips of eight rows of three pixels
    struct Case {
        int height;
        int polls;
    };
    for (Case c : {Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{20, 3}, Case{64, 8}}) {
        Counter counter;
        Exec exec{3, c.height, countingAbort, &counter};
        EXPECT_TRUE(exec.rows([](int) {}));
        EXPECT_EQ(counter.calls, c.polls) << "height " << c.height;
    }
}

TEST_F(ExecTest, AbortStopsBeforeTheStripItWasPolledFor)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
    g_ExecTestHooks.cacheBytes = 8 * 3 * 64;
    Counter counter;
    counter.abortOnCall = 2;
    std::vector<int> ran;
    Exec exec{3, 40, countingAbort, &counter};
    EXPECT_FALSE(exec.rows([&](int y) { ran.push_back(y); }));
    // Only the first strip ran; the second claim saw the abort before any of its rows.
    ASSERT_EQ(ran.size(), 8u);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(ran[y], y);
    EXPECT_EQ(counter.calls, 2);
}

TEST_F(ExecTest, AbortOnManyThreadsStopsEveryWorker)
{
    g_ExecTestHooks.hardwareConcurrency = 16;
    std::atomic<int> polls{0};
    auto abortAlways = [](void* ctx) {
        static_cast<std::atomic<int>*>(ctx)->fetch_add(1);
        return true;
    };
    std::atomic<int> rowsRun{0};
    // 10000 rows make 1250 chunks, so a stop that the threads did not share would take the polls
    // far past 16.
    Exec exec{3, 10000, abortAlways, &polls};
    EXPECT_FALSE(exec.rows([&](int) { rowsRun.fetch_add(1); }));
    EXPECT_EQ(rowsRun.load(), 0);
    // Each worker polls at most once: its first claim sees the abort, later claims see stop.
    EXPECT_GE(polls.load(), 1);
    EXPECT_LE(polls.load(), 16);
}

TEST_F(ExecTest, FailedThreadStartJoinsTheStartedWorkersBeforeTheErrorLeaves)
{
    g_ExecTestHooks.hardwareConcurrency = 8;
    g_ExecTestHooks.failThreadStart = 3;  // three workers are already running by then
    std::atomic<int> rowsRun{0};
    // About a million rows at 20 microseconds or more each are some 20 seconds of work, so the
    // three started workers cannot finish the pass before the failure stops them.
    Exec exec{3, 1 << 20, nullptr, nullptr};
    bool threw = false;
    try {
        exec.rows([&](int) {
            rowsRun.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
    } catch (const std::system_error& e) {
        threw = true;
        EXPECT_STREQ(e.what(), "thread constructor failed");
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ASSERT_TRUE(threw);
    // The started workers were told to stop and joined: no row runs after the error has left,
    // and the pass did not run to the end on them either.
    const int atThrow = rowsRun.load();
    // A worker still alive would run many more rows in 50 ms, and the count would move.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rowsRun.load(), atThrow);
    EXPECT_LT(atThrow, 1 << 20);
}

TEST_F(ExecTest, ThreadStartOutOfMemoryAlsoJoinsTheStartedWorkers)
{
    // Without the join, the unjoined threads would terminate the process when destroyed.
    g_ExecTestHooks.hardwareConcurrency = 8;
    g_ExecTestHooks.failThreadStart = 5;
    g_ExecTestHooks.failThreadStartOutOfMemory = true;
    std::atomic<int> rowsRun{0};
    Exec exec{3, 1 << 20, nullptr, nullptr};
    EXPECT_THROW(exec.rows([&](int) {
        rowsRun.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }),
                 std::bad_alloc);
    const int atThrow = rowsRun.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rowsRun.load(), atThrow);
}

TEST_F(ExecTest, FirstThreadStartFailingRunsNoRow)
{
    // The hook acts on a thread start, so workers kept from an earlier pass would leave it nothing
    // to fail; TearDown's release prevents that. No row may run on the caller either, so a plain
    // int will do.
    g_ExecTestHooks.hardwareConcurrency = 4;
    g_ExecTestHooks.failThreadStart = 0;
    int rowsRun = 0;
    Exec exec{3, 100, nullptr, nullptr};
    EXPECT_THROW(exec.rows([&](int) { ++rowsRun; }), ExecThreadStartError);
    EXPECT_EQ(rowsRun, 0);
}

TEST_F(ExecTest, WorkersAreStartedOnceKeptAcrossPassesAndJoinedOnRelease)
{
    ReleaseExecWorkers();
    const int before = lbtest::processThreads();
    // The calling thread alone makes the count at least 1; without a usable base the comparisons
    // below would prove nothing.
    ASSERT_GT(before, 0);
    g_ExecTestHooks.hardwareConcurrency = 6;
    std::mutex m;
    std::set<std::thread::id> ids;
    Exec exec{3, 480, nullptr, nullptr};
    for (int pass = 0; pass < 50; ++pass) {
        EXPECT_TRUE(exec.rows([&](int) {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        }));
    }
    // The caller and five workers at most, however many passes ran.
    EXPECT_LE(ids.size(), 6u);
    // Exact, unlike the ids above: a worker that never got hold of a chunk adds no id, yet it was
    // started and is kept.
    EXPECT_EQ(lbtest::processThreads(), before + 5);
    ReleaseExecWorkers();
    EXPECT_EQ(lbtest::processThreads(), before);
    // Released workers come back for the next pass.
    std::atomic<int> rowsRun{0};
    EXPECT_TRUE(exec.rows([&](int) { rowsRun.fetch_add(1); }));
    EXPECT_EQ(rowsRun.load(), 480);
}

TEST_F(ExecTest, TheHostsProcessorCountSizesThePassesUnlessATestForcesOne)
{
    struct Case {
        unsigned host;
        int forced;
        std::size_t maxThreads;
    };
    const unsigned usable = lumbra::platform::UsableCpuCount();
    for (const Case c :
         {Case{3, -1, 3}, Case{1, -1, 1}, Case{0, -1, std::min(usable, 64u)}, Case{500, -1, 64}, Case{3, 5, 5}}) {
        SetExecHostProcessorCount(c.host);
        g_ExecTestHooks.hardwareConcurrency = c.forced;
        EXPECT_EQ(ExecThreadCount(), c.maxThreads);
        std::mutex m;
        std::set<std::thread::id> ids;
        Exec exec{3, 4000, nullptr, nullptr};
        EXPECT_TRUE(exec.rows([&](int) {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        }));
        EXPECT_LE(ids.size(), c.maxThreads) << "host " << c.host << " forced " << c.forced;
    }
    SetExecHostProcessorCount(0);
}

TEST_F(ExecTest, PassesOfConcurrentCallersEachRunEveryRowOnce)
{
    g_ExecTestHooks.hardwareConcurrency = 8;
    constexpr int kCallers = 4, kHeight = 2000;
    std::vector<std::unique_ptr<std::atomic<int>[]>> hits;
    for (int c = 0; c < kCallers; ++c) {
        hits.emplace_back(new std::atomic<int>[kHeight]);
        for (int y = 0; y < kHeight; ++y)
            hits[c][y] = 0;
    }
    std::vector<std::thread> callers;
    // c is captured by value because the loop changes it while the threads start. The rest can go
    // by reference, as the threads are joined before those locals die.
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            Exec exec{3, kHeight, nullptr, nullptr};
            for (int pass = 0; pass < 20; ++pass)
                exec.rows([&](int y) { hits[c][y].fetch_add(1); });
        });
    for (std::thread& t : callers)
        t.join();
    for (int c = 0; c < kCallers; ++c)
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(hits[c][y].load(), 20) << "caller " << c << " row " << y;
}

// Two render threads of a host, each rendering its own frame: their passes must run at the same
// time, not one after the other. A row that starts while a row of the other caller is running shows
// it; passes that took turns would never overlap.
TEST_F(ExecTest, PassesOfTwoCallersRunAtTheSameTime)
{
    g_ExecTestHooks.hardwareConcurrency = 4;
    constexpr int kPasses = 10, kHeight = 64;
    std::atomic<int> running[2] = {}, overlapping[2] = {}, rowsRun{0};
    auto caller = [&](int me) {
        Exec exec{3, kHeight, nullptr, nullptr};
        for (int pass = 0; pass < kPasses; ++pass) {
            EXPECT_TRUE(exec.rows([&](int) {
                running[me].fetch_add(1);
                if (running[1 - me].load() > 0)
                    overlapping[me].fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                running[me].fetch_sub(1);
                rowsRun.fetch_add(1);
            }));
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_EQ(rowsRun.load(), 2 * kPasses * kHeight);
    EXPECT_GT(overlapping[0].load(), 0) << "the first caller's rows never ran beside the second's";
    EXPECT_GT(overlapping[1].load(), 0) << "the second caller's rows never ran beside the first's";
}

// However many callers, no more rows run at once than the thread count allows, every caller's
// passes complete, and the pool keeps no more workers than one caller would use.
TEST_F(ExecTest, ConcurrentCallersShareTheThreadsWithoutExceedingThem)
{
    ReleaseExecWorkers();
    const int before = lbtest::processThreads();
    constexpr int kThreads = 6, kCallers = 3, kHeight = 600, kPasses = 6;
    g_ExecTestHooks.hardwareConcurrency = kThreads;
    std::atomic<int> running{0}, most{0};
    std::atomic<int> hits[kCallers][kHeight] = {};
    auto caller = [&](int me) {
        Exec exec{3, kHeight, nullptr, nullptr};
        for (int pass = 0; pass < kPasses; ++pass)
            EXPECT_TRUE(exec.rows([&](int y) {
                const int now = running.fetch_add(1) + 1;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) { }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                hits[me][y].fetch_add(1);
                running.fetch_sub(1);
            }));
    };
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back(caller, c);
    for (std::thread& t : callers)
        t.join();
    for (int c = 0; c < kCallers; ++c)
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(hits[c][y].load(), kPasses) << "caller " << c << " row " << y;
    EXPECT_LE(most.load(), kThreads);
    EXPECT_GE(most.load(), 2);
    EXPECT_LE(lbtest::processThreads(), before + kThreads - 1);
}

// An abort stops its own caller's pass promptly even while another caller's long pass holds every
// worker: it waits for one strip of the other pass at most, not for the pass, which goes on to its end.
TEST_F(ExecTest, AnAbortStopsItsCallerWhileAnotherCallerRunsOn)
{
    g_ExecTestHooks.hardwareConcurrency = 4;
    constexpr int kLongRows = 2000;  // 2 ms each, on four threads: about a second
    std::atomic<bool> abortedCallerBack{false}, longPassStarted{false};
    std::atomic<int> longRows{0}, longRowsAfter{0};
    std::thread longCaller([&] {
        Exec exec{3, kLongRows, nullptr, nullptr};
        EXPECT_TRUE(exec.rows([&](int) {
            longPassStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (abortedCallerBack.load())
                longRowsAfter.fetch_add(1);
            longRows.fetch_add(1);
        }));
    });
    while (!longPassStarted.load())
        std::this_thread::yield();
    std::atomic<int> polls{0};
    auto abortAlways = [](void* ctx) {
        static_cast<std::atomic<int>*>(ctx)->fetch_add(1);
        return true;
    };
    int rowsRun = 0;
    Exec aborted{3, 10000, abortAlways, &polls};
    EXPECT_FALSE(aborted.rows([&](int) { ++rowsRun; }));
    abortedCallerBack = true;
    longCaller.join();
    EXPECT_EQ(rowsRun, 0);
    EXPECT_GE(polls.load(), 1);
    EXPECT_EQ(longRows.load(), kLongRows);
    EXPECT_GT(longRowsAfter.load(), kLongRows / 2) << "the aborted caller waited for the other's pass";
}

// Under an affinity mask of two CPUs and no count from a host, a process runs a pass on two
// threads at most. The mask is set in a child process before it starts any thread, so that every
// thread it makes inherits it.
TEST_F(ExecTest, APassRunsOnNoMoreThreadsThanTheAffinityMaskAllows)
{
    if (lumbra::platform::UsableCpuCount() < 3)
        GTEST_SKIP() << "needs three usable CPUs to confine a child to two";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char cpus[] = "2";
        char* argv[] = {const_cast<char*>(LUMBRA_EXEC_AFFINITY_PROBE), cpus, nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: more threads than the mask allows, 2: the probe failed to set it";
}

}  // namespace
