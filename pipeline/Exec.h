/* The row executor of the CPU pipeline: runs one pass over every row of the frame on the calling
 * thread plus workers of one pool the process keeps (ExecWorkers.cpp). The rows are claimed in
 * strips sized to a core's cache through one atomic counter. Passes of several callers (two render
 * threads of a host) run at once, each on its share of the pool, never more threads in all than the
 * pass's thread count. ReleaseExecWorkers() joins the workers. */
#ifndef LUMBRA_PIPELINE_EXEC_H
#define LUMBRA_PIPELINE_EXEC_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>

namespace lumbra::pipeline {

// A worker thread could not be started. what() is the fixed text callers and logs match on;
// code() keeps the system's reason.
class ExecThreadStartError : public std::system_error {
public:
    explicit ExecThreadStartError(std::error_code ec) : std::system_error(ec) { }
    const char* what() const noexcept override { return "thread constructor failed"; }
};

// Test seam. All default to -1, which means the real thing.
//   hardwareConcurrency: the processor count taken as reported (by the host or by the
//     process's usable CPUs), so a test can render a frame on one thread and on many
//     and compare.
//   cacheBytes: the size of a core's cache the strips are sized to.
//   failThreadStart: index (0-based) of the kept worker whose start fails as if the system had
//     refused it (or, with failThreadStartOutOfMemory, as if it had run out of memory). Workers are
//     kept across passes: a test that needs the start to happen calls ReleaseExecWorkers() first.
struct ExecTestHooks {
    std::atomic<int> hardwareConcurrency{-1};
    std::atomic<long long> cacheBytes{-1};
    std::atomic<int> failThreadStart{-1};
    std::atomic<bool> failThreadStartOutOfMemory{false};
};
inline ExecTestHooks g_ExecTestHooks;

// The processor count the host reports (its multithread suite), or 0 to use what the process may.
void SetExecHostProcessorCount(unsigned count);
// The number of threads a pass runs on: the host's count, else the CPUs the process may use (its
// affinity and CPU quota), at most 64, at least 1. Concurrent passes share that many.
unsigned ExecThreadCount();

// How a pass of `count` items over a width x height frame is cut into strips: `items` consecutive
// items a strip, `strips` strips. A strip's pixels, at the bytes a pass typically moves a pixel,
// fit a core's cache; on several threads there are also enough strips for each thread to take
// several, so that the last ones to finish do not keep the others waiting.
struct ExecStrips {
    std::int64_t items = 1;
    std::int64_t strips = 0;
};
ExecStrips ExecStripsFor(int width, int height, int count, unsigned threads);

// Runs step(context) on the calling thread until it returns false, and on up to `helpers` workers
// of the pool likewise; returns once every thread that took part has returned. A step is one strip
// of the pass, claimed through the pass's own counter, so workers may join and leave between steps:
// they leave for a caller that arrives when every thread is taken, or for a pass of another caller
// with fewer helpers. `threads` is the most threads working at once over all callers, the callers
// included: a caller that finds them all taken waits for the first strip to end. Starts the workers
// still missing first; when one cannot start, throws ExecThreadStartError (or std::bad_alloc) before
// any step has run. step must not throw.
void RunOnExecWorkers(unsigned helpers, unsigned threads, bool (*step)(void*), void* context);
// Joins every kept worker (the next pass starts them again). Not while a pass is running.
void ReleaseExecWorkers();

struct Exec {
    static constexpr unsigned kMaxThreads = 64;

    int width = 0;
    int height = 0;
    bool (*abortCallback)(void*) = nullptr;
    void* abortContext = nullptr;

    // Runs f(y) once for every row y in [0, height). Returns false when the abort callback stopped
    // the run (some rows then never ran), true otherwise. Throws ExecThreadStartError when a worker
    // cannot be started; no row has run then.
    template <class F>
    bool rows(F&& f) const
    {
        return items(height, f);
    }

    // The same over the items 0 .. count - 1 of a pass whose unit of work is not a row (the column
    // strips of a vertical blur, which keep a tall window of rows in cache): same threads, strips
    // and abort polling as rows(). The abort callback is polled once per strip, before its items.
    template <class F>
    bool items(int count, F&& f) const
    {
        if (count <= 0)
            return true;
        const unsigned threads = ExecThreadCount();
        const ExecStrips cut = ExecStripsFor(width, height, count, threads);
        // 64 bits, so that the claims past the end by every thread cannot wrap for any count.
        std::atomic<std::int64_t> nextStrip{0};
        std::atomic<bool> stop{false};
        const std::int64_t itemCount = count;

        // Claims and runs one strip; false once none is left or the run was stopped.
        auto step = [&]() -> bool {
            const std::int64_t s = nextStrip.fetch_add(1);
            if (s >= cut.strips || stop.load())
                return false;
            if (abortCallback != nullptr && abortCallback(abortContext)) {
                stop.exchange(true);
                return false;
            }
            const std::int64_t i0 = s * cut.items, i1 = std::min<std::int64_t>(i0 + cut.items, itemCount);
            for (std::int64_t i = i0; i < i1; ++i)
                f(static_cast<int>(i));
            return true;
        };

        // One strip, or one thread: nothing to share out.
        const unsigned used = static_cast<unsigned>(std::min<std::int64_t>(threads, cut.strips));
        if (used < 2)
            while (step()) { }
        else
            RunOnExecWorkers(used - 1, threads, &invoke<decltype(step)>, &step);
        return !stop.load();
    }

private:
    template <class S>
    static bool invoke(void* step)
    {
        return (*static_cast<S*>(step))();
    }
};

}  // namespace lumbra::pipeline

#endif
