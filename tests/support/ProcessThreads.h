// The number of threads this process runs, as the system counts them (Linux), or -1.
#ifndef LUMBRA_TESTS_SUPPORT_PROCESS_THREADS_H
#define LUMBRA_TESTS_SUPPORT_PROCESS_THREADS_H

#include <fstream>
#include <string>

namespace lbtest {

inline int processThreads()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

}  // namespace lbtest

#endif
