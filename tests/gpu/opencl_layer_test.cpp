// The OpenCL implementation of the device interface against a scripted OpenCL: the entry points below
// are exported by this program and handed to the layer as its loader. They record what is enqueued,
// with which wait list, and refuse or fail exactly the command a test names, so that every call's
// result is seen to be checked and every command to be chained to the one before.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/OpenCLGpu.h"

namespace {

using cl_int = std::int32_t;
using cl_uint = std::uint32_t;
using Handle = void*;

// The address of one of these is the event handle the layer receives, so the layer's later waits,
// queries and releases land back on the same record.
struct FakeEvent {
    std::string command;  // "barrier1", "copy", "kernel:Name", ...
    cl_int status = 0;    // CL_COMPLETE, or the failure the script gives
    bool waited = false;
    bool released = false;
    std::uint64_t start = 0, end = 0;
};

struct FakeKernel {
    std::string name;
};

// The event pointer aims into FakeCl::events. Appending to a deque moves no element, so earlier
// pointers stay valid as more commands arrive.
struct Enqueued {
    std::string command;
    std::vector<Handle> waitList;
    FakeEvent* event;
};

// The script and the record of one test.
struct FakeCl {
    // Compared with the whole command name, so "kernel:BKernel" refuses that kernel and leaves
    // "kernel:AKernel" alone.
    std::string refuse;  // the enqueue, argument setting ("setarg:Name") or "flush" to refuse
    cl_int refuseCode = 0;
    std::string fail;  // the command that ends with failCode; those after it end with -14
    cl_int failCode = 0;
    bool profiling = true;
    bool limits = true;

    // Kernel handles are addresses of these elements, and the fixture's pipelines are made once
    // and used over several scripts, so the elements must neither move nor vanish.
    std::deque<FakeKernel> kernels;  // kept across reset()
    std::deque<FakeEvent> events;
    std::vector<Enqueued> enqueued;
    int barriers = 0;
    int flushes = 0;
    // Set once the command named by fail is enqueued, and cleared only by reset().
    bool failed = false;

    // A new script and record; the kernels made stay.
    void reset()
    {
        // Moving a deque hands over its storage without relocating the elements, so kernel handles
        // held by the pipelines survive the reset. Copying would leave them dangling.
        std::deque<FakeKernel> kept = std::move(kernels);
        *this = FakeCl{};
        kernels = std::move(kept);
    }
};

// The C entry points take no user pointer, so they reach the running test's script through this.
// It is set first in SetUp and cleared last in TearDown; entry points that read it may only be
// called in between.
FakeCl* g_cl = nullptr;
// Only the addresses matter: they serve as distinct non-null handles and the contents are never
// read.
char g_queue, g_context, g_device, g_program, g_buffer;

// Common path of all enqueue entry points. A refusal returns before anything is recorded and
// leaves the caller's event untouched; otherwise the call succeeds, and a scripted failure shows
// only in the event's status.
cl_int enqueue(const std::string& command, cl_uint n, const Handle* waitList, Handle* event)
{
    if (command == g_cl->refuse)
        return g_cl->refuseCode;
    FakeEvent& e = g_cl->events.emplace_back();
    e.command = command;
    // The failing command keeps its own code and every later one gets -14. With fail set to
    // "copy", barrier1 ends with 0, the copy with failCode, and both kernels and barrier2 with
    // -14.
    if (command == g_cl->fail)
        e.status = g_cl->failCode, g_cl->failed = true;
    else if (g_cl->failed)
        e.status = -14;  // CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST
    // Times are in nanoseconds and the size already counts this event: the third command runs from
    // 3000000 to 3250000, which is 0.25 ms.
    e.start = 1000000 * g_cl->events.size();
    e.end = e.start + 250000;
    // The wait list is copied because the caller's array need not outlive the call.
    g_cl->enqueued.push_back({command, std::vector<Handle>(waitList, waitList + n), &e});
    *event = &e;
    return 0;
}

}  // namespace

