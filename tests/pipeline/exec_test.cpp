#include "pipeline/Exec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        g_ExecTestHooks.failThreadStart = -1;
        g_ExecTestHooks.failThreadStartOutOfMemory = false;
        ReleaseExecWorkers();  // so that the next test's workers start afresh
    }
};

struct Counter {
    int calls = 0;
    int abortOnCall = -1;  // 1-based call that returns true; -1: never
};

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
        for (int height : {1, 7, 8, 9, 17, 1000}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[height]);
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
    EXPECT_TRUE(exec.rows([&](int) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(counter.calls, 0);
}

TEST_F(ExecTest, AbortIsPolledOncePerChunkOfEightRowsBeforeItsRows)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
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

TEST_F(ExecTest, AbortStopsBeforeTheChunkItWasPolledFor)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
    Counter counter;
    counter.abortOnCall = 2;
    std::vector<int> ran;
    Exec exec{3, 40, countingAbort, &counter};
    EXPECT_FALSE(exec.rows([&](int y) { ran.push_back(y); }));
    // Only the first chunk ran; the second claim saw the abort before any of its rows.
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

}  // namespace
