// The GPU render driver on OpenCL, as the render action calls it: the host's cl_command_queue and
// its cl_mem source and output buffers. See GpuDriver.h for what it does.
#ifndef LUMBRA_GPU_OPENCL_KERNEL_H
#define LUMBRA_GPU_OPENCL_KERNEL_H

#include <memory>
#include <string>

#include "lut/CubeLut3D.h"
#include "pipeline/RenderResult.h"
#include "pipeline/kernel/LumbraParams.h"

namespace lumbra::gpu {

// Done once the frame is committed; otherwise the driver's status, with `error` set.
pipeline::LumbraRenderResult RunLumbraOpenCLKernel(void* openCLCommandQueue, int width, int height,
                                                   const LumbraParams& params,
                                                   const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                                   const std::shared_ptr<const lut::CubeLut3D>& printLut, void* src,
                                                   void* dst, std::string& error);

// Frees what the OpenCL driver keeps between frames (kernels, LUT buffers, scratch sets), when the
// binary is unloaded.
void ReleaseLumbraOpenCLResources();

}  // namespace lumbra::gpu

#endif
