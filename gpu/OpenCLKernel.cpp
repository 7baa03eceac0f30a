#include "gpu/OpenCLKernel.h"

#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"

namespace lumbra::gpu {

bool RunLumbraOpenCLKernel(void* openCLCommandQueue, int width, int height, const LumbraParams& params,
                           const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                           const std::shared_ptr<const lut::CubeLut3D>& printLut, void* src, void* dst,
                           std::string& error)
{
    std::string why;
    GpuApi* api = openCLApi(&why);
    if (api == nullptr) {
        // A host that hands over an OpenCL queue has an OpenCL loader; one without is no OpenCL host.
        error = "OpenCL unavailable: " + why;
        return false;
    }
    // Process-wide and never destroyed: command buffers still in flight at exit refer to it.
    static GpuDriverState* const g_OpenCLDriver = new GpuDriverState(*api);
    return RunLumbraGpuKernel(*g_OpenCLDriver, static_cast<GpuQueue*>(openCLCommandQueue), width, height, params,
                              stockLut, printLut, static_cast<GpuBuffer*>(src), static_cast<GpuBuffer*>(dst), error);
}

}  // namespace lumbra::gpu
