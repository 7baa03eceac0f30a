#include "gpu/OpenCLKernel.h"

#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"

#include <mutex>

namespace lumbra::gpu {
namespace {

// Made on the first OpenCL frame and kept until the binary is unloaded, so that every frame on a
// queue reuses its compiled kernels, LUT buffers and scratch sets.
std::mutex g_stateMutex;
GpuDriverState* g_state = nullptr;

GpuDriverState& driverState(GpuApi& api)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    if (g_state == nullptr)
        g_state = new GpuDriverState(api);
    return *g_state;
}

}  // namespace

pipeline::LumbraRenderResult RunLumbraOpenCLKernel(void* openCLCommandQueue, int width, int height,
                                                   const LumbraParams& params,
                                                   const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                                   const std::shared_ptr<const lut::CubeLut3D>& printLut, void* src,
                                                   void* dst, std::string& error)
{
    std::string why;
    GpuApi* api = openCLApi(why);
    if (api == nullptr) {
        // A host that hands over an OpenCL queue has an OpenCL loader; one without is no OpenCL host.
        error = "OpenCL unavailable: " + why;
        return {pipeline::LumbraRenderStatus::Failed};
    }
    return RunLumbraGpuKernel(driverState(*api), static_cast<GpuQueue*>(openCLCommandQueue), width, height, params,
                              stockLut, printLut, static_cast<GpuBuffer*>(src), static_cast<GpuBuffer*>(dst), error);
}

void ReleaseLumbraOpenCLResources()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    if (g_state == nullptr)
        return;
    ReleaseGpuDriverState(*g_state);
    delete g_state;
    g_state = nullptr;
}

}  // namespace lumbra::gpu
