// The GPU kernel text: the stage maths of pipeline/kernel with the ten kernels, stitched at build
// time into one self-contained OpenCL C source that the driver compiles on each new command queue.
#ifndef LUMBRA_GPU_KERNEL_SOURCE_H
#define LUMBRA_GPU_KERNEL_SOURCE_H

#include <cstddef>

namespace lumbra::gpu {

extern const char kLumbraKernelSource[];
extern const std::size_t kLumbraKernelSourceLength;

}  // namespace lumbra::gpu

#endif
