/*
 * Estimates a frame's memory cost and compares it with the tighter of two limits, the system's
 * available memory and the process's address space. A limit that cannot be read counts as the
 * largest 64-bit number, so it never causes a refusal.
 */
#include "cli/FrameMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

namespace lumbra::cli {
namespace {

// Four float channels of 4 bytes each.
constexpr std::uint64_t kPixelBytes = 16;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// "MemAvailable:   123456 kB" from /proc/meminfo; the kernel's own estimate of what can be
// allocated without swapping, page cache included.
std::uint64_t systemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    // Each turn takes a name, a number and a unit. MemAvailable stands ahead of the HugePages
    // counts, which have no unit and would break this pattern.
    while (meminfo >> key >> kb >> unit)
        if (key == "MemAvailable:")
            return kb * 1024;
    return kNoLimit;
}

std::uint64_t addressSpaceLeft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kNoLimit;
    // The first field of statm is the size of everything mapped, in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages))
        return kNoLimit;
    const std::uint64_t mapped = pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    // The subtraction is unsigned and would wrap to a huge number if more were mapped than the
    // limit allows.
    return mapped >= limit.rlim_cur ? 0 : limit.rlim_cur - mapped;
}

}  // namespace

std::uint64_t frameBytes(int width, int height, int images)
{
    if (width <= 0 || height <= 0 || images <= 0)
        return 0;
    // The factors are widened before multiplying, as an int product could overflow. Five images of
    // 1920 by 1080 take 165888000 bytes, which notEnoughMemory rounds up from 158.2 to 159 MB.
    return std::uint64_t(width) * std::uint64_t(height) * kPixelBytes * std::uint64_t(images);
}

std::uint64_t availableMemory()
{
    const std::uint64_t system = systemAvailable(), space = addressSpaceLeft();
    return system < space ? system : space;
}

bool frameFits(int width, int height, int images) { return frameBytes(width, height, images) <= availableMemory(); }

std::string notEnoughMemory(int width, int height, int images)
{
    const std::uint64_t mb = (frameBytes(width, height, images) + (1u << 20) - 1) >> 20;
    return "not enough memory for a " + std::to_string(width) + "\u00d7" + std::to_string(height) + " frame (" +
           std::to_string(mb) + " MB needed)";
}

}  // namespace lumbra::cli