// ---- The scripted entry points (OpenCL 1.2 signatures) ----
extern "C" {

cl_int clGetCommandQueueInfo(Handle, cl_uint what, size_t, void* value, size_t*)
{
    *static_cast<Handle*>(value) = what == 0x1090 ? Handle(&g_context) : Handle(&g_device);
    return 0;
}

cl_int clGetDeviceInfo(Handle, cl_uint what, size_t size, void* value, size_t*)
{
    // Answered before the limits check, so a device that withholds its limits still answers this
    // query. Clearing size bytes gives false whatever width the caller uses.
    if (what == 0x1035) {  // CL_DEVICE_HOST_UNIFIED_MEMORY
        std::memset(value, 0, size);
        return 0;
    }
    // On this error the value is left unwritten, so the caller has to go by the return code.
    if (!g_cl->limits)
        return -30;
    *static_cast<std::uint64_t*>(value) = what == 0x1010 ? (256ull << 20) : (3ull << 30);
    return 0;
}

Handle clCreateProgramWithSource(Handle, cl_uint, const char**, const size_t*, cl_int* code)
{
    *code = 0;
    return &g_program;
}

cl_int clBuildProgram(Handle, cl_uint, const Handle*, const char*, void (*)(Handle, void*), void*) { return 0; }
cl_int clGetProgramBuildInfo(Handle, Handle, cl_uint, size_t, void*, size_t*) { return -30; }
cl_int clReleaseProgram(Handle) { return 0; }

Handle clCreateKernel(Handle, const char* name, cl_int* code)
{
    *code = 0;
    return &g_cl->kernels.emplace_back(FakeKernel{name});
}

// Kernels are not reference counted: they live in FakeCl until the fixture goes, so a release
// never invalidates a handle.
cl_int clRetainKernel(Handle) { return 0; }
cl_int clReleaseKernel(Handle) { return 0; }

cl_int clGetKernelInfo(Handle kernel, cl_uint, size_t size, void* value, size_t* sizeOut)
{
    // Serves both halves of the usual two calls, first for the size and then for the text. The
    // size includes the terminating zero, so "AKernel" gives 8, and the copy is capped at the
    // caller's size.
    const std::string& name = static_cast<FakeKernel*>(kernel)->name;
    if (sizeOut)
        *sizeOut = name.size() + 1;
    if (value)
        std::memcpy(value, name.c_str(), std::min(size, name.size() + 1));
    return 0;
}

cl_int clGetKernelWorkGroupInfo(Handle, Handle, cl_uint what, size_t, void* value, size_t*)
{
    *static_cast<size_t*>(value) = what == 0x11B0 ? 256 : 32;
    return 0;
}

cl_int clSetKernelArg(Handle kernel, cl_uint, size_t, const void*)
{
    // The concatenation binds first, then the comparison, then the choice. The argument index is
    // ignored, so every argument of the named kernel is refused and the first one set is the one
    // reported.
    return "setarg:" + static_cast<FakeKernel*>(kernel)->name == g_cl->refuse ? g_cl->refuseCode : 0;
}

Handle clCreateBuffer(Handle, std::uint64_t, size_t, void*, cl_int* code)
{
    *code = 0;
    return &g_buffer;
}

cl_int clRetainMemObject(Handle) { return 0; }
cl_int clReleaseMemObject(Handle) { return 0; }

cl_int clEnqueueCopyBuffer(Handle, Handle, Handle, size_t, size_t, size_t, cl_uint n, const Handle* waitList,
                           Handle* event)
{
    return enqueue("copy", n, waitList, event);
}

cl_int clEnqueueNDRangeKernel(Handle, Handle kernel, cl_uint, const size_t*, const size_t*, const size_t*, cl_uint n,
                              const Handle* waitList, Handle* event)
{
    return enqueue("kernel:" + static_cast<FakeKernel*>(kernel)->name, n, waitList, event);
}

cl_int clEnqueueBarrierWithWaitList(Handle, cl_uint n, const Handle* waitList, Handle* event)
{
    // The counter rises even when the barrier is refused. It restarts with reset(), so each
    // frame's barriers are numbered 1 and 2.
    return enqueue("barrier" + std::to_string(++g_cl->barriers), n, waitList, event);
}

cl_int clFlush(Handle)
{
    // Counted before the refusal is decided, so a refused flush still counts as one.
    ++g_cl->flushes;
    return g_cl->refuse == "flush" ? g_cl->refuseCode : 0;
}

cl_int clWaitForEvents(cl_uint n, const Handle* events)
{
    // Succeeds even when an event has failed, so the layer can learn of a failure only by asking
    // each event for its status.
    for (cl_uint i = 0; i < n; ++i)
        static_cast<FakeEvent*>(events[i])->waited = true;
    return 0;
}

cl_int clGetEventInfo(Handle event, cl_uint, size_t, void* value, size_t*)
{
    *static_cast<cl_int*>(value) = static_cast<FakeEvent*>(event)->status;
    return 0;
}

cl_int clGetEventProfilingInfo(Handle event, cl_uint what, size_t, void* value, size_t*)
{
    if (!g_cl->profiling)
        return -7;  // CL_PROFILING_INFO_NOT_AVAILABLE
    const FakeEvent* e = static_cast<FakeEvent*>(event);
    *static_cast<std::uint64_t*>(value) = what == 0x1282 ? e->start : e->end;
    return 0;
}

cl_int clReleaseEvent(Handle event)
{
    // Only marked: the record stays in the deque so that a test can inspect it after the layer has
    // let go.
    static_cast<FakeEvent*>(event)->released = true;
    return 0;
}

}  // extern "C"

