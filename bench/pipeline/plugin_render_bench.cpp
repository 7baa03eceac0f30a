// The default look rendered by the plug-in through our host, on the built-in chart at HD and UHD
// with the bundle's LUTs: what a host waits for per frame on the CPU path.
//
//   build/bin/lumbra_bench_plugin_render
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cli/Chart.h"
#include "cli/Session.h"
#include "ofxImageEffect.h"

namespace {

void BM_PluginRender(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    lumbra::cli::Session session;
    std::string error;
    if (!lumbra::cli::openSession(LUMBRA_BENCH_BUNDLE_DIR, session, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (session.plugin->describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK) {
        state.SkipWithError("describe in the filter context failed");
        return;
    }
    OfxStatus status = kOfxStatOK;
    std::unique_ptr<lumbra::host::Instance> inst =
        session.plugin->createInstance(kOfxImageEffectContextFilter, &status);
    if (!inst) {
        state.SkipWithError("the plug-in refused to create an instance");
        return;
    }
    const lumbra::host::Image chart = lumbra::cli::makeChart(w, h);
    lumbra::host::Image output = lumbra::host::Image::make(w, h);
    const lumbra::host::RenderRequest request;
    for (auto _ : state) {
        const lumbra::host::RenderResult r = inst->render(chart, output, request);
        if (r.status != kOfxStatOK) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(output.pixels.data());
    }
    inst.reset();
    state.counters["Mpix/s"] =
        benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PluginRender)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
