// What a pass costs beside its time: instructions and cycles of the calling thread from the
// processor's counters (perf_event_open, user space only), instruction counts from callgrind when
// the program runs under it, and the bytes a pixel a pass of the plan reads and writes.
#ifndef LUMBRA_BENCH_PIPELINE_PASS_COUNTERS_H
#define LUMBRA_BENCH_PIPELINE_PASS_COUNTERS_H

#include <cstdint>
#include <string>

namespace lbbench {

// The calling thread's instruction and cycle counters, opened as one group so that both cover the
// same stretch. Cycles may be missing where instructions are not (cycles stays -1).
struct ThreadCounters {
    int instructions = -1;
    int cycles = -1;
};

struct CounterReading {
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;  // 0 when the cycle counter is missing
};

// False with the reason when the processor's counters cannot be opened (a virtual machine without
// them, perf_event_paranoid above 2, a kernel without perf events).
bool openThreadCounters(ThreadCounters& counters, std::string& error);
// False when a counter could not be read or did not run the whole time (multiplexed).
bool readThreadCounters(const ThreadCounters& counters, CounterReading& reading);
void closeThreadCounters(ThreadCounters& counters);

// Under callgrind: zero its counts, and write a dump of the counts since the last zero or dump
// named after `name` (no-ops elsewhere, and when the build had no valgrind headers).
bool runningUnderCallgrind();
void callgrindZero();
void callgrindDump(const char* name);

// The bytes a pixel the pass of that name reads and writes, from its images in the pass plan at
// 16 bytes each (LUT tables not counted); -1 for a name the plan does not hold.
int planBytesPerPixel(const char* pass);

}  // namespace lbbench

#endif
