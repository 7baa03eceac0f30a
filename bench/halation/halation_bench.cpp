// Frame times of the halation and film-stock passes on HD and UHD frames, for the default look and
// for the largest glow the panel allows (Size 30, physical scatter, exponential kernel).
//
//   build/bin/lumbra_bench_halation --benchmark_filter=threads:1
//
// Pipeline/* renders whole frames (the other stages off); Pass/* times one pass over a frame whose
// inputs the earlier passes already left, so the blur passes can be compared on their own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/DetailBlurH.h"
#include "pipeline/passes/DetailBlurV.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/PreHalation.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// The parameter defaults of the halation and film-stock stages; grain, colour, contrast and print off.
LumbraParams defaultLook()
{
    LumbraParams p = lbtest::neutralRecord();
    p.workingLinearMode = LB_LIN_LOGC3;
    p.filmMatrixStrength = 1.0f;
    lbtest::setHalationDefaults(p);
    lbtest::setFilmStockDefaults(p);
    return p;
}

LumbraParams largestGlow()
{
    LumbraParams p = defaultLook();
    p.halationStyle = 1;
    p.halationBlurType = 1;
    p.halationBlurAmt = 30.0f;
    p.halationThreshold = 0.5f;
    return p;
}

// A LogC3 frame with a soft gradient and scattered highlights.
std::vector<float> sourceFrame(int w, int h)
{
    std::vector<float> f(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &f[4 * (std::size_t(y) * w + x)];
            const float t = float(x) / float(w), s = float(y) / float(h);
            const bool spot = ((x / 37) * 7 + (y / 29) * 3) % 17 == 0;
            px[0] = spot ? 0.85f : 0.2f + 0.4f * t;
            px[1] = spot ? 0.8f : 0.25f + 0.3f * s;
            px[2] = spot ? 0.75f : 0.3f + 0.2f * t * s;
            px[3] = 1.0f;
        }
    return f;
}

// Threads 0 means as many as the machine reports; 1 measures the work itself, which a shared machine
// disturbs much less than the wall-clock time of a full spread.
struct ThreadCount {
    explicit ThreadCount(benchmark::State& state)
    {
        g_ExecTestHooks.hardwareConcurrency = state.range(2) > 0 ? int(state.range(2)) : -1;
    }
    ~ThreadCount() { g_ExecTestHooks.hardwareConcurrency = -1; }
};

void pipeline(benchmark::State& state, LumbraParams p)
{
    ThreadCount threads(state);
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<float> src = sourceFrame(w, h);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        RunLumbraCpuPipeline(w, h, p, nullptr, nullptr, src.data(), dst.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
}

// One pass alone over a frame prepared by the passes before it.
struct PassBench {
    lbtest::PassBuffers buffers;
    CpuFrame frame;

    PassBench(const LumbraParams& p, int w, int h) : buffers(w, h, sourceFrame(w, h)), frame(buffers.view(p))
    {
        frame.halationActive = halation_active(&p);
        frame.detailActive = stock_detail_active(&p);
        run(preparePreHalation, runPreHalationRow);
        run(prepareHalationBlurH, runHalationBlurHRow);
        strips(prepareHalationBlurV, runHalationBlurVStrip);
        run(prepareFilmStock, runFilmStockRow);
        run(prepareDetailBlurH, runDetailBlurHRow);
    }

    template <class Setup, class Row>
    void run(Setup (*prepare)(const CpuFrame&), Row row)
    {
        const Setup setup = prepare(frame);
        const Exec exec{frame.width, frame.height, nullptr, nullptr};
        exec.rows([&](int y) { row(frame, setup, y); });
    }

    template <class Setup, class Strip>
    void strips(Setup (*prepare)(const CpuFrame&), Strip strip)
    {
        const Setup setup = prepare(frame);
        const Exec exec{frame.width, frame.height, nullptr, nullptr};
        exec.items(setup.stripCount, [&](int i) { strip(frame, setup, i); });
    }
};

template <class Setup, class Row>
void pass(benchmark::State& state, LumbraParams p, Setup (*prepare)(const CpuFrame&), Row row)
{
    ThreadCount threads(state);
    PassBench bench(p, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        bench.run(prepare, row);
        benchmark::ClobberMemory();
    }
}

template <class Setup, class Strip>
void stripPass(benchmark::State& state, LumbraParams p, Setup (*prepare)(const CpuFrame&), Strip strip)
{
    ThreadCount threads(state);
    PassBench bench(p, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        bench.strips(prepare, strip);
        benchmark::ClobberMemory();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 1})->Args({1920, 1080, 0})->Args({3840, 2160, 1})->Args({3840, 2160, 0});
    b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(pipeline, DefaultLook, defaultLook())->Apply(sizes);
BENCHMARK_CAPTURE(pipeline, LargestGlow, largestGlow())->Apply(sizes);
BENCHMARK_CAPTURE(pass, HalationBlurH_Default, defaultLook(), prepareHalationBlurH, runHalationBlurHRow)->Apply(sizes);
BENCHMARK_CAPTURE(stripPass, HalationBlurV_Default, defaultLook(), prepareHalationBlurV, runHalationBlurVStrip)
    ->Apply(sizes);
BENCHMARK_CAPTURE(pass, HalationBlurH_Largest, largestGlow(), prepareHalationBlurH, runHalationBlurHRow)->Apply(sizes);
BENCHMARK_CAPTURE(stripPass, HalationBlurV_Largest, largestGlow(), prepareHalationBlurV, runHalationBlurVStrip)
    ->Apply(sizes);
BENCHMARK_CAPTURE(pass, FilmStock_Default, defaultLook(), prepareFilmStock, runFilmStockRow)->Apply(sizes);
BENCHMARK_CAPTURE(pass, DetailBlurH_Default, defaultLook(), prepareDetailBlurH, runDetailBlurHRow)->Apply(sizes);
BENCHMARK_CAPTURE(stripPass, DetailBlurV_Default, defaultLook(), prepareDetailBlurV, runDetailBlurVStrip)->Apply(sizes);

}  // namespace
