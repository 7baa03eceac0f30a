/*
 * Implements the driver's GPU interface on OpenCL entry points looked up at run time, so the
 * binary needs no OpenCL library to load. OpenCL has no command buffer, so one is imitated:
 * commands enter the host's queue as they are encoded, the first failure is remembered, and commit
 * adds a marker whose event stands for the whole run. An encoder only collects arguments, and
 * dispatch applies them to the shared kernel and enqueues it. A command buffer with a handler is
 * freed by finish just before the handler runs; one without is freed by the caller's discard.
 */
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
namespace {

// The OpenCL C API entry points and constants the driver needs, declared from the OpenCL 1.2 API.
using cl_int = int32_t;
using cl_uint = uint32_t;
using cl_bitfield = uint64_t;
using cl_handle = void*;

constexpr cl_int kSuccess = 0;
constexpr cl_uint kQueueContext = 0x1090, kQueueDevice = 0x1091;
constexpr cl_uint kDeviceHostUnifiedMemory = 0x1035;
constexpr cl_uint kProgramBuildLog = 0x1183;
constexpr cl_uint kKernelWorkGroupSize = 0x11B0, kKernelPreferredMultiple = 0x11B3;
constexpr cl_uint kEventExecutionStatus = 0x11D3;
// An event's status counts down to 0 as the command progresses, and negative values are errors.
// Hence the tests for a status below 0.
constexpr cl_int kComplete = 0;
constexpr cl_bitfield kMemReadWrite = 1 << 0, kMemCopyHostPtr = 1 << 5;

// These allow faster, less exact arithmetic. The options that let the compiler assume there are no
// NaNs or infinities are left out, which the interface promises.
constexpr const char* kBuildOptions = "-cl-mad-enable -cl-no-signed-zeros -cl-unsafe-math-optimizations";

// The types must match the C API by hand, because bind casts each symbol without any check.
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
    cl_int (*getKernelWorkGroupInfo)(cl_handle, cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*setKernelArg)(cl_handle, cl_uint, size_t, const void*);
    cl_handle (*createBuffer)(cl_handle, cl_bitfield, size_t, void*, cl_int*);
    cl_int (*retainMemObject)(cl_handle);
    cl_int (*releaseMemObject)(cl_handle);
    cl_int (*enqueueCopyBuffer)(cl_handle, cl_handle, cl_handle, size_t, size_t, size_t, cl_uint, const cl_handle*,
                                cl_handle*);
    cl_int (*enqueueNDRangeKernel)(cl_handle, cl_handle, cl_uint, const size_t*, const size_t*, const size_t*, cl_uint,
                                   const cl_handle*, cl_handle*);
    cl_int (*enqueueMarkerWithWaitList)(cl_handle, cl_uint, const cl_handle*, cl_handle*);
    cl_int (*flush)(cl_handle);
    cl_int (*waitForEvents)(cl_uint, const cl_handle*);
    cl_int (*getEventInfo)(cl_handle, cl_uint, size_t, void*, size_t*);
    cl_int (*setEventCallback)(cl_handle, cl_int, void (*)(cl_handle, cl_int, void*), void*);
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

// Stops at the first missing symbol and leaves the rest of the table null, so after false the
// table must not be used.
bool bindAll(void* lib, ClApi& a)
{
    return bind(lib, a.getCommandQueueInfo, "clGetCommandQueueInfo") && bind(lib, a.getDeviceInfo, "clGetDeviceInfo") &&
           bind(lib, a.createProgramWithSource, "clCreateProgramWithSource") &&
           bind(lib, a.buildProgram, "clBuildProgram") && bind(lib, a.getProgramBuildInfo, "clGetProgramBuildInfo") &&
           bind(lib, a.releaseProgram, "clReleaseProgram") && bind(lib, a.createKernel, "clCreateKernel") &&
           bind(lib, a.retainKernel, "clRetainKernel") && bind(lib, a.releaseKernel, "clReleaseKernel") &&
           bind(lib, a.getKernelWorkGroupInfo, "clGetKernelWorkGroupInfo") &&
           bind(lib, a.setKernelArg, "clSetKernelArg") && bind(lib, a.createBuffer, "clCreateBuffer") &&
           bind(lib, a.retainMemObject, "clRetainMemObject") && bind(lib, a.releaseMemObject, "clReleaseMemObject") &&
           bind(lib, a.enqueueCopyBuffer, "clEnqueueCopyBuffer") &&
           bind(lib, a.enqueueNDRangeKernel, "clEnqueueNDRangeKernel") &&
           bind(lib, a.enqueueMarkerWithWaitList, "clEnqueueMarkerWithWaitList") && bind(lib, a.flush, "clFlush") &&
           bind(lib, a.waitForEvents, "clWaitForEvents") && bind(lib, a.getEventInfo, "clGetEventInfo") &&
           bind(lib, a.setEventCallback, "clSetEventCallback") && bind(lib, a.releaseEvent, "clReleaseEvent");
}

std::string callFailed(const char* call, cl_int code)
{
    return std::string(call) + " failed (" + std::to_string(code) + ")";
}

// ---- The objects behind the opaque handles ----

struct ClDevice {
    cl_handle context = nullptr;
    cl_handle device = nullptr;
};

// Holds one reference to the kernel. The two sizes are read once at creation, so the driver can
// ask for them on each pass without an OpenCL call.
struct ClPipeline {
    cl_handle kernel = nullptr;
    unsigned width = 1;
    unsigned maxThreads = 1;
    std::mutex argsMutex;  // the kernel's arguments are shared by every frame that enqueues it
};

class OpenCLApi;

// State for one run of commands on the queue; the commands themselves are not stored here.
struct ClCommandBuffer {
    // Borrowed from the host: no reference is taken or released.
    cl_handle queue = nullptr;
    // Null until commit has enqueued it. Owned, and released by discard.
    cl_handle marker = nullptr;
    std::string firstError;  // the first enqueue that failed; the buffer then completes as failed
    GpuCompletion handler;
    OpenCLApi* api = nullptr;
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

// Devices, pipelines, command buffers and encoders are pointers to the structs above, while
// queues, libraries, functions and buffers are the OpenCL handles themselves, merely cast. One
// object serves all threads; the device map has its own mutex because it changes after
// construction.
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
        // Two queues on the same context and device get the same pointer and so share LUT buffers
        // and scratch sets. The context is part of the key because OpenCL buffers and programs
        // belong to a context.
        auto& slot = devices_[{context, device}];
        if (!slot)
            slot = std::make_unique<ClDevice>(ClDevice{context, device});
        return reinterpret_cast<GpuDevice*>(slot.get());
    }

