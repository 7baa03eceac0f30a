// The GPU render driver: one frame of the film pipeline on the host's command queue.
//
// It refuses a frame whose buffers the device cannot hold, compiles the kernel text once per command
// queue, uploads each 3D LUT once per device, takes four frame-sized intermediate buffers from a
// per-device pool, uploads the frame's constants (pipeline/PreparedFrame.h) as one small buffer bound
// last to every pass, encodes up to ten passes into one command buffer, commits it and waits for it:
// a frame is reported done only when every command of it completed, so that a failure on the device
// fails the render instead of leaving an unwritten output behind. The buffers then go back to the
// pool. The passes, their order, their conditions and their buffers come from the pass plan
// (pipeline/PassPlan.h), which the CPU driver walks too.
//
// All state lives in one GpuDriverState, shared by every effect instance of the process (the
// plug-in keeps one for OpenCL, see OpenCLKernel.h) and never cleared; tests give the driver a
// state of its own over a scripted device.
#ifndef LUMBRA_GPU_GPU_DRIVER_H
#define LUMBRA_GPU_GPU_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/GpuDevice.h"
#include "lut/CubeLut3D.h"
#include "pipeline/RenderResult.h"
#include "pipeline/ScratchPool.h"
#include "pipeline/kernel/LumbraParams.h"

namespace lumbra::gpu {

// The ten kernels, in the order their pipeline states are made.
enum GpuPass {
    kPassPreHalation,
    kPassHalationBlurH,
    kPassHalationBlurV,
    kPassFilmStock,
    kPassColorPrint,
    kPassGrainGenerate,
    kPassGrainBlurH,
    kPassGrainComposite,
    kPassDetailBlurH,
    kPassDetailBlurV,
    kPassCount
};

extern const char* const kGpuKernelNames[kPassCount];

// The compiled kernel set of one command queue, and its one-entry LUT (0, 0, 0, 1) bound where a
// frame has no LUT.
struct GpuPipelines {
    GpuDevice* device = nullptr;  // the queue's device when they were built
    GpuPipeline* pass[kPassCount] = {};
    GpuBuffer* fallbackLut = nullptr;
};

// Four intermediate frame buffers (the CPU driver's A to D), each of capacity x 16 bytes, owned:
// released when the set is destroyed.
struct GpuScratchSet {
    GpuApi* api = nullptr;
    GpuBuffer* buf[4] = {};

    GpuScratchSet() = default;
    GpuScratchSet(GpuScratchSet&& other) noexcept;
    GpuScratchSet& operator=(GpuScratchSet&& other) noexcept;
    GpuScratchSet(const GpuScratchSet&) = delete;
    GpuScratchSet& operator=(const GpuScratchSet&) = delete;
    ~GpuScratchSet();

    bool complete() const { return buf[0] && buf[1] && buf[2] && buf[3]; }
};

// Idle sets of one device, keyed by capacity in pixels.
using GpuScratchPool = pipeline::ScratchPool<GpuScratchSet, std::uint64_t>;

struct GpuLutKey {
    GpuDevice* device;
    const lut::CubeLut3D* lut;  // LUT records are never freed while the process runs, so never reused
    bool operator==(const GpuLutKey& o) const { return device == o.device && lut == o.lut; }
};

struct GpuLutKeyHash {
    std::size_t operator()(const GpuLutKey& k) const
    {
        return (std::hash<const void*>()(k.device) * 31) ^ std::hash<const void*>()(k.lut);
    }
};

struct GpuDriverState {
    explicit GpuDriverState(GpuApi& gpu) : api(gpu) { }
    GpuApi& api;
    // Guards the three maps; held from the device lookup to taking the scratch set, never while
    // encoding or waiting.
    std::mutex mutex;
    std::unordered_map<GpuQueue*, GpuPipelines> pipelines;
    std::unordered_map<GpuLutKey, GpuBuffer*, GpuLutKeyHash> lutBuffers;
    std::unordered_map<GpuDevice*, std::unique_ptr<GpuScratchPool>> scratch;
    // The kernel text as compiled: the host's record size first, which the text checks.
    std::string source;
    // When set, called after every completed frame with the device time of each of its commands
    // (where the queue keeps times): for the benchmarks.
    std::function<void(const std::vector<GpuCommandTime>&)> commandTimes;
};

// The kernel text as the driver compiles it: the host's record size first, which the text checks
// against its own declaration of the record.
std::string LumbraGpuKernelText();

// Renders one frame. src and dst are the host's device buffers of width x height packed RGBA float
// pixels (no row padding). Done once every command of the frame has completed; InvalidArguments (bad
// size, queue or buffers) or Failed, with `error` set, when the frame was refused, not submitted, or
// failed on the device.
pipeline::LumbraRenderResult RunLumbraGpuKernel(GpuDriverState& state, GpuQueue* queue, int width, int height,
                                                const LumbraParams& params,
                                                const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                                const std::shared_ptr<const lut::CubeLut3D>& printLut, GpuBuffer* src,
                                                GpuBuffer* dst, std::string& error);

// Releases every kernel set, LUT buffer and idle scratch set the state holds, leaving it empty. For
// when the binary is unloaded: no frame may still be in flight.
void ReleaseGpuDriverState(GpuDriverState& state);

// The capacities of a device's idle scratch sets, in no particular order (for tests).
std::vector<std::uint64_t> GpuIdleScratch(GpuDriverState& state, GpuDevice* device);

}  // namespace lumbra::gpu

#endif
