/* The row executor of the CPU pipeline: runs one pass over every row of the frame on the calling
 * thread plus up to 63 workers, started and joined anew for every pass (no pool survives a frame). */
#ifndef LUMBRA_PIPELINE_EXEC_H
#define LUMBRA_PIPELINE_EXEC_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lumbra::pipeline {

// A worker thread could not be started. what() is the fixed text callers and logs match on;
// code() keeps the system's reason.
class ExecThreadStartError : public std::system_error {
public:
    explicit ExecThreadStartError(std::error_code ec) : std::system_error(ec) { }
    const char* what() const noexcept override { return "thread constructor failed"; }
};

// Test seam. Both default to -1, which means the real thing.
//   hardwareConcurrency: what std::thread::hardware_concurrency() is taken to report, so a test can
//     render a frame on one thread and on many and compare.
//   failThreadStart: index (0-based, per pass) of the worker whose start fails as if the system
//     had refused it (or, with failThreadStartOutOfMemory, as if it had run out of memory).
struct ExecTestHooks {
    std::atomic<int> hardwareConcurrency{-1};
    std::atomic<int> failThreadStart{-1};
    std::atomic<bool> failThreadStartOutOfMemory{false};
};
inline ExecTestHooks g_ExecTestHooks;

struct Exec {
    static constexpr int kChunkRows = 8;
    static constexpr unsigned kMaxThreads = 64;

    int width = 0;
    int height = 0;
    bool (*abortCallback)(void*) = nullptr;
    void* abortContext = nullptr;

    // Runs f(y) once for every row y in [0, height). Returns false when the abort callback stopped
    // the run (some rows then never ran), true otherwise. Throws ExecThreadStartError when a worker
    // cannot be started; by then every worker that did start has been stopped and joined.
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

        const unsigned reported = reportedConcurrency();
        std::vector<std::thread> workers;
        if (reported >= 2) {
            const unsigned n = std::min(reported, kMaxThreads);
            workers.reserve(n - 1);
            try {
                for (unsigned i = 0; i + 1 < n; ++i)
                    workers.push_back(startWorker(static_cast<int>(i), work));
            } catch (...) {
                // Workers already running must not outlive this call (nor be destroyed unjoined):
                // tell them to stop after the chunk they are in, wait for them, and only then let
                // the error leave. A thread start can also run out of memory; that stays bad_alloc.
                stop.store(true);
                for (std::thread& t : workers)
                    t.join();
                try {
                    throw;
                } catch (const std::system_error& e) {
                    throw ExecThreadStartError(e.code());
                }
            }
        }
        work();
        for (std::thread& t : workers)
            t.join();
        return !stop.load();
    }

private:
    static unsigned reportedConcurrency()
    {
        const int forced = g_ExecTestHooks.hardwareConcurrency.load();
        return forced >= 0 ? static_cast<unsigned>(forced) : std::thread::hardware_concurrency();
    }

    template <class W>
    static std::thread startWorker(int index, W& work)
    {
        if (index == g_ExecTestHooks.failThreadStart.load()) {
            if (g_ExecTestHooks.failThreadStartOutOfMemory.load())
                throw std::bad_alloc();
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::ref(work));
    }
};

}  // namespace lumbra::pipeline

#endif