    GpuCommandBuffer* newCommandBuffer(GpuQueue* queue) override
    {
        // Allocation failure becomes null, which the driver reports as an error.
        auto* cb = new (std::nothrow) ClCommandBuffer;
        if (cb != nullptr) {
            cb->queue = queue;
            cb->api = this;
        }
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
        code = cl_.buildProgram(program, 1, &d->device, kBuildOptions, nullptr, nullptr);
        if (code != kSuccess) {
            // The log belongs to the program, so it has to be read before the release.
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
        // Both sizes depend on the kernel as built for this device, so they are asked of the
        // kernel and not of the device.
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
        // The pipeline's own reference. The driver releases the function right after this call,
        // and the kernel has to outlive that.
        cl_.retainKernel(function);
        p->kernel = function;
        // A multiple of 64 with a largest group of 256 gives a width of 64. A multiple of 128 with
        // a largest group of 64 gives a width of 1, and the driver then makes groups 1 wide and 16
        // tall.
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
        // After one failure the later commands are skipped, so the first cause is the one reported
        // and no pass runs on the output of a pass that was not enqueued.
        if (!cb->firstError.empty())
            return;
        // Returns before the copy is done; the marker added by commit is what tells when it has
        // finished.
        const cl_int code = cl_.enqueueCopyBuffer(cb->queue, from, to, 0, 0, bytes, 0, nullptr, nullptr);
        if (code != kSuccess)
            cb->firstError = callFailed("clEnqueueCopyBuffer", code);
    }

    void addCompletedHandler(GpuCommandBuffer* commandBuffer, GpuCompletion handler) override
    {
        // Has to happen before commit, which decides from the handler who will free the command
        // buffer.
        cmd(commandBuffer)->handler = std::move(handler);
    }

    void commit(GpuCommandBuffer* commandBuffer) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        // With an empty wait list the marker completes after everything enqueued before it. It is
        // added even after an encoding error, because passes that did get enqueued may still be
        // using the frame's buffers.
        const cl_int code = cl_.enqueueMarkerWithWaitList(cb->queue, 0, nullptr, &cb->marker);
        if (code != kSuccess) {
            cb->marker = nullptr;
            if (cb->firstError.empty())
                cb->firstError = callFailed("clEnqueueMarkerWithWaitList", code);
        }
        // Without the flush the commands might stay in the queue unsubmitted, and since the driver
        // does not wait, the callback could be long in coming.
        cl_.flush(cb->queue);
        if (!cb->handler)
            return;  // waited for and discarded by the caller
        // Once the callback is registered it may run immediately on another thread and delete cb,
        // so nothing after a successful registration may touch it. With no marker, firstError is
        // always set, so the success status passed to finish still ends as a failure.
        if (cb->marker == nullptr) {
            finish(cb, kSuccess);
        } else if (cl_.setEventCallback(cb->marker, kComplete, &OpenCLApi::onComplete, cb) != kSuccess) {
            // No callback: wait here instead, so that the handler still runs once.
            cl_.waitForEvents(1, &cb->marker);
            finish(cb, markerStatus(cb));
        }
    }

