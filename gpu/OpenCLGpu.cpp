#include "gpu/OpenCLGpu.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumbra::gpu {

const char* const kOpenCLBuildOptions = "-cl-mad-enable -cl-no-signed-zeros -cl-unsafe-math-optimizations";

std::string OpenCLErrorName(std::int32_t code)
{
    // Codes 0 to -19 and -30 to -72 of the OpenCL 3.0 API, by negated code.
    static const char* const kLow[] = {"CL_SUCCESS",
                                       "CL_DEVICE_NOT_FOUND",
                                       "CL_DEVICE_NOT_AVAILABLE",
                                       "CL_COMPILER_NOT_AVAILABLE",
                                       "CL_MEM_OBJECT_ALLOCATION_FAILURE",
                                       "CL_OUT_OF_RESOURCES",
                                       "CL_OUT_OF_HOST_MEMORY",
                                       "CL_PROFILING_INFO_NOT_AVAILABLE",
                                       "CL_MEM_COPY_OVERLAP",
                                       "CL_IMAGE_FORMAT_MISMATCH",
                                       "CL_IMAGE_FORMAT_NOT_SUPPORTED",
                                       "CL_BUILD_PROGRAM_FAILURE",
                                       "CL_MAP_FAILURE",
                                       "CL_MISALIGNED_SUB_BUFFER_OFFSET",
                                       "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST",
                                       "CL_COMPILE_PROGRAM_FAILURE",
                                       "CL_LINKER_NOT_AVAILABLE",
                                       "CL_LINK_PROGRAM_FAILURE",
                                       "CL_DEVICE_PARTITION_FAILED",
                                       "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"};
    static const char* const kInvalid[] = {"CL_INVALID_VALUE",
                                           "CL_INVALID_DEVICE_TYPE",
                                           "CL_INVALID_PLATFORM",
                                           "CL_INVALID_DEVICE",
                                           "CL_INVALID_CONTEXT",
                                           "CL_INVALID_QUEUE_PROPERTIES",
                                           "CL_INVALID_COMMAND_QUEUE",
                                           "CL_INVALID_HOST_PTR",
                                           "CL_INVALID_MEM_OBJECT",
                                           "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",
                                           "CL_INVALID_IMAGE_SIZE",
                                           "CL_INVALID_SAMPLER",
                                           "CL_INVALID_BINARY",
                                           "CL_INVALID_BUILD_OPTIONS",
                                           "CL_INVALID_PROGRAM",
                                           "CL_INVALID_PROGRAM_EXECUTABLE",
                                           "CL_INVALID_KERNEL_NAME",
                                           "CL_INVALID_KERNEL_DEFINITION",
                                           "CL_INVALID_KERNEL",
                                           "CL_INVALID_ARG_INDEX",
                                           "CL_INVALID_ARG_VALUE",
                                           "CL_INVALID_ARG_SIZE",
                                           "CL_INVALID_KERNEL_ARGS",
                                           "CL_INVALID_WORK_DIMENSION",
                                           "CL_INVALID_WORK_GROUP_SIZE",
                                           "CL_INVALID_WORK_ITEM_SIZE",
                                           "CL_INVALID_GLOBAL_OFFSET",
                                           "CL_INVALID_EVENT_WAIT_LIST",
                                           "CL_INVALID_EVENT",
                                           "CL_INVALID_OPERATION",
                                           "CL_INVALID_GL_OBJECT",
                                           "CL_INVALID_BUFFER_SIZE",
                                           "CL_INVALID_MIP_LEVEL",
                                           "CL_INVALID_GLOBAL_WORK_SIZE",
                                           "CL_INVALID_PROPERTY",
                                           "CL_INVALID_IMAGE_DESCRIPTOR",
                                           "CL_INVALID_COMPILER_OPTIONS",
                                           "CL_INVALID_LINKER_OPTIONS",
                                           "CL_INVALID_DEVICE_PARTITION_COUNT",
                                           "CL_INVALID_PIPE_SIZE",
                                           "CL_INVALID_DEVICE_QUEUE",
                                           "CL_INVALID_SPEC_ID",
                                           "CL_MAX_SIZE_RESTRICTION_EXCEEDED"};
    constexpr std::int32_t kLowCount = std::int32_t(sizeof kLow / sizeof kLow[0]);
    constexpr std::int32_t kInvalidCount = std::int32_t(sizeof kInvalid / sizeof kInvalid[0]);
    if (code <= 0 && code > -kLowCount)
        return kLow[-code];
    if (code <= -30 && code > -30 - kInvalidCount)
        return kInvalid[-30 - code];
    return "OpenCL error " + std::to_string(code);
}

