/*
 * Finds the OpenCL loader at run time, reads the context and device of an existing queue, and
 * creates another queue on that same pair; each step that fails sets the error text and returns
 * null.
 */
#include "tests/gpu/OpenCLQueues.h"

#include <dlfcn.h>

#include "gpu/OpenCLGpu.h"

namespace lumbra::gpu::testing {

void* makeOpenCLQueue(void* likeQueue, std::uint64_t properties, std::string& error)
{
    using GetQueueInfo = std::int32_t (*)(void*, std::uint32_t, std::size_t, void*, std::size_t*);
    using CreateQueue = void* (*)(void*, void*, std::uint64_t, std::int32_t*);
    void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    // With no library both pointers stay null, so the one check below covers a missing loader and
    // a missing symbol.
    auto getInfo = lib ? reinterpret_cast<GetQueueInfo>(dlsym(lib, "clGetCommandQueueInfo")) : nullptr;
    auto create = lib ? reinterpret_cast<CreateQueue>(dlsym(lib, "clCreateCommandQueue")) : nullptr;
    if (getInfo == nullptr || create == nullptr) {
        error = "no OpenCL loader with clCreateCommandQueue";
        return nullptr;
    }
    void *context = nullptr, *device = nullptr;
    // These queries add no reference to the context or device, so neither is released here.
    if (getInfo(likeQueue, 0x1090, sizeof context, &context, nullptr) != 0 ||
        getInfo(likeQueue, 0x1091, sizeof device, &device, nullptr) != 0) {
        error = "the queue does not name its context and device";
        return nullptr;
    }
    std::int32_t code = 0;
    void* queue = create(context, device, properties, &code);
    // A property the device does not support ends here, with code -35
    // (CL_INVALID_QUEUE_PROPERTIES).
    if (queue == nullptr || code != 0) {
        error = "clCreateCommandQueue returned " + OpenCLErrorName(code);
        return nullptr;
    }
    return queue;
}

}  // namespace lumbra::gpu::testing
