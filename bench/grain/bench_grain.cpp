// Grain generation, the horizontal PSF pass and the fused vertical PSF with the composite, on
// full HD and UHD frames, monochrome and coloured. Each frame-sized benchmark runs its pass over
// every row through the row executor (all cores) unless its name says one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/Exec.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/passes/GrainBlurH.h"
#include "pipeline/passes/GrainGenerate.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// A zero record with the grain defaults on top, so no other stage's settings come along. The
// monochrome case differs from the coloured one in grainSaturation alone.
LumbraParams grainParams(bool colour)
{
    LumbraParams p = lbtest::zeroRecord();
    lbtest::setGrainDefaults(p);
    if (!colour)
        p.grainSaturation = 0.0f;
    // A fixed seed gives every variant and every run the same field to generate.
    p.grainSeedHash = 0x5EEDu;
    return p;
}

// The default grain settings on a mid-grey negative.
struct Frame {
    LumbraParams params;
    std::vector<float> a, c, d;
    PreparedFrame prepared;
    CpuFrame frame;
    Frame(int w, int h, bool colour)
        : params(grainParams(colour)),
          a((size_t)w * h * 4),
          c((size_t)w * h * 4, 0.45f),
          d((size_t)w * h * 4),
          prepared(prepareFrame(params, w, h)),
          frame(params)
    {
        frame.width = w;
        frame.height = h;
        frame.a = a.data();
        frame.c = c.data();
        frame.d = d.data();
        frame.grainRunning = true;
        frame.negativeGrain = true;
        frame.prepared = &prepared;
    }
};