namespace {

// The OpenCL C API entry points and constants the driver needs, declared from the OpenCL 1.2 API.
using cl_int = int32_t;
using cl_uint = uint32_t;
using cl_bitfield = uint64_t;
using cl_handle = void*;

constexpr cl_int kSuccess = 0;
constexpr cl_uint kQueueContext = 0x1090, kQueueDevice = 0x1091;
constexpr cl_uint kDeviceHostUnifiedMemory = 0x1035;
constexpr cl_uint kDeviceMaxMemAllocSize = 0x1010, kDeviceGlobalMemSize = 0x101F;
constexpr cl_uint kProgramBuildLog = 0x1183;
constexpr cl_uint kKernelFunctionName = 0x1190;
constexpr cl_uint kKernelWorkGroupSize = 0x11B0, kKernelPreferredMultiple = 0x11B3;
constexpr cl_uint kEventExecutionStatus = 0x11D3;
constexpr cl_uint kProfilingCommandStart = 0x1282, kProfilingCommandEnd = 0x1283;
constexpr cl_bitfield kMemReadWrite = 1 << 0, kMemCopyHostPtr = 1 << 5;

struct ClApi {
    cl_int (*getCommandQueueInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*getDeviceInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_handle (*createProgramWithSource)(cl_handle, cl_uint, const char**, const size_t*, cl_int*);
    cl_int (*buildProgram)(cl_handle, cl_uint, const cl_handle*, const char*, void (*)(cl_handle, void*), void*);
    cl_int (*getProgramBuildInfo)(cl_handle, cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*releaseProgram)(cl_handle);
    cl_handle (*createKernel)(cl_handle, const char*, cl_int*);
    cl_int (*retainKernel)(cl_handle);
    cl_int (*releaseKernel)(cl_handle);
    cl_int (*getKernelInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*getKernelWorkGroupInfo)(cl_handle, cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*setKernelArg)(cl_handle, cl_uint, size_t, const void*);
    cl_handle (*createBuffer)(cl_handle, cl_bitfield, size_t, void*, cl_int*);
    cl_int (*retainMemObject)(cl_handle);
    cl_int (*releaseMemObject)(cl_handle);
    cl_int (*enqueueCopyBuffer)(cl_handle, cl_handle, cl_handle, size_t, size_t, size_t, cl_uint, const cl_handle*,
                                cl_handle*);
    cl_int (*enqueueNDRangeKernel)(cl_handle, cl_handle, cl_uint, const size_t*, const size_t*, const size_t*, cl_uint,
                                   const cl_handle*, cl_handle*);
    cl_int (*enqueueBarrierWithWaitList)(cl_handle, cl_uint, const cl_handle*, cl_handle*);
    cl_int (*flush)(cl_handle);
    cl_int (*waitForEvents)(cl_uint, const cl_handle*);
    cl_int (*getEventInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*getEventProfilingInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*releaseEvent)(cl_handle);
};

// F is deduced from the member being filled, so the member's declaration alone decides the type
// the symbol is cast to.
template <typename F>
bool bind(void* lib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

bool bindAll(void* lib, ClApi& a)
{
    return bind(lib, a.getCommandQueueInfo, "clGetCommandQueueInfo") && bind(lib, a.getDeviceInfo, "clGetDeviceInfo") &&
           bind(lib, a.createProgramWithSource, "clCreateProgramWithSource") &&
           bind(lib, a.buildProgram, "clBuildProgram") && bind(lib, a.getProgramBuildInfo, "clGetProgramBuildInfo") &&
           bind(lib, a.releaseProgram, "clReleaseProgram") && bind(lib, a.createKernel, "clCreateKernel") &&
           bind(lib, a.retainKernel, "clRetainKernel") && bind(lib, a.releaseKernel, "clReleaseKernel") &&
           bind(lib, a.getKernelInfo, "clGetKernelInfo") &&
           bind(lib, a.getKernelWorkGroupInfo, "clGetKernelWorkGroupInfo") &&
           bind(lib, a.setKernelArg, "clSetKernelArg") && bind(lib, a.createBuffer, "clCreateBuffer") &&
           bind(lib, a.retainMemObject, "clRetainMemObject") && bind(lib, a.releaseMemObject, "clReleaseMemObject") &&
           bind(lib, a.enqueueCopyBuffer, "clEnqueueCopyBuffer") &&
           bind(lib, a.enqueueNDRangeKernel, "clEnqueueNDRangeKernel") &&
           bind(lib, a.enqueueBarrierWithWaitList, "clEnqueueBarrierWithWaitList") && bind(lib, a.flush, "clFlush") &&
           bind(lib, a.waitForEvents, "clWaitForEvents") && bind(lib, a.getEventInfo, "clGetEventInfo") &&
           bind(lib, a.getEventProfilingInfo, "clGetEventProfilingInfo") && bind(lib, a.releaseEvent, "clReleaseEvent");
}

// A status as the messages give it: the standard's name and the number, since an implementation may
// use a code for a failure the name does not describe (PoCL ends a failed command with -1).
std::string statusText(cl_int code)
{
    const std::string name = OpenCLErrorName(code);
    return name.rfind("CL_", 0) == 0 ? name + " (" + std::to_string(code) + ")" : name;
}

std::string callFailed(const char* call, cl_int code) { return std::string(call) + " returned " + statusText(code); }

// ---- The objects behind the opaque handles ----

struct ClDevice {
    cl_handle context = nullptr;
    cl_handle device = nullptr;
    GpuDeviceLimits limits;
};

struct ClPipeline {
    cl_handle kernel = nullptr;
    std::string name;
    unsigned width = 1;
    unsigned maxThreads = 1;
    std::mutex argsMutex;  // the kernel's arguments are shared by every frame that enqueues it
};

// One enqueued command, by the event it completes.
struct ClCommand {
    cl_handle event = nullptr;
    std::string name;
};

// The commands are chained by their events, each waiting for the one before, so that a queue in
// out-of-order mode runs them as an in-order queue would; the first is a barrier after the work
// already on the queue, the last one a barrier before the work the host enqueues next.
struct ClCommandBuffer {
    cl_handle queue = nullptr;
    std::vector<ClCommand> commands;
    std::string firstError;  // the first call that failed; nothing is enqueued after it
};

// One kernel argument by value. For a buffer, the bytes are those of its handle.
struct ClArgument {
    unsigned index;
    std::vector<unsigned char> bytes;
};

// Arguments wait here until dispatch, so that the kernel's lock is held only briefly and not while
// a pass is being described.
struct ClEncoder {
    ClCommandBuffer* commandBuffer = nullptr;
    ClPipeline* pipeline = nullptr;
    std::vector<ClArgument> arguments;
};

class OpenCLApi final : public GpuApi {
public:
    explicit OpenCLApi(const ClApi& api) : cl_(api) { }

    const char* name() const override { return "OpenCL"; }

    GpuDevice* queueDevice(GpuQueue* queue) override
    {
        cl_handle context = nullptr, device = nullptr;
        if (cl_.getCommandQueueInfo(queue, kQueueContext, sizeof context, &context, nullptr) != kSuccess ||
            cl_.getCommandQueueInfo(queue, kQueueDevice, sizeof device, &device, nullptr) != kSuccess)
            return nullptr;
        // One handle per (context, device) for the life of the process, so that it can key caches.
        std::lock_guard<std::mutex> lock(devicesMutex_);
        auto& slot = devices_[{context, device}];
        if (!slot)
            slot = std::make_unique<ClDevice>(ClDevice{context, device, limitsOf(device)});
        return reinterpret_cast<GpuDevice*>(slot.get());
    }

    GpuCommandBuffer* newCommandBuffer(GpuQueue* queue) override
    {
        auto* cb = new (std::nothrow) ClCommandBuffer;
        if (cb != nullptr)
            cb->queue = queue;
        return reinterpret_cast<GpuCommandBuffer*>(cb);
    }

    GpuLibrary* newLibrary(GpuDevice* device, const char* source, std::size_t length, std::string& error) override
    {
        const ClDevice* d = dev(device);
        cl_int code = kSuccess;
        cl_handle program = cl_.createProgramWithSource(d->context, 1, &source, &length, &code);
        if (program == nullptr || code != kSuccess) {
            error = callFailed("clCreateProgramWithSource", code);
            return nullptr;
        }
        code = cl_.buildProgram(program, 1, &d->device, kOpenCLBuildOptions, nullptr, nullptr);
        if (code != kSuccess) {
            error = buildLog(program, d->device);
            cl_.releaseProgram(program);
            return nullptr;
        }
        return reinterpret_cast<GpuLibrary*>(program);
    }

    GpuFunction* newFunction(GpuLibrary* library, const char* name) override
    {
        cl_int code = kSuccess;
        cl_handle kernel = cl_.createKernel(library, name, &code);
        // An unknown kernel name ends up here as null, and the driver names the missing kernel in
        // its message.
        return code == kSuccess ? reinterpret_cast<GpuFunction*>(kernel) : nullptr;
    }

    GpuPipeline* newPipeline(GpuDevice* device, GpuFunction* function, std::string& error) override
    {
        const ClDevice* d = dev(device);
        size_t maxThreads = 0, multiple = 0;
        cl_int code = cl_.getKernelWorkGroupInfo(function, d->device, kKernelWorkGroupSize, sizeof maxThreads,
                                                 &maxThreads, nullptr);
        if (code == kSuccess)
            code = cl_.getKernelWorkGroupInfo(function, d->device, kKernelPreferredMultiple, sizeof multiple, &multiple,
                                              nullptr);
        if (code != kSuccess) {
            error = callFailed("clGetKernelWorkGroupInfo", code);
            return nullptr;
        }
        auto* p = new ClPipeline;
        cl_.retainKernel(function);
        p->kernel = function;
        p->name = kernelName(function);
        p->maxThreads = unsigned(maxThreads > 0 ? maxThreads : 1);
        // A device may prefer a multiple above the largest group this kernel allows.
        p->width = unsigned(multiple > 0 && multiple <= maxThreads ? multiple : 1);
        return reinterpret_cast<GpuPipeline*>(p);
    }

    GpuBuffer* newSharedBuffer(GpuDevice* device, const void* bytes, std::size_t length) override
    {
        cl_int code = kSuccess;
        // The copy flag makes OpenCL read the bytes during this call, so the caller's memory is
        // not needed afterwards. The cast is there only because the C signature takes a non-const
        // pointer.
        cl_handle mem = cl_.createBuffer(dev(device)->context, kMemReadWrite | kMemCopyHostPtr, length,
                                         const_cast<void*>(bytes), &code);
        return code == kSuccess ? reinterpret_cast<GpuBuffer*>(mem) : nullptr;
    }

    GpuBuffer* newPrivateBuffer(GpuDevice* device, std::size_t length) override
    {
        cl_int code = kSuccess;
        // The contents are undefined until a command writes them.
        cl_handle mem = cl_.createBuffer(dev(device)->context, kMemReadWrite, length, nullptr, &code);
        return code == kSuccess ? reinterpret_cast<GpuBuffer*>(mem) : nullptr;
    }

    bool hasUnifiedMemory(GpuDevice* device) override
    {
        cl_uint unified = 0;  // cl_bool
        // A failed query counts as separate memory, which costs the driver a copy into a private
        // buffer but does not change the table.
        if (cl_.getDeviceInfo(dev(device)->device, kDeviceHostUnifiedMemory, sizeof unified, &unified, nullptr) !=
            kSuccess)
            return false;
        return unified != 0;
    }

    GpuDeviceLimits deviceLimits(GpuDevice* device) override { return dev(device)->limits; }

    unsigned executionWidth(GpuPipeline* pipeline) override { return pipe(pipeline)->width; }
    unsigned maxThreadsPerGroup(GpuPipeline* pipeline) override { return pipe(pipeline)->maxThreads; }

    void retain(GpuBuffer* buffer) override { cl_.retainMemObject(buffer); }
    void release(GpuBuffer* buffer) override
    {
        // Null is accepted because the driver's cleanup of a half-built kernel set passes it.
        if (buffer != nullptr)
            cl_.releaseMemObject(buffer);
    }
    void release(GpuLibrary* library) override
    {
        if (library != nullptr)
            cl_.releaseProgram(library);
    }
    void release(GpuFunction* function) override
    {
        if (function != nullptr)
            cl_.releaseKernel(function);
    }
    void release(GpuPipeline* pipeline) override
    {
        if (pipeline == nullptr)
            return;
        // OpenCL keeps a kernel until the commands already enqueued with it are done, so only this
        // struct goes at once.
        cl_.releaseKernel(pipe(pipeline)->kernel);
        delete pipe(pipeline);
    }

    void setLabel(GpuCommandBuffer*, const char*) override
    {
        // OpenCL has no labels for a run of commands.
    }

    void encodeBlitCopy(GpuCommandBuffer* commandBuffer, GpuBuffer* from, GpuBuffer* to, std::size_t bytes) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        if (!begin(cb))
            return;
        cl_handle event = nullptr;
        const cl_int code =
            cl_.enqueueCopyBuffer(cb->queue, from, to, 0, 0, bytes, 1, &cb->commands.back().event, &event);
        enqueued(cb, "clEnqueueCopyBuffer", "the buffer copy", code, event);
    }

    void commit(GpuCommandBuffer* commandBuffer) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        if (begin(cb)) {
            // With no wait list a barrier waits for everything before it and holds back everything
            // after it: the host's next commands on this queue see the frame's output.
            cl_handle event = nullptr;
            const cl_int code = cl_.enqueueBarrierWithWaitList(cb->queue, 0, nullptr, &event);
            enqueued(cb, "clEnqueueBarrierWithWaitList", "the barrier after the frame", code, event);
        }
        // Also after a refused command: those before it must reach the device to finish.
        if (!cb->commands.empty()) {
            const cl_int flushed = cl_.flush(cb->queue);
            if (flushed != kSuccess && cb->firstError.empty())
                cb->firstError = callFailed("clFlush", flushed);
        }
    }

