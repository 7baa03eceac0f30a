/* The row executor of the CPU pipeline: runs one pass over every row of the frame on the calling
 * thread plus up to 63 workers. The workers are started when a pass first needs them and then kept,
 * idle between passes, for every later frame (ExecWorkers.cpp); ReleaseExecWorkers() joins them. */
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

// Test seam. Both default to -1, which means the real thing.
//   hardwareConcurrency: the processor count taken as reported (by the host or by the
//     process's usable CPUs), so a test can render a frame on one thread and on many
//     and compare.
//   failThreadStart: index (0-based) of the kept worker whose start fails as if the system had
//     refused it (or, with failThreadStartOutOfMemory, as if it had run out of memory). Workers are
//     kept across passes: a test that needs the start to happen calls ReleaseExecWorkers() first.
struct ExecTestHooks {
    std::atomic<int> hardwareConcurrency{-1};
    std::atomic<int> failThreadStart{-1};
    std::atomic<bool> failThreadStartOutOfMemory{false};
};
inline ExecTestHooks g_ExecTestHooks;

// The processor count the host reports (its multithread suite), or 0 to use what the process may.
void SetExecHostProcessorCount(unsigned count);
// The number of threads a pass runs on: the host's count, else the CPUs the process may use (its
// affinity and CPU quota), at most 64, at least 1.
unsigned ExecThreadCount();
// Runs fn(context) on `helpers` kept workers and on the calling thread, and returns when all have
// returned. Starts the workers still missing first; when one cannot start, throws
// ExecThreadStartError (or std::bad_alloc) before fn has run anywhere. Passes of several callers
// take turns. fn must not throw.
void RunOnExecWorkers(unsigned helpers, void (*fn)(void*), void* context);
// Joins every kept worker (the next pass starts them again). Not while a pass is running.
void ReleaseExecWorkers();

struct Exec {
    static constexpr int kChunkRows = 8;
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
    // strips of a vertical blur, which keep a tall window of rows in cache): same threads, chunks of
    // 8 items and abort polling as rows().
    template <class F>
    bool items(int count, F&& f) const
    {
        // 64 bits, so that the claims past the end by up to 64 threads cannot wrap for any count.
        std::atomic<std::int64_t> nextRow{0};
        std::atomic<bool> stop{false};
        const std::int64_t rowCount = count;

        auto work = [&]() {
            for (;;) {
                const std::int64_t y0 = nextRow.fetch_add(kChunkRows);
                if (y0 >= rowCount || stop.load())
                    return;
                if (abortCallback != nullptr && abortCallback(abortContext)) {
                    stop.exchange(true);
                    return;
                }
                const std::int64_t y1 = std::min<std::int64_t>(y0 + kChunkRows, rowCount);
                for (std::int64_t y = y0; y < y1; ++y)
                    f(static_cast<int>(y));
            }
        };

        // One chunk, or one thread: nothing to share out.
        const std::int64_t chunks = (rowCount + kChunkRows - 1) / kChunkRows;
        const unsigned threads = static_cast<unsigned>(std::min<std::int64_t>(ExecThreadCount(), chunks));
        if (threads < 2)
            work();
        else
            RunOnExecWorkers(threads - 1, &invoke<decltype(work)>, &work);
        return !stop.load();
    }

private:
    template <class W>
    static void invoke(void* work)
    {
        (*static_cast<W*>(work))();
    }
};

}  // namespace lumbra::pipeline

#endif
