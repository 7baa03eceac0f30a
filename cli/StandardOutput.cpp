#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace lumbra::cli {

int closeStandardOutput(int status)
{
    // std::cout writes through stdio's stdout, whose error flag keeps any failure of the run; the
    // close reports what was still buffered.
    errno = 0;
    std::cout.flush();
    const bool streamFailed = !std::cout;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    const bool earlierFailed = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int err = flushError != 0 ? flushError : errno;
    if (!streamFailed && !flushFailed && !earlierFailed && !closeFailed)
        return status;
    std::cerr << "lumbra-render: cannot write standard output"
              << (err != 0 ? ": " + std::string(std::strerror(err)) : "") << "\n";
    return status != 0 ? status : 3;
}

}  // namespace lumbra::cli
