// The whole default look through the GPU driver on this machine's OpenCL device, beside the CPU
// pipeline on the same frame and LUTs in the same run, at HD and UHD. A GPU frame is timed from the
// driver call to the end of the queue (the source is uploaded once, nothing is read back), so it is
// what a host that keeps its frames on the device pays. The first frame on the queue, which compiles
// the kernel text, is taken before the timing starts.
//
//   build/bin/lumbra_bench_gpu [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"
#include "host/OpenCLDevice.h"
#include "pipeline/CpuPipeline.h"
#include "tests/support/Records.h"

namespace {

using namespace lumbra::gpu;
using lumbra::lut::CubeLut3D;
using lumbra::pipeline::RunLumbraCpuPipeline;

struct Inputs {
    int w, h;
    LumbraParams p = lbtest::panelDefaultRecord();
    std::shared_ptr<const CubeLut3D> stock = lbbench::syntheticLut(65, 0.95f);
    std::shared_ptr<const CubeLut3D> print = lbbench::syntheticLut(65, 1.6f);
    std::vector<float> src;
    Inputs(int width, int height) : w(width), h(height), src(lbbench::testFrame(width, height)) { }
};

void BM_CpuPipeline(benchmark::State& state)
{
    const Inputs in(int(state.range(0)), int(state.range(1)));
    std::vector<float> dst(in.src.size());
    for (auto _ : state) {
        if (!RunLumbraCpuPipeline(in.w, in.h, in.p, in.stock, in.print, in.src.data(), dst.data(), nullptr, nullptr)) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(double(in.w) * in.h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_GpuDriver(benchmark::State& state)
{
    std::string why;
    lumbra::host::OpenCLDevice* cl = lumbra::host::OpenCLDevice::get(why);
    GpuApi* api = cl ? openCLApi(why) : nullptr;
    if (api == nullptr) {
        state.SkipWithError(("no OpenCL device: " + why).c_str());
        return;
    }
    static GpuDriverState* driver = new GpuDriverState(*api);  // the plug-in's too lives for the process
    // LUT buffers are cached by record address: the records must outlive the driver's cache.
    static Inputs* hd = new Inputs(1920, 1080);
    static Inputs* uhd = new Inputs(3840, 2160);
    const Inputs& in = state.range(0) == 1920 ? *hd : *uhd;
    void* src = cl->upload(in.src.data(), in.src.size() * sizeof(float));
    void* dst = cl->upload(std::vector<float>(in.src.size()).data(), in.src.size() * sizeof(float));
    auto frame = [&] {
        std::string error;
        const bool ok =
            bool(RunLumbraGpuKernel(*driver, static_cast<GpuQueue*>(cl->queue()), in.w, in.h, in.p, in.stock, in.print,
                                    static_cast<GpuBuffer*>(src), static_cast<GpuBuffer*>(dst), error));
        if (!ok)
            state.SkipWithError(error.c_str());
        return ok && cl->finish();
    };
    if (frame())
        for (auto _ : state)
            if (!frame())
                break;
    cl->release(src);
    cl->release(dst);
    state.SetLabel(cl->name());
    state.counters["Mpix/s"] =
        benchmark::Counter(double(in.w) * in.h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Both paths at HD and UHD, timed on the wall clock (the work runs on other threads).
void hdAndUhd(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CpuPipeline)->Apply(hdAndUhd);
BENCHMARK(BM_GpuDriver)->Apply(hdAndUhd);

}  // namespace