    bool waitUntilCompleted(GpuCommandBuffer* commandBuffer, std::string& error) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        // Every command is waited for, failed or not, so that none still uses a buffer the caller
        // reuses; the first in order that ended badly is the cause of those after it.
        std::string failed;
        for (const ClCommand& c : cb->commands) {
            cl_.waitForEvents(1, &c.event);
            cl_int status = 0;
            const cl_int code = cl_.getEventInfo(c.event, kEventExecutionStatus, sizeof status, &status, nullptr);
            if (failed.empty() && code != kSuccess)
                failed = callFailed("clGetEventInfo", code) + " for " + c.name;
            else if (failed.empty() && status < 0)
                failed = c.name + " ended with " + statusText(status);
        }
        if (failed.empty())
            failed = cb->firstError;
        error = failed;
        return failed.empty();
    }

    std::vector<GpuCommandTime> commandTimes(GpuCommandBuffer* commandBuffer) override
    {
        std::vector<GpuCommandTime> times;
        for (const ClCommand& c : cmd(commandBuffer)->commands) {
            std::uint64_t start = 0, end = 0;
            if (cl_.getEventProfilingInfo(c.event, kProfilingCommandStart, sizeof start, &start, nullptr) != kSuccess ||
                cl_.getEventProfilingInfo(c.event, kProfilingCommandEnd, sizeof end, &end, nullptr) != kSuccess)
                return {};  // a queue without profiling
            times.push_back({c.name, end > start ? double(end - start) / 1e6 : 0.0});
        }
        return times;
    }