    bool waitUntilCompleted(GpuCommandBuffer* commandBuffer) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        if (cb->marker == nullptr)
            return false;
        // The result is not checked here because the marker's own status is read next.
        cl_.waitForEvents(1, &cb->marker);
        return cb->firstError.empty() && markerStatus(cb) >= 0;
    }

    void discard(GpuCommandBuffer* commandBuffer) override
    {
        ClCommandBuffer* cb = cmd(commandBuffer);
        // A buffer dropped before commit, or whose marker failed, has no event to release.
        if (cb->marker != nullptr)
            cl_.releaseEvent(cb->marker);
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
        // An encoder without a pipeline enqueues nothing and records no error.
        if (!cb->firstError.empty() || e->pipeline == nullptr)
            return;
        const size_t local[2] = {threadsPerGroup[0], threadsPerGroup[1]};
        // OpenCL wants the total number of work items, not of groups: 30 x 270 groups of 64 x 4
        // become 1920 x 1080. Built this way, it is a multiple of the group size in both
        // directions, as OpenCL 1.2 requires.
        const size_t global[2] = {size_t(groups[0]) * local[0], size_t(groups[1]) * local[1]};
        // Held until the enqueue, which is when OpenCL captures the arguments. Otherwise two
        // frames using this kernel could mix their buffers and parameters.
        std::lock_guard<std::mutex> lock(e->pipeline->argsMutex);
        for (const ClArgument& a : e->arguments) {
            const cl_int code = cl_.setKernelArg(e->pipeline->kernel, a.index, a.bytes.size(), a.bytes.data());
            if (code != kSuccess) {
                cb->firstError = callFailed("clSetKernelArg", code);
                return;
            }
        }
        // No wait list links one pass to the next, so the encoding order is kept by an in-order
        // queue.
        const cl_int code =
            cl_.enqueueNDRangeKernel(cb->queue, e->pipeline->kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
        if (code != kSuccess)
            cb->firstError = callFailed("clEnqueueNDRangeKernel", code);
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

    cl_int markerStatus(ClCommandBuffer* cb)
    {
        // Stays negative when the query itself fails, so an unknown outcome counts as an error.
        cl_int status = -1;
        if (cl_.getEventInfo(cb->marker, kEventExecutionStatus, sizeof status, &status, nullptr) != kSuccess)
            return -1;
        return status;
    }

    // Static because the C API takes a plain function pointer. It runs on a thread of the OpenCL
    // implementation, with 0 or a negative error as status.
    static void onComplete(cl_handle, cl_int status, void* commandBuffer)
    {
        auto* cb = static_cast<ClCommandBuffer*>(commandBuffer);
        cb->api->finish(cb, status);
    }

    void finish(ClCommandBuffer* cb, cl_int status)
    {
        // The error and the handler are taken out first because discard deletes cb. The handler
        // runs last, when the command buffer and its event are already gone.
        std::string error = cb->firstError;
        // An enqueue failure takes precedence over the marker's status, which can be success even
        // though passes were skipped.
        if (error.empty() && status < 0)
            error = "the commands ended with status " + std::to_string(status);
        const bool failed = !error.empty();
        GpuCompletion handler = std::move(cb->handler);
        discard(reinterpret_cast<GpuCommandBuffer*>(cb));
        if (handler)
            handler(failed, error);
    }

    ClApi cl_;
    std::mutex devicesMutex_;
    // Entries are not removed, and each sits behind a pointer, so the handles given out stay valid
    // as the map grows.
    std::map<std::pair<cl_handle, cl_handle>, std::unique_ptr<ClDevice>> devices_;
};

}  // namespace

// Returns the one shared object, or null with the reason in `error`.
GpuApi* openCLApi(std::string& error)
{
    static std::once_flag once;
    static OpenCLApi* api = nullptr;
    static std::string failure;
    // Threads that arrive together wait for the first. A failure is remembered too, so later calls
    // return the same text without trying again.
    std::call_once(once, [] {
        // The library is left open on success because the function pointers in the table lead into
        // it. RTLD_LOCAL keeps its symbols from being used to resolve those of other libraries.
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            failure = "no OpenCL loader (libOpenCL.so.1)";
            return;
        }
        ClApi cl{};
        if (!bindAll(lib, cl)) {
            failure = "the OpenCL loader lacks an OpenCL 1.2 entry point";
            return;
        }
        api = new OpenCLApi(cl);  // lives as long as the process, like the caches that use it
    });
    if (api == nullptr)
        error = failure;
    return api;
}

}  // namespace lumbra::gpu
