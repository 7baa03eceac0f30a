// The worker threads the row executor keeps between passes and frames, shared by every caller.
// Starting and joining up to 63 threads for each of the ten passes of every frame cost more than
// some passes; kept workers wait on a condition variable between passes instead.
//
// Each pass a caller posts is a job of strips. A waking worker joins the open job with the fewest
// helpers and runs its strips one by one; between two strips it checks, by one atomic load, whether
// anything was posted or closed since, and if so whether it should move: to a pass of another
// caller that has fewer helpers, or out, when a caller waits for a processor. So two render threads
// of a host run their passes at the same time, each on about half the workers, a job whose strips
// run out hands its workers to the other, and the callers' own threads count against the same limit
// as the workers: however many callers, no more threads work at once than a pass may use.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pipeline/Exec.h"
#include "platform/CoreCache.h"
#include "platform/UsableCpus.h"

namespace lumbra::pipeline {

namespace {

// What a pixel of a pass typically moves: a four-float image read and three written, or the like.
constexpr std::int64_t kPassBytesPerPixel = 64;
// Strips a thread takes in a pass at least, when the frame has that many: the thread that finishes
// last then idles the others for at most about an eighth of its share.
constexpr std::int64_t kStripsPerThread = 8;

struct Job {
    bool (*step)(void*) = nullptr;
    void* context = nullptr;
    unsigned limit = 0;    // helpers it may take
    unsigned helpers = 0;  // working on it now
    bool open = true;      // no new helper once its caller has run out of strips
    bool drained = false;  // a helper found no strip left: none for a newcomer either
};

class Workers {
public:
    ~Workers() { release(); }

    void run(unsigned helpers, unsigned threads, bool (*step)(void*), void* context)
    {
        grow(std::min(helpers, threads > 0 ? threads - 1 : 0u));
        Job job;
        job.step = step;
        job.context = context;
        job.limit = helpers;
        {
            std::unique_lock<std::mutex> lock(m_);
            capacity_ = std::max(threads, 1u);
            // The caller's own thread takes a processor too: when all are taken, wait for a worker
            // to step out after its strip (workers see waiting callers and leave for them).
            ++waiting_;
            changed();
            slot_.wait(lock, [&] { return busy_ + callers_ < capacity_; });
            --waiting_;
            ++callers_;
            jobs_.push_back(&job);
            changed();
        }
        wake_.notify_all();
        while (step(context)) { }
        std::unique_lock<std::mutex> lock(m_);
        job.open = false;
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        --callers_;  // from now on this thread only waits: its processor may go to another job
        changed();
        freed();
        done_.wait(lock, [&] { return job.helpers == 0; });
    }