    void discard(GpuCommandBuffer* commandBuffer) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        for (const ClCommand& c : cb->commands)
            cl_.releaseEvent(c.event);
        delete cb;
    }

    GpuEncoder* computeEncoder(GpuCommandBuffer* commandBuffer) override
    {
        // Freed by endEncoding, so each encoder needs exactly one such call.
        auto* e = new ClEncoder;
        e->commandBuffer = cmd(commandBuffer);
        return reinterpret_cast<GpuEncoder*>(e);
    }

    void setPipeline(GpuEncoder* encoder, GpuPipeline* pipeline) override { enc(encoder)->pipeline = pipe(pipeline); }

    void setBytes(GpuEncoder* encoder, const void* bytes, std::size_t length, unsigned index) override
    {
        const auto* b = static_cast<const unsigned char*>(bytes);
        // Copied because the driver passes the addresses of locals. The length is kept exactly,
        // since OpenCL compares it with the size of the kernel's parameter.
        enc(encoder)->arguments.push_back({index, std::vector<unsigned char>(b, b + length)});
    }

    void setBuffer(GpuEncoder* encoder, GpuBuffer* buffer, unsigned index) override
    {
        // OpenCL takes a buffer argument as a pointer to its handle, so the handle's value is
        // stored like any other bytes. No reference is taken.
        const cl_handle mem = buffer;
        setBytes(encoder, &mem, sizeof mem, index);
    }

    void dispatch(GpuEncoder* encoder, const unsigned groups[2], const unsigned threadsPerGroup[2]) override
    {
        ClEncoder* e = enc(encoder);
        ClCommandBuffer* cb = e->commandBuffer;
        if (e->pipeline == nullptr) {
            if (cb->firstError.empty())
                cb->firstError = "a pass was dispatched without a kernel";
            return;
        }
        if (!begin(cb))
            return;
        ClPipeline& p = *e->pipeline;
        const size_t local[2] = {threadsPerGroup[0], threadsPerGroup[1]};
        const size_t global[2] = {size_t(groups[0]) * local[0], size_t(groups[1]) * local[1]};
        std::lock_guard<std::mutex> lock(p.argsMutex);
        for (const ClArgument& a : e->arguments) {
            const cl_int code = cl_.setKernelArg(p.kernel, a.index, a.bytes.size(), a.bytes.data());
            if (code != kSuccess) {
                cb->firstError =
                    callFailed("clSetKernelArg", code) + " for argument " + std::to_string(a.index) + " of " + p.name;
                return;
            }
        }
        cl_handle event = nullptr;
        const cl_int code = cl_.enqueueNDRangeKernel(cb->queue, p.kernel, 2, nullptr, global, local, 1,
                                                     &cb->commands.back().event, &event);
        enqueued(cb, "clEnqueueNDRangeKernel", p.name, code, event);
    }

    void endEncoding(GpuEncoder* encoder) override { delete enc(encoder); }

