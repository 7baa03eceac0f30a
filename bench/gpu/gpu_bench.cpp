// The whole default look through the GPU driver on this machine's OpenCL device, beside the CPU
// pipeline on the same frame and LUTs in the same run, at HD and UHD; on the GPU also with the widest
// halation (physical style, exponential scatter, size 30). A GPU frame is timed from the driver call
// until the driver has seen every command complete (the source is uploaded once, nothing is read
// back), so it is what a host that keeps its frames on the device pays. The first frame on the queue,
// which compiles the kernel text, is taken before the timing starts.
//
// The GPU runs on a profiling queue beside the host's: each pass's device time per frame is reported
// as <Pass>_ms, their sum as device_ms, and as the anchor a device copy of one frame buffer on the same
// queue in the same iterations (copy_ms), with the frame's device time over it (device_per_copy).
//
//   build/bin/lumbra_bench_gpu [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"
#include "host/OpenCLDevice.h"
#include "pipeline/CpuPipeline.h"
#include "tests/gpu/OpenCLQueues.h"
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

// The look of a GPU run: 0 the panel defaults, 1 the widest halation.
LumbraParams gpuLook(const Inputs& in, int look)
{
    LumbraParams p = in.p;
    if (look == 1)
        p.halationStyle = 1, p.halationBlurType = 1, p.halationBlurAmt = 30.0f;
    return p;
}

// Device milliseconds of one copy of `bytes` from one buffer into another on the queue, or a negative
// value where the queue keeps no times.
double deviceCopyMs(GpuApi& api, GpuQueue* queue, GpuBuffer* from, GpuBuffer* to, std::size_t bytes)
{
    GpuCommandBuffer* cb = api.newCommandBuffer(queue);
    if (cb == nullptr)
        return -1;
    api.encodeBlitCopy(cb, from, to, bytes);
    api.commit(cb);
    std::string error;
    double ms = -1;
    if (api.waitUntilCompleted(cb, error))
        for (const GpuCommandTime& t : api.commandTimes(cb))
            if (t.name == "the buffer copy")
                ms = t.milliseconds;
    api.discard(cb);
    return ms;
}

void BM_GpuDriver(benchmark::State& state)
{
    std::string why;
    lumbra::host::OpenCLDevice* cl = lumbra::host::OpenCLDevice::get(why);
    GpuApi* api = cl ? openCLApi(why) : nullptr;
    static void* profiling = nullptr;
    if (api != nullptr && profiling == nullptr)
        profiling = lumbra::gpu::testing::makeOpenCLQueue(cl->queue(), lumbra::gpu::testing::kQueueProfiling, why);
    if (api == nullptr || profiling == nullptr) {
        state.SkipWithError(("no OpenCL device with a profiling queue: " + why).c_str());
        return;
    }
    GpuQueue* queue = static_cast<GpuQueue*>(profiling);
    static GpuDriverState* driver = new GpuDriverState(*api);  // the plug-in's too lives for the process
    // LUT buffers are cached by record address: the records must outlive the driver's cache.
    static Inputs* hd = new Inputs(1920, 1080);
    static Inputs* uhd = new Inputs(3840, 2160);
    const Inputs& in = state.range(0) == 1920 ? *hd : *uhd;
    const LumbraParams p = gpuLook(in, int(state.range(2)));
    const std::size_t bytes = in.src.size() * sizeof(float);
    void* src = cl->upload(in.src.data(), bytes);
    void* dst = cl->upload(std::vector<float>(in.src.size()).data(), bytes);
    std::map<std::string, double> passMs;
    int timedFrames = 0;
    driver->commandTimes = [&](const std::vector<GpuCommandTime>& times) {
        for (const GpuCommandTime& t : times)
            if (const auto suffix = t.name.rfind("Kernel"); suffix != std::string::npos)
                passMs[t.name.substr(0, suffix)] += t.milliseconds;
        ++timedFrames;
    };
    auto frame = [&] {
        std::string error;
        const bool ok = bool(RunLumbraGpuKernel(*driver, queue, in.w, in.h, p, in.stock, in.print,
                                                static_cast<GpuBuffer*>(src), static_cast<GpuBuffer*>(dst), error));
        if (!ok)
            state.SkipWithError(error.c_str());
        return ok;
    };
    double copyMs = 0;
    if (frame()) {
        passMs.clear();
        timedFrames = 0;
        for (auto _ : state) {
            if (!frame())
                break;
            state.PauseTiming();
            copyMs += deviceCopyMs(*api, queue, static_cast<GpuBuffer*>(src), static_cast<GpuBuffer*>(dst), bytes);
            state.ResumeTiming();
        }
    }
    driver->commandTimes = nullptr;
    cl->release(src);
    cl->release(dst);
    state.SetLabel(cl->name());
    state.counters["Mpix/s"] =
        benchmark::Counter(double(in.w) * in.h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    if (timedFrames > 0) {
        double device = 0;
        for (const auto& [pass, ms] : passMs) {
            state.counters[pass + "_ms"] = ms / timedFrames;
            device += ms / timedFrames;
        }
        state.counters["device_ms"] = device;
        if (copyMs > 0) {
            state.counters["copy_ms"] = copyMs / timedFrames;
            state.counters["device_per_copy"] = device / (copyMs / timedFrames);
        }
    }
}

// Both paths at HD and UHD, timed on the wall clock (the work runs on other threads).
void hdAndUhd(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CpuPipeline)->Apply(hdAndUhd);
// The GPU at HD and UHD with the default look, and at UHD with the widest halation.
void gpuLooks(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "look"})
        ->Args({1920, 1080, 0})
        ->Args({3840, 2160, 0})
        ->Args({3840, 2160, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(BM_GpuDriver)->Apply(gpuLooks);

}  // namespace
