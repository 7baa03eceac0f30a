// The whole film pipeline on the CPU with every control at its panel default (halation, stock with
// development detail, grain in the negative, colours, contrast and print all on), at HD and UHD,
// on every core and on two (the CI machine's count). Each pass's mean wall time per frame and the
// processor time it took over all threads are reported as counters beside the frame time.
//
// The LUTs are synthetic 65-point tables with a smooth non-identity map: sampling cost depends on
// the lattice size and the spread of the lookups, not on the film data, and the bundle may hold
// small placeholders until the baked tables are in.
//
//   build/bin/lumbra_bench_pipeline [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "lut/CubeLut3D.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/passes/LaneSimd.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

using lbbench::syntheticLut;
using lbbench::testFrame;

// Processor time of the whole process (every thread), in seconds.
double processCpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Wall time per pass from the driver, and the processor time of all threads since the previous
// pass ended: passes run one after the other, so that is the pass's own work (the first pass also
// carries the zeroing of the scratch buffers). On a busy machine the wall times grow with the load;
// the processor times much less.
std::map<std::string, double> g_passWall;
std::map<std::string, double> g_passCpu;
double g_lastCpu = 0.0;

void recordPass(const char* pass, double seconds)
{
    const double now = processCpuSeconds();
    g_passWall[pass] += seconds;
    g_passCpu[pass] += now - g_lastCpu;
    g_lastCpu = now;
}

void runDefaultPipeline(benchmark::State& state, int w, int h, int threads)
{
    const LumbraParams p = lbtest::panelDefaultRecord();
    const auto stock = lbbench::syntheticLut(65, 0.95f);
    const auto print = lbbench::syntheticLut(65, 1.6f);
    const std::vector<float> src = testFrame(w, h);
    std::vector<float> dst(src.size());

    g_ExecTestHooks.hardwareConcurrency = threads;  // 0: what the machine reports
    if (threads == 0)
        g_ExecTestHooks.hardwareConcurrency = -1;
    g_passWall.clear();
    g_passCpu.clear();
    g_LumbraCpuPassTimer = recordPass;
    for (auto _ : state) {
        g_lastCpu = processCpuSeconds();
        if (!RunLumbraCpuPipeline(w, h, p, stock, print, src.data(), dst.data(), nullptr, nullptr)) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    g_LumbraCpuPassTimer = nullptr;
    g_ExecTestHooks.hardwareConcurrency = -1;

    const double frames = double(state.iterations());
    for (const auto& [pass, seconds] : g_passWall)
        state.counters[pass + "_ms"] = benchmark::Counter(frames > 0 ? 1e3 * seconds / frames : 0.0);
    for (const auto& [pass, seconds] : g_passCpu)
        state.counters[pass + "_cpu_ms"] = benchmark::Counter(frames > 0 ? 1e3 * seconds / frames : 0.0);
    state.counters["Mpix/s"] = benchmark::Counter(double(w) * h * frames / 1e6, benchmark::Counter::kIsRate);
}

void BM_DefaultPipeline(benchmark::State& state)
{
    runDefaultPipeline(state, int(state.range(0)), int(state.range(1)), int(state.range(2)));
}

// The same frame with the vector rows forced to one path (LaneSimd: 2 AVX2, 3 AVX-512), to set the
// widths side by side in one run (--benchmark_enable_random_interleaving with repetitions).
void BM_DefaultPipelineOnPath(benchmark::State& state)
{
    const auto path = static_cast<LaneSimd>(state.range(3));
    if (!laneSimdAvailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    g_LaneSimdForced = static_cast<int>(path);
    runDefaultPipeline(state, int(state.range(0)), int(state.range(1)), int(state.range(2)));
    g_LaneSimdForced = -1;
}

// width, height, threads (0 = every core)
BENCHMARK(BM_DefaultPipeline)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// width, height, threads (0 = every core), path
BENCHMARK(BM_DefaultPipelineOnPath)
    ->ArgNames({"w", "h", "threads", "path"})
    ->ArgsProduct({{1920}, {1080}, {1, 0}, {2, 3}})
    ->ArgsProduct({{3840}, {2160}, {1, 0}, {2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
