#include "pipeline/ScratchPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumbra::pipeline;

namespace {

// A set that counts how many exist and remembers which one it is, so a test can see whether the
// pool reused a set or made a new one, and that every set it made is destroyed exactly once.
struct Tracked {
    int id = 0;
    std::shared_ptr<std::atomic<int>> alive;

    Tracked(int i, std::shared_ptr<std::atomic<int>> counter) : id(i), alive(std::move(counter)) { ++*alive; }
    Tracked(Tracked&& o) noexcept : id(o.id), alive(std::move(o.alive)) { }
    Tracked& operator=(Tracked&& o) noexcept
    {
        if (alive)
            --*alive;
        id = o.id;
        alive = std::move(o.alive);
        return *this;
    }
    ~Tracked()
    {
        if (alive)
            --*alive;
    }
};

using Pool = ScratchPool<Tracked>;

struct Maker {
    std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
    int made = 0;
    std::vector<std::size_t> asked;
    Tracked operator()(std::size_t need)
    {
        asked.push_back(need);
        return Tracked(++made, alive);
    }
};

std::vector<std::size_t> sortedIdle(const Pool& pool)
{
    std::vector<std::size_t> keys = pool.idleKeys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Puts sets of the given sizes into the pool, in that order.
void fill(Pool& pool, Maker& make, std::initializer_list<std::size_t> keys)
{
    for (std::size_t k : keys)
        pool.release(Pool::Item{k, make(k)});
}

TEST(ScratchPoolTest, HandsOutTheSmallestIdleSetThatFitsAndMakesOneOnlyWhenNoneDoes)
{
    struct Case {
        std::size_t need;
        std::size_t gotKey;  // the key of the set handed out
        bool made;           // a new set was made for it
        std::vector<std::size_t> idleAfter;
    };
    // Idle before each case: sets of 100 and 300.
    const Case cases[] = {
        {50, 100, false, {300}},   // both fit: the smaller
        {100, 100, false, {300}},  // an exact fit is a fit
        {101, 300, false, {100}},  // only the larger fits
        {300, 300, false, {100}},
        {301, 301, true, {100, 300}},  // none fits: made for exactly the need, the idle sets stay
    };
    for (const Case& c : cases) {
        Pool pool;
        Maker make;
        fill(pool, make, {300, 100});
        const int before = make.made;
        Pool::Item item = pool.acquire(c.need, make);
        EXPECT_EQ(item.key, c.gotKey) << "need " << c.need;
        EXPECT_EQ(make.made > before, c.made) << "need " << c.need;
        if (c.made) {
            EXPECT_EQ(make.asked.back(), c.need);
        }
        EXPECT_EQ(sortedIdle(pool), c.idleAfter) << "need " << c.need;
    }
}

TEST(ScratchPoolTest, KeepsAtMostTwoIdleSetsAndDestroysTheSmallestFirst)
{
    struct Case {
        std::initializer_list<std::size_t> released;
        std::vector<std::size_t> idle;
    };
    const Case cases[] = {
        {{10}, {10}},
        {{10, 20}, {10, 20}},
        {{10, 20, 30}, {20, 30}},
        {{30, 20, 10}, {20, 30}},  // the set coming back is itself the smallest: it goes
        {{20, 10, 30, 5, 40}, {30, 40}},
        {{10, 10, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        Maker make;
        {
            Pool pool;
            fill(pool, make, c.released);
            EXPECT_EQ(sortedIdle(pool), c.idle);
            EXPECT_EQ(make.alive->load(), static_cast<int>(c.idle.size())) << "a dropped set was not destroyed";
        }
        EXPECT_EQ(make.alive->load(), 0) << "the pool's own destruction leaks its idle sets";
    }
}

TEST(ScratchPoolTest, ASequenceOfOneSizeMakesOneSetAndAChangeOfSizeKeepsBoth)
{
    Pool pool;
    Maker make;
    for (int frame = 0; frame < 5; ++frame) {
        Pool::Lease lease(pool, 640, make);
        EXPECT_EQ(lease.set().id, 1);
    }
    EXPECT_EQ(make.made, 1);

    // A bigger frame needs a new set; afterwards a small frame takes the small set again, and a
    // third size evicts the smallest.
    {
        Pool::Lease big(pool, 1920, make);
    }
    {
        Pool::Lease small(pool, 640, make);
        EXPECT_EQ(small.set().id, 1);
    }
    {
        Pool::Lease huge(pool, 3840, make);
    }
    EXPECT_EQ(make.made, 3);
    EXPECT_EQ(sortedIdle(pool), (std::vector<std::size_t>{1920, 3840}));
    {
        Pool::Lease small(pool, 640, make);
        EXPECT_EQ(small.key(), 1920u) << "the smallest set that fits, not a new one";
    }
}

TEST(ScratchPoolTest, AFailedMakeLeavesThePoolAsItWasAndClearEmptiesIt)
{
    Pool pool;
    Maker make;
    fill(pool, make, {10, 20});
    auto failing = [](std::size_t) -> Tracked { throw std::bad_alloc(); };
    EXPECT_THROW(pool.acquire(30, failing), std::bad_alloc);
    EXPECT_THROW(Pool::Lease(pool, 30, failing), std::bad_alloc);
    EXPECT_EQ(sortedIdle(pool), (std::vector<std::size_t>{10, 20}));

    Pool::Item held = pool.acquire(10, make);
    pool.clear();
    EXPECT_TRUE(pool.idleKeys().empty());
    EXPECT_EQ(make.alive->load(), 1) << "only the set handed out survives clear()";
    pool.release(std::move(held));
    EXPECT_EQ(sortedIdle(pool), (std::vector<std::size_t>{10}));
}

TEST(ScratchPoolTest, ManyThreadsNeverShareASetAndNothingLeaks)
{
    constexpr int kMaxSets = 1 << 16;
    std::unique_ptr<std::atomic<int>[]> holders(new std::atomic<int>[kMaxSets]);
    for (int i = 0; i < kMaxSets; ++i)
        holders[i] = 0;
    auto alive = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> made{0};
    std::atomic<int> faults{0};
    {
        Pool pool;
        auto worker = [&](int t) {
            auto makeSet = [&](std::size_t) { return Tracked(made.fetch_add(1) % kMaxSets, alive); };
            for (int i = 0; i < 400; ++i) {
                const std::size_t need = std::size_t(1 + (t * 7 + i) % 5);
                Pool::Item item = pool.acquire(need, makeSet);
                if (item.key < need)
                    ++faults;
                if (holders[item.set.id].fetch_add(1) != 0)
                    ++faults;
                std::this_thread::yield();
                holders[item.set.id].fetch_sub(1);
                pool.release(std::move(item));
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back(worker, t);
        for (std::thread& th : threads)
            th.join();
        EXPECT_EQ(faults.load(), 0) << "a set was handed to two holders at once, or did not fit";
        EXPECT_LE(pool.idleKeys().size(), Pool::kMaxIdle);
        EXPECT_EQ(alive->load(), static_cast<int>(pool.idleKeys().size()));
        EXPECT_LT(made.load(), kMaxSets);
    }
    EXPECT_EQ(alive->load(), 0);
}

}  // namespace