namespace {

using namespace lumbra::gpu;

class OpenCLLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cl = &cl;
        std::string error;
        // A null path opens the running program itself, so the layer's symbol lookups find the
        // entry points defined above instead of a real OpenCL library.
        api = newOpenCLApi(dlopen(nullptr, RTLD_NOW), error);
        ASSERT_TRUE(api) << error;
        queue = reinterpret_cast<GpuQueue*>(&g_queue);
        device = api->queueDevice(queue);
        library = api->newLibrary(device, "text", 4, error);
        ASSERT_NE(library, nullptr) << error;
        // This order is also the order in which frame() dispatches the kernels.
        for (const char* name : {"AKernel", "BKernel"}) {
            GpuFunction* f = api->newFunction(library, name);
            pipelines.push_back(api->newPipeline(device, f, error));
            api->release(f);
        }
    }
    void TearDown() override
    {
        for (GpuPipeline* p : pipelines)
            api->release(p);
        g_cl = nullptr;
    }

    // A copy and two kernels, committed and waited for: the outcome and its message.
    bool frame(std::string& error)
    {
        // No encoding step is checked here. After a refusal the remaining calls are still made,
        // and the layer must keep them from enqueuing anything; the outcome appears only at the
        // wait.
        GpuCommandBuffer* cb = api->newCommandBuffer(queue);
        GpuBuffer* buffer = reinterpret_cast<GpuBuffer*>(&g_buffer);
        api->encodeBlitCopy(cb, buffer, buffer, 64);
        for (GpuPipeline* p : pipelines) {
            GpuEncoder* e = api->computeEncoder(cb);
            api->setPipeline(e, p);
            const int width = 8;
            // This is argument 0, the one named in the message when "setarg:BKernel" is refused.
            api->setBytes(e, &width, sizeof width, 0);
            api->setBuffer(e, buffer, 3);
            const unsigned groups[2] = {1, 1}, threads[2] = {8, 1};
            api->dispatch(e, groups, threads);
            api->endEncoding(e);
        }
        api->commit(cb);
        const bool ok = api->waitUntilCompleted(cb, error);
        // Read before the discard, after which the command buffer must not be used.
        times = api->commandTimes(cb);
        api->discard(cb);
        return ok;
    }
    std::vector<std::string> commands() const
    {
        std::vector<std::string> names;
        for (const Enqueued& e : cl.enqueued)
            names.push_back(e.command);
        return names;
    }

    // Declared before api, so it is destroyed after it.
    FakeCl cl;
    std::unique_ptr<GpuApi> api;
    GpuQueue* queue = nullptr;
    GpuDevice* device = nullptr;
    GpuLibrary* library = nullptr;
    std::vector<GpuPipeline*> pipelines;
    std::vector<GpuCommandTime> times;
};

TEST_F(OpenCLLayerTest, EveryCommandWaitsForTheOneBeforeBetweenTwoBarriers)
{
    std::string error;
    ASSERT_TRUE(frame(error)) << error;
    EXPECT_EQ(commands(),
              (std::vector<std::string>{"barrier1", "copy", "kernel:AKernel", "kernel:BKernel", "barrier2"}));
    ASSERT_EQ(cl.enqueued.size(), 5u);
    // The opening barrier waits for all the queue held before; the closing one holds back all after.
    EXPECT_TRUE(cl.enqueued[0].waitList.empty());
    EXPECT_TRUE(cl.enqueued[4].waitList.empty());
    // Covers the copy and the two kernels: each must wait for exactly one event, that of its
    // predecessor.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(cl.enqueued[i].waitList, std::vector<Handle>{cl.enqueued[i - 1].event}) << cl.enqueued[i].command;
    EXPECT_EQ(cl.flushes, 1);
    for (const Enqueued& e : cl.enqueued)
        EXPECT_TRUE(e.event->waited && e.event->released) << e.command;
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[2].name, "AKernel");
    EXPECT_EQ(times[2].milliseconds, 0.25);
    EXPECT_EQ(times[4].name, "the barrier after the frame");
}

