/*
 * Counts what a stretch of code costs on the calling thread, through two perf events or through
 * callgrind requests, and works out a pass's bytes a pixel from the plan. The perf side keeps its
 * state in the caller's ThreadCounters: open once, read as often as needed, then close. Counts run
 * on from the opening, so the cost of a stretch is the difference of two readings.
 */
#include "bench/pipeline/PassCounters.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pipeline/PassPlan.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define LUMBRA_BENCH_HAVE_CALLGRIND 1
#endif

namespace lbbench {
namespace {

int openCounter(std::uint64_t config, int group)
{
    perf_event_attr attr;
    // Zeroing leaves attr.disabled at 0, so the counter starts as soon as it is opened and needs
    // no enabling ioctl.
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = config;
    attr.exclude_kernel = 1;  // all perf_event_paranoid 2 allows, and the kernel's share is not the pass's
    attr.exclude_hv = 1;
    attr.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
    // pid 0, cpu -1: this thread wherever it runs.
    return int(syscall(SYS_perf_event_open, &attr, 0, -1, group, 0));
}

bool readOne(int fd, std::uint64_t& value)
{
    // The order follows from read_format; without PERF_FORMAT_GROUP each descriptor returns its
    // own three values.
    std::uint64_t v[3] = {0, 0, 0};  // value, time enabled, time running
    if (read(fd, v, sizeof v) != ssize_t(sizeof v))
        return false;
    // A multiplexed counter ran for part of the time only; its scaled value is a guess, not a count.
    if (v[1] != v[2])
        return false;
    value = v[0];
    return true;
}

}  // namespace

bool openThreadCounters(ThreadCounters& counters, std::string& error)
{
    // Descriptors from an earlier opening would leak if overwritten.
    closeThreadCounters(counters);
    counters.instructions = openCounter(PERF_COUNT_HW_INSTRUCTIONS, -1);
    if (counters.instructions < 0) {
        error = std::string("perf_event_open: ") + std::strerror(errno);
        return false;
    }
    // The instruction counter leads the group, so it has to be open first. A failure here still
    // returns true.
    counters.cycles = openCounter(PERF_COUNT_HW_CPU_CYCLES, counters.instructions);
    return true;
}

bool readThreadCounters(const ThreadCounters& counters, CounterReading& reading)
{
    // On failure the reading keeps its old contents.
    if (counters.instructions < 0 || !readOne(counters.instructions, reading.instructions))
        return false;
    reading.cycles = 0;
    if (counters.cycles >= 0 && !readOne(counters.cycles, reading.cycles))
        reading.cycles = 0;
    return true;
}

void closeThreadCounters(ThreadCounters& counters)
{
    if (counters.cycles >= 0)
        close(counters.cycles);
    if (counters.instructions >= 0)
        close(counters.instructions);
    // Back to -1, so closing twice does no harm.
    counters = ThreadCounters();
}

bool runningUnderCallgrind()
{
#ifdef LUMBRA_BENCH_HAVE_CALLGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

void callgrindZero()
{
#ifdef LUMBRA_BENCH_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
}

void callgrindDump(const char* name)
{
#ifdef LUMBRA_BENCH_HAVE_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(name);
#else
    (void)name;
#endif
}

int planBytesPerPixel(const char* pass)
{
    using lumbra::pipeline::PassRole;
    for (const lumbra::pipeline::PassPlanRow& row : lumbra::pipeline::kPassPlan) {
        if (std::strcmp(row.name, pass) != 0)
            continue;
        int images = 0;
        for (PassRole role : row.roles) {
            if (role == PassRole::None)
                break;
            // Two images and a StockLut give 16 * 2 = 32.
            if (role != PassRole::StockLut && role != PassRole::PrintLut)
                ++images;
        }
        return 16 * images;
    }
    return -1;
}

}  // namespace lbbench
