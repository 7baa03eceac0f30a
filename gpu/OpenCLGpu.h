// The GPU operations on OpenCL: the host's cl_command_queue, cl_mem buffers, programs built from
// source with fast maths that keep NaN and infinity (-cl-mad-enable -cl-no-signed-zeros
// -cl-unsafe-math-optimizations), commands chained by their events, every call's result checked.
//
// The system's OpenCL loader (libOpenCL.so.1) is opened on first use, never linked, so the plug-in
// loads and renders on the CPU where there is none.
//
// How the driver's notions map here: a "device" is the (context, device) pair of a queue, since
// buffers belong to a context; a command buffer is the run of commands enqueued on the queue
// between its creation and its commit, each command waiting for the event of the one before, so
// that in-order and out-of-order queues give the same frame; waiting for it waits for each of those
// events and reads its status. A library is a cl_program, a function and a pipeline state a cl_kernel. A cl_kernel's arguments
// are shared state, so an encoder collects its bindings and sets them together with the enqueue,
// under the kernel's own lock: frames on several threads can encode at once.
#ifndef LUMBRA_GPU_OPENCL_GPU_H
#define LUMBRA_GPU_OPENCL_GPU_H

#include <cstdint>
#include <memory>
#include <string>

#include "gpu/GpuDevice.h"

namespace lumbra::gpu {

// The options every program is built with: fast maths that keep NaN and infinity.
extern const char* const kOpenCLBuildOptions;

// The process's OpenCL operations, or null with `error` when the loader or one of its entry points
// is missing.
GpuApi* openCLApi(std::string& error);

// The OpenCL operations over the entry points of a loader already opened (a dlopen handle), or null
// with `error` when one is missing: the tests hand it a scripted OpenCL.
std::unique_ptr<GpuApi> newOpenCLApi(void* loader, std::string& error);

// The name of an OpenCL status code ("CL_OUT_OF_RESOURCES"), or "OpenCL error " and the number for
// one the standard does not name.
std::string OpenCLErrorName(std::int32_t code);

}  // namespace lumbra::gpu

#endif
