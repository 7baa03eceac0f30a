// The worker threads the row executor keeps between passes and frames. Starting and joining up to 63
// threads for each of the ten passes of every frame cost more than some passes; kept workers wait on
// a condition variable between passes instead.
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
#include "platform/UsableCpus.h"

namespace lumbra::pipeline {

namespace {

class Workers {
public:
    ~Workers() { release(); }

    void run(unsigned helpers, void (*fn)(void*), void* context)
    {
        // Passes of concurrent callers (two host render threads) take turns: each uses every worker.
        std::lock_guard<std::mutex> turn(turn_);
        grow(helpers);
        {
            std::lock_guard<std::mutex> lock(m_);
            fn_ = fn;
            context_ = context;
            helpers_ = helpers;
            pending_ = helpers;
            ++generation_;
        }
        wake_.notify_all();
        fn(context);
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

    void release()
    {
        std::lock_guard<std::mutex> turn(turn_);
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
            ++generation_;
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
        threads_.reserve(count);
        while (threads_.size() < count) {
            const int index = static_cast<int>(threads_.size());
            try {
                if (index == g_ExecTestHooks.failThreadStart.load()) {
                    if (g_ExecTestHooks.failThreadStartOutOfMemory.load())
                        throw std::bad_alloc();
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                std::uint64_t seen;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    seen = generation_;
                }
                threads_.emplace_back([this, index, seen] { loop(static_cast<unsigned>(index), seen); });
            } catch (const std::system_error& e) {
                throw ExecThreadStartError(e.code());
            }
        }
    }

    void loop(unsigned index, std::uint64_t seen)
    {
        for (;;) {
            void (*fn)(void*);
            void* context;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                if (quit_)
                    return;
                if (index >= helpers_)
                    continue;  // this pass needs fewer threads
                fn = fn_;
                context = context_;
            }
            fn(context);
            std::lock_guard<std::mutex> lock(m_);
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    std::mutex turn_;  // one pass at a time; also guards threads_
    std::vector<std::thread> threads_;

    std::mutex m_;  // the current pass, handed to the workers
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;
    void (*fn_)(void*) = nullptr;
    void* context_ = nullptr;
    unsigned helpers_ = 0;
    unsigned pending_ = 0;
    bool quit_ = false;
};

Workers g_Workers;
std::atomic<unsigned> g_HostProcessorCount{0};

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

void RunOnExecWorkers(unsigned helpers, void (*fn)(void*), void* context) { g_Workers.run(helpers, fn, context); }

void ReleaseExecWorkers() { g_Workers.release(); }

}  // namespace lumbra::pipeline