// Whatever call fails, the wait reports it and waits for all that was enqueued before; nothing is
// enqueued after a refusal.
TEST_F(OpenCLLayerTest, EachRefusalAndEachFailedCommandIsReportedByNameAfterAllWereWaitedFor)
{
    struct Case {
        const char* refuse;
        const char* fail;
        cl_int code;
        const char* message;
        std::vector<std::string> enqueued;
        // 0 only where the very first barrier is refused and there is nothing to send; a later
        // refusal still flushes what came before it.
        int flushes;
    };
    const std::vector<std::string> all = {"barrier1", "copy", "kernel:AKernel", "kernel:BKernel", "barrier2"};
    // A refusal cuts the list short, closing barrier included, while a failed command leaves it
    // whole because its enqueue succeeded. The last case has a code without a name, so the message
    // falls back to the number.
    const std::vector<Case> cases = {
        {"barrier1",
         "",
         -5,
         "clEnqueueBarrierWithWaitList returned CL_OUT_OF_RESOURCES (-5) for the barrier before the frame",
         {},
         0},
        {"copy",
         "",
         -4,
         "clEnqueueCopyBuffer returned CL_MEM_OBJECT_ALLOCATION_FAILURE (-4) for the buffer copy",
         {"barrier1"},
         1},
        {"setarg:BKernel",
         "",
         -38,
         "clSetKernelArg returned CL_INVALID_MEM_OBJECT (-38) for argument 0 of BKernel",
         {"barrier1", "copy", "kernel:AKernel"},
         1},
        {"kernel:BKernel",
         "",
         -54,
         "clEnqueueNDRangeKernel returned CL_INVALID_WORK_GROUP_SIZE (-54) for BKernel",
         {"barrier1", "copy", "kernel:AKernel"},
         1},
        {"barrier2",
         "",
         -6,
         "clEnqueueBarrierWithWaitList returned CL_OUT_OF_HOST_MEMORY (-6) for the barrier after the frame",
         {"barrier1", "copy", "kernel:AKernel", "kernel:BKernel"},
         1},
        {"flush", "", -36, "clFlush returned CL_INVALID_COMMAND_QUEUE (-36)", all, 1},
        {"", "copy", -4, "the buffer copy ended with CL_MEM_OBJECT_ALLOCATION_FAILURE (-4)", all, 1},
        {"", "kernel:AKernel", -5, "AKernel ended with CL_OUT_OF_RESOURCES (-5)", all, 1},
        {"", "barrier2", -1, "the barrier after the frame ended with CL_DEVICE_NOT_FOUND (-1)", all, 1},
        {"", "kernel:BKernel", -9999, "BKernel ended with OpenCL error -9999", all, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refuse) + c.fail);
        cl.reset();
        cl.refuse = c.refuse, cl.fail = c.fail;
        // Both codes are set, but only the one whose command name matches takes effect.
        cl.refuseCode = cl.failCode = c.code;
        std::string error;
        EXPECT_FALSE(frame(error));
        // The message must name the command that failed first, not one of the followers that ended
        // with -14.
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(commands(), c.enqueued);
        EXPECT_EQ(cl.flushes, c.flushes) << "what was enqueued reaches the device";
        for (const Enqueued& e : cl.enqueued)
            EXPECT_TRUE(e.event->waited && e.event->released) << e.command;
    }
}

TEST_F(OpenCLLayerTest, LimitsAreTheDevicesLargestBufferAndMemoryOrNothingWhereItDoesNotSay)
{
    const GpuDeviceLimits limits = api->deviceLimits(device);
    EXPECT_EQ(limits.maxBufferBytes, 256ull << 20);
    EXPECT_EQ(limits.memoryBytes, 3ull << 30);

    cl.limits = false;
    std::string error;
    // A second instance asks for the limits again, now that the script refuses them; a refused
    // query must come out as 0.
    auto fresh = newOpenCLApi(dlopen(nullptr, RTLD_NOW), error);
    ASSERT_TRUE(fresh) << error;
    const GpuDeviceLimits unknown = fresh->deviceLimits(fresh->queueDevice(queue));
    EXPECT_EQ(unknown.maxBufferBytes, 0u);
    EXPECT_EQ(unknown.memoryBytes, 0u);
}

TEST_F(OpenCLLayerTest, AQueueWithoutProfilingGivesNoTimes)
{
    // Missing profiling data is no error: the frame still succeeds, and the list is empty instead
    // of holding zero times.
    cl.profiling = false;
    std::string error;
    ASSERT_TRUE(frame(error)) << error;
    EXPECT_TRUE(times.empty());
}

}  // namespace
