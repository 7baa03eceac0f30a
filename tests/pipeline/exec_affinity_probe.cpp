// Confines itself to the first N CPUs of its affinity mask (argv[1]) before any other thread
// exists, then runs passes through the row executor with no count from a host and checks that no
// more than N threads ran their rows and that the process holds no more than N threads.
// Exit status: 0 on success, 1 when more threads ran, 2 when the mask could not be set.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "pipeline/Exec.h"
#include "tests/support/ProcessThreads.h"

int main(int argc, char** argv)
{
    const int want = argc > 1 ? std::atoi(argv[1]) : 0;
    cpu_set_t mine, confined;
    CPU_ZERO(&confined);
    if (want < 1 || sched_getaffinity(0, sizeof mine, &mine) != 0)
        return 2;
    int kept = 0;
    for (int c = 0; c < CPU_SETSIZE && kept < want; ++c)
        if (CPU_ISSET(c, &mine))
            CPU_SET(c, &confined), ++kept;
    if (kept < want || sched_setaffinity(0, sizeof confined, &confined) != 0)
        return 2;

    using lumbra::pipeline::Exec;
    std::mutex m;
    std::set<std::thread::id> ids;
    const Exec exec{3, 2000, nullptr, nullptr};
    for (int pass = 0; pass < 4; ++pass)
        exec.rows([&](int) {
            {
                std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
    const int threads = lbtest::processThreads();
    std::printf("thread count %u, threads that ran rows %zu, process threads %d\n", lumbra::pipeline::ExecThreadCount(),
                ids.size(), threads);
    return lumbra::pipeline::ExecThreadCount() == unsigned(want) && ids.size() <= std::size_t(want) && threads <= want
               ? 0
               : 1;
}