private:
    // These casts check nothing: each must get a handle that this class made from the same struct.
    static ClDevice* dev(GpuDevice* d) { return reinterpret_cast<ClDevice*>(d); }
    static ClPipeline* pipe(GpuPipeline* p) { return reinterpret_cast<ClPipeline*>(p); }
    static ClCommandBuffer* cmd(GpuCommandBuffer* c) { return reinterpret_cast<ClCommandBuffer*>(c); }
    static ClEncoder* enc(GpuEncoder* e) { return reinterpret_cast<ClEncoder*>(e); }

    std::string buildLog(cl_handle program, cl_handle device)
    {
        // The first call asks for the length, the second fetches the text. Any failure gives an
        // empty string, for which the driver prints "unknown error".
        size_t size = 0;
        if (cl_.getProgramBuildInfo(program, device, kProgramBuildLog, 0, nullptr, &size) != kSuccess || size == 0)
            return "";
        std::string log(size, '\0');
        if (cl_.getProgramBuildInfo(program, device, kProgramBuildLog, size, log.data(), nullptr) != kSuccess)
            return "";
        // The reported length includes the terminating zero, which would otherwise end up inside
        // the message.
        while (!log.empty() && (log.back() == '\0' || log.back() == '\n' || log.back() == ' '))
            log.pop_back();
        return log;
    }

    GpuDeviceLimits limitsOf(cl_handle device)
    {
        GpuDeviceLimits limits;
        std::uint64_t value = 0;  // cl_ulong
        if (cl_.getDeviceInfo(device, kDeviceMaxMemAllocSize, sizeof value, &value, nullptr) == kSuccess)
            limits.maxBufferBytes = value;
        value = 0;
        if (cl_.getDeviceInfo(device, kDeviceGlobalMemSize, sizeof value, &value, nullptr) == kSuccess)
            limits.memoryBytes = value;
        return limits;
    }

    std::string kernelName(cl_handle kernel)
    {
        size_t size = 0;
        if (cl_.getKernelInfo(kernel, kKernelFunctionName, 0, nullptr, &size) != kSuccess || size == 0)
            return "a kernel";
        std::string name(size, '\0');
        if (cl_.getKernelInfo(kernel, kKernelFunctionName, size, name.data(), nullptr) != kSuccess)
            return "a kernel";
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        return name;
    }

    // Opens a command buffer's chain with a barrier after the work already on the queue, once; false
    // when nothing more may be enqueued on it.
    bool begin(ClCommandBuffer* cb)
    {
        if (!cb->firstError.empty())
            return false;
        if (!cb->commands.empty())
            return true;
        cl_handle event = nullptr;
        const cl_int code = cl_.enqueueBarrierWithWaitList(cb->queue, 0, nullptr, &event);
        return enqueued(cb, "clEnqueueBarrierWithWaitList", "the barrier before the frame", code, event);
    }

    // Keeps an enqueued command's event in the chain, or the reason it was refused.
    static bool enqueued(ClCommandBuffer* cb, const char* call, const std::string& name, cl_int code, cl_handle event)
    {
        if (code != kSuccess || event == nullptr) {
            cb->firstError = callFailed(call, code) + " for " + name;
            return false;
        }
        cb->commands.push_back({event, name});
        return true;
    }

    ClApi cl_;
    std::mutex devicesMutex_;
    // Entries are not removed, and each sits behind a pointer, so the handles given out stay valid
    // as the map grows.
    std::map<std::pair<cl_handle, cl_handle>, std::unique_ptr<ClDevice>> devices_;
};

}  // namespace

std::unique_ptr<GpuApi> newOpenCLApi(void* loader, std::string& error)
{
    ClApi cl{};
    if (!bindAll(loader, cl)) {
        error = "the OpenCL loader lacks an OpenCL 1.2 entry point";
        return nullptr;
    }
    return std::make_unique<OpenCLApi>(cl);
}

GpuApi* openCLApi(std::string& error)
{
    static std::once_flag once;
    // Destroyed when the binary is unloaded (after the driver state that uses it was released), so
    // that a host which unloads the plug-in does not keep its device table as a leak.
    static std::unique_ptr<GpuApi> api;
    static std::string failure;
    std::call_once(once, [] {
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            failure = "no OpenCL loader (libOpenCL.so.1)";
            return;
        }
        api = newOpenCLApi(lib, failure);
    });
    if (api == nullptr)
        error = failure;
    return api.get();
}

}  // namespace lumbra::gpu
