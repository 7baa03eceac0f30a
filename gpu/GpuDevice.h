// The GPU operations the render driver needs, and nothing more: a command queue and its device with
// its memory limits, one command buffer a frame, run-time compilation of the kernel text, kernels by
// name, pipeline states with their dispatch geometry, buffers, a blit copy, compute encoders that
// bind bytes and buffers at argument indices, dispatch, and waiting for a command buffer's outcome.
//
// The driver (GpuDriver.h) is written against this interface only; OpenCLGpu.h implements it on
// the host's cl_command_queue, and the tests drive a scripted fake through it. Every object is an
// opaque handle of the implementation; "new" operations return null on failure, with a readable
// text where the operation has one.
#ifndef LUMBRA_GPU_GPU_DEVICE_H
#define LUMBRA_GPU_GPU_DEVICE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumbra::gpu {

struct GpuQueue;
struct GpuDevice;
struct GpuCommandBuffer;
struct GpuLibrary;
struct GpuFunction;
struct GpuPipeline;
struct GpuBuffer;
struct GpuEncoder;

// What a device can hold, in bytes; 0 where the device does not say.
struct GpuDeviceLimits {
    std::uint64_t maxBufferBytes = 0;  // the largest single buffer
    std::uint64_t memoryBytes = 0;     // all of the device's memory
};

// One command of a completed command buffer and the time the device spent on it.
struct GpuCommandTime {
    std::string name;  // the kernel's name, or the kind of command
    double milliseconds = 0;
};

class GpuApi {
public:
    virtual ~GpuApi() = default;

    // The word the driver's messages use for this back end ("OpenCL").
    virtual const char* name() const = 0;

    // Command queue.
    virtual GpuDevice* queueDevice(GpuQueue* queue) = 0;  // all allocations and caches are per device
    virtual GpuCommandBuffer* newCommandBuffer(GpuQueue* queue) = 0;

    // Device. The library is compiled with the back end's fast maths (keeping NaN and infinity).
    virtual GpuLibrary* newLibrary(GpuDevice* device, const char* source, std::size_t length, std::string& error) = 0;
    virtual GpuFunction* newFunction(GpuLibrary* library, const char* name) = 0;
    virtual GpuPipeline* newPipeline(GpuDevice* device, GpuFunction* function, std::string& error) = 0;
    virtual GpuBuffer* newSharedBuffer(GpuDevice* device, const void* bytes, std::size_t length) = 0;
    virtual GpuBuffer* newPrivateBuffer(GpuDevice* device, std::size_t length) = 0;
    virtual bool hasUnifiedMemory(GpuDevice* device) = 0;
    virtual GpuDeviceLimits deviceLimits(GpuDevice* device) = 0;

    // Pipeline state: the work-group width the device runs in lock step, and the largest group.
    virtual unsigned executionWidth(GpuPipeline* pipeline) = 0;
    virtual unsigned maxThreadsPerGroup(GpuPipeline* pipeline) = 0;

    // References. A new object holds one; the driver drops it with release.
    virtual void retain(GpuBuffer* buffer) = 0;
    virtual void release(GpuBuffer* buffer) = 0;
    virtual void release(GpuLibrary* library) = 0;
    virtual void release(GpuFunction* function) = 0;
    virtual void release(GpuPipeline* pipeline) = 0;

    // Command buffer. Its commands run in encoding order, each seeing the writes of those before it,
    // whatever order the queue itself keeps; they start after the work the queue was given before,
    // and work given to the queue after the commit starts after them.
    virtual void setLabel(GpuCommandBuffer* commandBuffer, const char* label) = 0;
    virtual void encodeBlitCopy(GpuCommandBuffer* commandBuffer, GpuBuffer* from, GpuBuffer* to, std::size_t bytes) = 0;
    virtual void commit(GpuCommandBuffer* commandBuffer) = 0;
    // Waits until every command that was submitted has finished; true when each was accepted and
    // completed without error, else false with `error` naming the first command that was not and why.
    virtual bool waitUntilCompleted(GpuCommandBuffer* commandBuffer, std::string& error) = 0;
    // The device time of each command of a command buffer waited for, in encoding order; empty where
    // the queue keeps no times.
    virtual std::vector<GpuCommandTime> commandTimes(GpuCommandBuffer* commandBuffer) = 0;
    // Drops a command buffer: one never committed, or one waited for.
    virtual void discard(GpuCommandBuffer* commandBuffer) = 0;

    // Compute encoder: one pass. Bytes are copied when bound; buffers are bound at offset 0.
    virtual GpuEncoder* computeEncoder(GpuCommandBuffer* commandBuffer) = 0;
    virtual void setPipeline(GpuEncoder* encoder, GpuPipeline* pipeline) = 0;
    virtual void setBytes(GpuEncoder* encoder, const void* bytes, std::size_t length, unsigned index) = 0;
    virtual void setBuffer(GpuEncoder* encoder, GpuBuffer* buffer, unsigned index) = 0;
    virtual void dispatch(GpuEncoder* encoder, const unsigned groups[2], const unsigned threadsPerGroup[2]) = 0;
    virtual void endEncoding(GpuEncoder* encoder) = 0;
};

}  // namespace lumbra::gpu

#endif