// Gives each benchmark four runs: both widths, each with colour 0 and 1. Wall time is used because
// the rows are spread over threads, and the calling thread's processor time would leave their work
// out.
void frameArgs(benchmark::internal::Benchmark* b)
{
    for (int wide : {1920, 3840})
        for (int colour : {0, 1})
            b->Args({wide, colour});
    b->ArgNames({"width", "colour"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Height is derived, not passed as an argument; any width other than 1920 gets 2160, so a new
// width in frameArgs needs its own case here.
int heightOf(int width) { return width == 1920 ? 1080 : 2160; }

// The row callback is a plain function pointer, so the lambdas given to it cannot capture
// anything; that is why the set-ups they read are globals. The one-thread form is a bare loop that
// bypasses Exec.
void runRows(const Frame& f, bool oneThread, void (*row)(const Frame&, int))
{
    if (oneThread) {
        for (int y = 0; y < f.frame.height; ++y)
            row(f, y);
        return;
    }
    Exec exec{f.frame.width, f.frame.height, nullptr, nullptr};
    // Rows may run at the same time, so a callback may write only to its own row.
    exec.rows([&](int y) { row(f, y); });
}

// Filled before the timed loop starts and only read by the rows after that.
GrainGenerateSetup g_generateSetup;
GrainBlurHSetup g_blurSetup;

void generateBench(benchmark::State& state, LaneSimd simd, bool oneThread)
{
    Frame f((int)state.range(0), heightOf((int)state.range(0)), state.range(1) != 0);
    if (!laneSimdAvailable(simd)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    g_generateSetup = prepareGrainGenerate(f.frame);
    g_generateSetup.simd = simd;
    for (auto _ : state) {
        runRows(f, oneThread, [](const Frame& fr, int y) { runGrainGenerateRow(fr.frame, g_generateSetup, y); });
        benchmark::DoNotOptimize(f.a.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter((double)f.frame.width * f.frame.height * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// The field through the per-pixel kernel function, as the GPU computes it: the baseline the
// row form is measured against.
void BM_GrainGenerate_PerPixelKernel(benchmark::State& state)
{
    Frame f((int)state.range(0), heightOf((int)state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        runRows(f, false, [](const Frame& fr, int y) {
            const LBGrainGeometry& g = fr.frame.grain();
            float* out = fr.frame.row(fr.frame.a, y);
            for (int x = 0; x < fr.frame.width; ++x)
                lbStoreRgba(out + 4 * x,
                            grain_generate_pixel((float)x, (float)y, g.baseCellH, g.baseCell, fr.params.grainSeedHash,
                                                 g.wFine, g.wMed, g.wClump, g.sat),
                            1.0f);
        });
        benchmark::DoNotOptimize(f.a.data());
    }
}

void BM_GrainGenerate(benchmark::State& s)
{
    generateBench(s, prepareGrainGenerate(Frame(8, 8, false).frame).simd, false);
}
void BM_GrainGenerate_Scalar(benchmark::State& s) { generateBench(s, LaneSimd::Scalar, false); }
void BM_GrainGenerate_Sse2(benchmark::State& s) { generateBench(s, LaneSimd::Sse2, false); }
void BM_GrainGenerate_Avx2(benchmark::State& s) { generateBench(s, LaneSimd::Avx2, false); }
void BM_GrainGenerate_Avx512(benchmark::State& s) { generateBench(s, LaneSimd::Avx512, false); }
// One thread on a named path, for setting the widths side by side without the pool's noise.
void BM_GrainGenerate_OneThread_Avx2(benchmark::State& s) { generateBench(s, LaneSimd::Avx2, true); }
void BM_GrainGenerate_OneThread_Avx512(benchmark::State& s) { generateBench(s, LaneSimd::Avx512, true); }
void BM_GrainGenerate_OneThread(benchmark::State& s)
{
    generateBench(s, prepareGrainGenerate(Frame(8, 8, false).frame).simd, true);
}

void blurHBench(benchmark::State& state, bool oneThread)
{
    Frame f((int)state.range(0), heightOf((int)state.range(0)), state.range(1) != 0);
    g_blurSetup = prepareGrainBlurH(f.frame);
    for (auto _ : state) {
        runRows(f, oneThread, [](const Frame& fr, int y) { runGrainBlurHRow(fr.frame, g_blurSetup, y); });
        benchmark::DoNotOptimize(f.d.data());
    }
}

void BM_GrainBlurH(benchmark::State& s) { blurHBench(s, false); }
void BM_GrainBlurH_OneThread(benchmark::State& s) { blurHBench(s, true); }

// The vertical PSF and apply_grain for every pixel, as the consuming pass runs them (results
// written to a so that nothing is optimised away).
void verticalBench(benchmark::State& state, bool oneThread)
{
    Frame f((int)state.range(0), heightOf((int)state.range(0)), state.range(1) != 0);
    // Only the preparation of the horizontal pass is needed, for its psf. Its rows are not run, so
    // the timing covers the vertical part alone.
    g_blurSetup = prepareGrainBlurH(f.frame);
    for (auto _ : state) {
        runRows(f, oneThread, [](const Frame& fr, int y) {
            // The input c is never written, so each iteration composites onto the same 0.45
            // negative and results do not build up.
            const float* in = fr.frame.row(fr.frame.c, y);
            float* out = fr.frame.row(fr.frame.a, y);
            for (int x = 0; x < fr.frame.width; ++x)
                lbStoreRgb(out + 4 * x, grainCompositeAt(fr.frame, g_blurSetup.psf, x, y, lbLoadRgb(in + 4 * x),
                                                         kGrainNegativeScale));
        });
        benchmark::DoNotOptimize(f.a.data());
    }
}

void BM_GrainVerticalComposite(benchmark::State& s) { verticalBench(s, false); }
void BM_GrainVerticalComposite_OneThread(benchmark::State& s) { verticalBench(s, true); }

}  // namespace

// Proxy renders of a 1920-wide frame: the cells shrink with the render scale, and below half a
// pixel they touch more lattice points than a tile of the row holds, so each pixel hashes its own
// corners. One thread, so the rate is per core; the render scale 1 row is the anchor.
void BM_GrainGenerate_Proxy(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 100.0f;
    const int w = (int)(1920 * scale), h = (int)(1080 * scale);
    Frame f(w, h, false);
    f.params.renderScale = scale;
    f.prepared = prepareFrame(f.params, w, h);
    g_generateSetup = prepareGrainGenerate(f.frame);
    for (auto _ : state) {
        runRows(f, true, [](const Frame& fr, int y) { runGrainGenerateRow(fr.frame, g_generateSetup, y); });
        benchmark::DoNotOptimize(f.a.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter((double)w * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["cell"] = f.frame.grain().baseCellH;
}

BENCHMARK(BM_GrainGenerate_Proxy)
    ->Arg(100)
    ->Arg(50)
    ->Arg(25)
    ->ArgName("scale%")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GrainGenerate_PerPixelKernel)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_Scalar)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_Sse2)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_Avx2)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_Avx512)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_OneThread)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_OneThread_Avx2)->Apply(frameArgs);
BENCHMARK(BM_GrainGenerate_OneThread_Avx512)->Apply(frameArgs);
BENCHMARK(BM_GrainBlurH)->Apply(frameArgs);
BENCHMARK(BM_GrainBlurH_OneThread)->Apply(frameArgs);
BENCHMARK(BM_GrainVerticalComposite)->Apply(frameArgs);
BENCHMARK(BM_GrainVerticalComposite_OneThread)->Apply(frameArgs);
