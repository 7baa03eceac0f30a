// A scripted GPU for the driver's tests: it records what the driver asks for (compiles, buffers and
// their references, passes and their bindings, dispatch geometry) and fails exactly the operations a
// test tells it to. Command buffers complete when the test says so, or at once: a wait blocks until
// then.
#ifndef LUMBRA_TESTS_GPU_FAKE_GPU_H
#define LUMBRA_TESTS_GPU_FAKE_GPU_H

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/GpuDevice.h"

namespace lumbra::gpu::testing {

struct FakeBuffer {
    std::size_t length = 0;
    bool isPrivate = false;
    int refs = 1;
    int id = 0;
    std::vector<unsigned char> bytes;  // what a shared buffer was made from
};

struct FakePass {
    std::string kernel;
    std::map<unsigned, std::size_t> byteLengths;  // index -> length of the bytes bound there
    std::map<unsigned, GpuBuffer*> buffers;       // index -> buffer bound there
    unsigned groups[2] = {0, 0};
    unsigned threads[2] = {0, 0};
};

struct FakeCommandBuffer {
    std::string label;
    std::vector<FakePass> passes;
    std::vector<std::pair<GpuBuffer*, GpuBuffer*>> blits;
    bool committed = false;
    bool released = false;  // may complete (holdCompletion)
    bool waited = false;
    bool discarded = false;
    std::string failure;  // what its wait reports ("" for success)
};

class FakeGpu final : public GpuApi {
public:
    // ---- The script ----
    bool unifiedMemory = true;
    bool failLibrary = false;
    std::string libraryLog;              // the build log of a failed compile ("" for none)
    std::string missingKernel;           // this kernel is absent from the library
    std::string failPipelineFor;         // this kernel's pipeline state cannot be made
    std::string pipelineError;           // with this text ("" for none)
    std::size_t failSharedOfLength = 0;  // shared buffers of exactly this length cannot be made
    int failPrivateAfter = -1;           // private allocations after this many succeed fail (-1 never)
    bool failBlit = false;               // blit command buffers complete with an error
    bool failCommandBuffer = false;      // newCommandBuffer returns null
    bool holdCompletion = false;         // waits return only after completeAll()
    std::string gpuFault;                // committed frames complete with this error ("" for none)
    // The command of this name (a kernel name, "copy" or "commit") fails with commandError.
    std::string failCommand;
    std::string commandError;
    GpuDeviceLimits limits;  // what deviceLimits answers
    unsigned width = 32, maxThreads = 256;

    // ---- What happened ----
    int librariesBuilt = 0;
    int privateAllocations = 0;
    std::vector<FakeCommandBuffer*> committed;  // frames (command buffers with passes), in order
    std::vector<FakeCommandBuffer*> made;       // every command buffer, in order
    std::string lastSource;

    FakeGpu() = default;
    ~FakeGpu() override;

    GpuQueue* makeQueue(int device);  // queues of the same device number share a device
    // The queue handle now stands for a queue of another device, as when a host releases a queue
    // and a new one takes its address.
    void moveQueue(GpuQueue* queue, int device);
    GpuDevice* deviceOf(int device);
    void completeAll();  // lets every wait held back return
    std::size_t committedFrames() const;
    int liveBuffers() const;  // buffers with references left
    int liveBuffersOfLength(std::size_t length) const;
    int refsOf(GpuBuffer* b) const { return fb(b)->refs; }
    static FakeBuffer* fb(GpuBuffer* b) { return reinterpret_cast<FakeBuffer*>(b); }

    // ---- GpuApi ----
    const char* name() const override { return "OpenCL"; }
    GpuDevice* queueDevice(GpuQueue* queue) override;
    GpuCommandBuffer* newCommandBuffer(GpuQueue* queue) override;
    GpuLibrary* newLibrary(GpuDevice* device, const char* source, std::size_t length, std::string& error) override;
    GpuFunction* newFunction(GpuLibrary* library, const char* name) override;
    GpuPipeline* newPipeline(GpuDevice* device, GpuFunction* function, std::string& error) override;
    GpuBuffer* newSharedBuffer(GpuDevice* device, const void* bytes, std::size_t length) override;
    GpuBuffer* newPrivateBuffer(GpuDevice* device, std::size_t length) override;
    bool hasUnifiedMemory(GpuDevice*) override { return unifiedMemory; }
    GpuDeviceLimits deviceLimits(GpuDevice*) override { return limits; }
    unsigned executionWidth(GpuPipeline*) override { return width; }
    unsigned maxThreadsPerGroup(GpuPipeline*) override { return maxThreads; }
    void retain(GpuBuffer* buffer) override;
    void release(GpuBuffer* buffer) override;
    void release(GpuLibrary* library) override;
    void release(GpuFunction* function) override;
    void release(GpuPipeline* pipeline) override;
    void setLabel(GpuCommandBuffer* commandBuffer, const char* label) override;
    void encodeBlitCopy(GpuCommandBuffer* commandBuffer, GpuBuffer* from, GpuBuffer* to, std::size_t bytes) override;
    void commit(GpuCommandBuffer* commandBuffer) override;
    bool waitUntilCompleted(GpuCommandBuffer* commandBuffer, std::string& error) override;
    std::vector<GpuCommandTime> commandTimes(GpuCommandBuffer* commandBuffer) override;
    void discard(GpuCommandBuffer* commandBuffer) override;
    GpuEncoder* computeEncoder(GpuCommandBuffer* commandBuffer) override;
    void setPipeline(GpuEncoder* encoder, GpuPipeline* pipeline) override;
    void setBytes(GpuEncoder* encoder, const void* bytes, std::size_t length, unsigned index) override;
    void setBuffer(GpuEncoder* encoder, GpuBuffer* buffer, unsigned index) override;
    void dispatch(GpuEncoder* encoder, const unsigned groups[2], const unsigned threadsPerGroup[2]) override;
    void endEncoding(GpuEncoder* encoder) override;

private:
    struct Queue {
        int device;
    };
    struct Named {
        std::string name;
    };
    std::vector<std::unique_ptr<Queue>> queues_;
    std::map<int, std::unique_ptr<int>> devices_;
    std::vector<std::unique_ptr<FakeBuffer>> buffers_;
    std::vector<std::unique_ptr<FakeCommandBuffer>> commandBuffers_;
    std::vector<std::unique_ptr<Named>> named_;
    mutable std::mutex mutex_;
    std::condition_variable completion_;
};

}  // namespace lumbra::gpu::testing

#endif