    void release()
    {
        std::lock_guard<std::mutex> start(start_);
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        std::lock_guard<std::mutex> lock(m_);
        quit_ = false;
    }

private:
    // Starts workers until there are `count`; the ones started stay when a later one fails.
    void grow(unsigned count)
    {
        std::lock_guard<std::mutex> start(start_);
        threads_.reserve(count);
        while (threads_.size() < count) {
            const int index = static_cast<int>(threads_.size());
            try {
                if (index == g_ExecTestHooks.failThreadStart.load()) {
                    if (g_ExecTestHooks.failThreadStartOutOfMemory.load())
                        throw std::bad_alloc();
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                threads_.emplace_back([this] { loop(); });
            } catch (const std::system_error& e) {
                throw ExecThreadStartError(e.code());
            }
        }
    }

    // Under m_: tells working helpers to look again at their next strip.
    void changed() { epoch_.store(epoch_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

    // Under m_: a processor came free; a waiting caller has it before any worker, and a worker is
    // woken only for a job that still has strips (one at a time: each that joins frees none).
    void freed()
    {
        if (waiting_ > 0)
            slot_.notify_all();
        else if (pick() != nullptr)
            wake_.notify_one();
    }

    bool full() const { return busy_ + callers_ + waiting_ >= capacity_; }

    // The open job with room for a helper and the fewest of them; none when every processor the
    // callers may use is taken or promised to a waiting caller.
    Job* pick() const
    {
        if (full())
            return nullptr;
        Job* best = nullptr;
        for (Job* j : jobs_)
            if (j->open && !j->drained && j->helpers < j->limit && (best == nullptr || j->helpers < best->helpers))
                best = j;
        return best;
    }

    // Whether a helper of `job` should step out now: too many threads at work (a caller arrived),
    // or another caller's pass has at least two helpers fewer.
    bool shouldLeave(const Job& job) const
    {
        if (busy_ + callers_ + waiting_ > capacity_)
            return true;
        for (const Job* j : jobs_)
            if (j != &job && j->open && !j->drained && j->helpers < j->limit && j->helpers + 1 < job.helpers)
                return true;
        return false;
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            Job* job = nullptr;
            wake_.wait(lock, [&] { return quit_ || (job = pick()) != nullptr; });
            if (quit_)
                return;
            ++job->helpers;
            ++busy_;
            std::uint64_t seen = epoch_.load(std::memory_order_relaxed);
            lock.unlock();
            bool more = job->step(job->context);
            while (more) {
                if (epoch_.load(std::memory_order_relaxed) != seen) {
                    lock.lock();
                    seen = epoch_.load(std::memory_order_relaxed);
                    if (shouldLeave(*job))
                        break;  // with m_ held, so that no other helper leaves for the same reason
                    lock.unlock();
                }
                more = job->step(job->context);
            }
            if (!lock.owns_lock())
                lock.lock();
            if (!more)
                job->drained = true;
            --busy_;
            if (--job->helpers == 0 && !job->open)
                done_.notify_all();
            freed();
        }
    }

    std::mutex start_;  // guards threads_
    std::vector<std::thread> threads_;

    std::mutex m_;  // everything below; epoch_ is written only under it
    std::condition_variable wake_, slot_, done_;
    std::atomic<std::uint64_t> epoch_{0};
    std::vector<Job*> jobs_;  // posted and not yet closed, oldest first
    unsigned capacity_ = 1;   // threads that may work at once, callers included
    unsigned callers_ = 0;    // callers running their strips
    unsigned waiting_ = 0;    // callers waiting for a processor
    unsigned busy_ = 0;       // workers running strips
    bool quit_ = false;
};

Workers g_Workers;
std::atomic<unsigned> g_HostProcessorCount{0};

std::int64_t coreCacheBytes()
{
    const long long forced = g_ExecTestHooks.cacheBytes.load();
    static const std::int64_t real = std::int64_t(platform::CoreCacheBytes());
    return forced > 0 ? forced : real;
}

}  // namespace

void SetExecHostProcessorCount(unsigned count) { g_HostProcessorCount.store(count); }

unsigned ExecThreadCount()
{
    const int forced = g_ExecTestHooks.hardwareConcurrency.load();
    const unsigned host = g_HostProcessorCount.load();
    // Without a count from the host, what the process may use: a farm task confined to a few CPUs
    // of a large machine must not start a worker for every one of them. Read once: the mask and
    // quota of a running process seldom change, and this is asked for every pass.
    static const unsigned usable = platform::UsableCpuCount();
    const unsigned reported = forced >= 0 ? static_cast<unsigned>(forced) : host > 0 ? host : usable;
    return std::clamp(reported, 1u, Exec::kMaxThreads);
}

ExecStrips ExecStripsFor(int width, int height, int count, unsigned threads)
{
    ExecStrips cut;
    if (count <= 0)
        return cut;
    const std::int64_t n = count;
    // Bytes one item moves, from the pixels it covers; in floating point, since width x height x 64
    // overflows 64 bits for the largest int sizes.
    const double pixels = double(std::max(width, 1)) * double(std::max(height, 1));
    const double itemBytes = std::max(1.0, pixels * double(kPassBytesPerPixel) / double(n));
    std::int64_t items =
        std::max<std::int64_t>(1, std::int64_t(std::min(double(coreCacheBytes()) / itemBytes, double(n))));
    if (threads > 1)
        items = std::min(items, std::max<std::int64_t>(1, n / (std::int64_t(threads) * kStripsPerThread)));
    cut.items = std::min(items, n);
    cut.strips = (n + cut.items - 1) / cut.items;
    return cut;
}

void RunOnExecWorkers(unsigned helpers, unsigned threads, bool (*step)(void*), void* context)
{
    g_Workers.run(helpers, threads, step, context);
}

void ReleaseExecWorkers() { g_Workers.release(); }

}  // namespace lumbra::pipeline
