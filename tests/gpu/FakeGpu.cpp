/*
 * Answers GPU calls without a GPU: it runs no kernel and moves no data between buffers, but
 * records what was asked for so that tests can inspect it. The opaque handles are pointers to
 * plain records that this object owns and keeps after release or discard. Encoding calls write to
 * the latest pass of a command buffer, commit settles its outcome, and waitUntilCompleted blocks
 * until commit or completeAll releases it. Switches choose which call fails, and the first failure
 * noted on a command buffer stays. One mutex guards buffer counts and completion.
 */
#include "tests/gpu/FakeGpu.h"

#include <utility>

namespace lumbra::gpu::testing {
namespace {

FakeCommandBuffer* fcb(GpuCommandBuffer* c) { return reinterpret_cast<FakeCommandBuffer*>(c); }
// An encoder handle is the command buffer's own pointer under another type, as computeEncoder
// returns it, so this cast leads back to the same record.
FakeCommandBuffer* fenc(GpuEncoder* e) { return reinterpret_cast<FakeCommandBuffer*>(e); }

}  // namespace

FakeGpu::~FakeGpu() = default;

GpuQueue* FakeGpu::makeQueue(int device)
{
    queues_.push_back(std::make_unique<Queue>(Queue{device}));
    return reinterpret_cast<GpuQueue*>(queues_.back().get());
}

void FakeGpu::moveQueue(GpuQueue* queue, int device) { reinterpret_cast<Queue*>(queue)->device = device; }

GpuDevice* FakeGpu::deviceOf(int device)
{
    // The record is made on first request and then kept, so two queues on the same device number
    // yield the same handle and can be compared by pointer.
    auto& slot = devices_[device];
    if (!slot)
        slot = std::make_unique<int>(device);
    return reinterpret_cast<GpuDevice*>(slot.get());
}

GpuDevice* FakeGpu::queueDevice(GpuQueue* queue) { return deviceOf(reinterpret_cast<Queue*>(queue)->device); }

GpuCommandBuffer* FakeGpu::newCommandBuffer(GpuQueue*)
{
    if (failCommandBuffer)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    commandBuffers_.push_back(std::make_unique<FakeCommandBuffer>());
    made.push_back(commandBuffers_.back().get());
    return reinterpret_cast<GpuCommandBuffer*>(commandBuffers_.back().get());
}

GpuLibrary* FakeGpu::newLibrary(GpuDevice*, const char* source, std::size_t length, std::string& error)
{
    // Counted and stored before the failure switch is looked at, so a failed build shows up too.
    // The length is explicit, so the source needs no terminator.
    ++librariesBuilt;
    lastSource.assign(source, length);
    if (failLibrary) {
        error = libraryLog;
        return nullptr;
    }
    named_.push_back(std::make_unique<Named>(Named{"library"}));
    return reinterpret_cast<GpuLibrary*>(named_.back().get());
}

GpuFunction* FakeGpu::newFunction(GpuLibrary*, const char* name)
{
    if (missingKernel == name)
        return nullptr;
    named_.push_back(std::make_unique<Named>(Named{name}));
    return reinterpret_cast<GpuFunction*>(named_.back().get());
}

GpuPipeline* FakeGpu::newPipeline(GpuDevice*, GpuFunction* function, std::string& error)
{
    // The name travels from function to pipeline, and setPipeline later writes it into the pass.
    // That is how a test sees which kernel ran.
    const std::string& name = reinterpret_cast<Named*>(function)->name;
    if (failPipelineFor == name) {
        error = pipelineError;
        return nullptr;
    }
    named_.push_back(std::make_unique<Named>(Named{name}));
    return reinterpret_cast<GpuPipeline*>(named_.back().get());
}

GpuBuffer* FakeGpu::newSharedBuffer(GpuDevice*, const void* bytes, std::size_t length)
{
    // Failure is picked by size, which lets a test hit one particular buffer among several.
    if (length == failSharedOfLength)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* first = static_cast<const unsigned char*>(bytes);
    // The bytes are copied, so the caller's memory may change afterwards. The count starts at 1
    // for the caller, and the index is the number of buffers made before.
    buffers_.push_back(std::make_unique<FakeBuffer>(
        FakeBuffer{length, false, 1, int(buffers_.size()), std::vector<unsigned char>(first, first + length)}));
    return reinterpret_cast<GpuBuffer*>(buffers_.back().get());
}

GpuBuffer* FakeGpu::newPrivateBuffer(GpuDevice*, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative limit never fails. With 2, two allocations succeed and the third returns null, as
    // do later ones, because a refusal is not counted.
    if (failPrivateAfter >= 0 && privateAllocations >= failPrivateAfter)
        return nullptr;
    ++privateAllocations;
    buffers_.push_back(std::make_unique<FakeBuffer>(FakeBuffer{length, true, 1, int(buffers_.size()), {}}));
    return reinterpret_cast<GpuBuffer*>(buffers_.back().get());
}

void FakeGpu::retain(GpuBuffer* buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++fb(buffer)->refs;
}

void FakeGpu::release(GpuBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The record stays in the list at zero references, so handles held by recorded passes still
    // point to something. Null is ignored here, whereas retain needs a real buffer.
    --fb(buffer)->refs;
}

void FakeGpu::release(GpuLibrary*) { }
void FakeGpu::release(GpuFunction*) { }
void FakeGpu::release(GpuPipeline*) { }

void FakeGpu::setLabel(GpuCommandBuffer* commandBuffer, const char* label) { fcb(commandBuffer)->label = label; }

void FakeGpu::encodeBlitCopy(GpuCommandBuffer* commandBuffer, GpuBuffer* from, GpuBuffer* to, std::size_t)
{
    FakeCommandBuffer* cb = fcb(commandBuffer);
    cb->blits.emplace_back(from, to);
    if (failBlit && cb->failure.empty())
        cb->failure = "the buffer copy ended with an error";
    if (failCommand == "copy" && cb->failure.empty())
        cb->failure = commandError;
}

void FakeGpu::commit(GpuCommandBuffer* commandBuffer)
{
    FakeCommandBuffer* cb = fcb(commandBuffer);
    std::lock_guard<std::mutex> lock(mutex_);
    cb->committed = true;
    if (failCommand == "commit" && cb->failure.empty())
        cb->failure = commandError;
    // Only command buffers with compute passes count as frames and take gpuFault. One that holds
    // nothing but copies is left out of committedFrames.
    if (!cb->passes.empty()) {
        if (!gpuFault.empty() && cb->failure.empty())
            cb->failure = gpuFault;
        committed.push_back(cb);
    }
    // With holdCompletion set, the buffer stays unfinished until completeAll, which lets a test
    // keep frames in flight.
    cb->released = !holdCompletion;
    completion_.notify_all();
}

bool FakeGpu::waitUntilCompleted(GpuCommandBuffer* commandBuffer, std::string& error)
{
    FakeCommandBuffer* cb = fcb(commandBuffer);
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex while it blocks, so another thread can commit or call
    // completeAll. If the release came first, the condition already holds and it returns at once.
    completion_.wait(lock, [cb] { return cb->released; });
    cb->waited = true;
    error = cb->failure;
    return cb->committed && cb->failure.empty();
}

std::vector<GpuCommandTime> FakeGpu::commandTimes(GpuCommandBuffer* commandBuffer)
{
    std::vector<GpuCommandTime> times;
    for (const FakePass& pass : fcb(commandBuffer)->passes)
        times.push_back({pass.kernel, 0.5 * double(times.size() + 1)});
    return times;
}

void FakeGpu::discard(GpuCommandBuffer* commandBuffer) { fcb(commandBuffer)->discarded = true; }

void FakeGpu::completeAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (FakeCommandBuffer* cb : committed)
        cb->released = true;
    completion_.notify_all();
}

std::size_t FakeGpu::committedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return committed.size();
}

int FakeGpu::liveBuffers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& b : buffers_)
        n += b->refs > 0;
    return n;
}

int FakeGpu::liveBuffersOfLength(std::size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& b : buffers_)
        n += b->refs > 0 && b->length == length;
    return n;
}

GpuEncoder* FakeGpu::computeEncoder(GpuCommandBuffer* commandBuffer)
{
    // Each encoder opens a new pass, and the calls below fill the last one. Encoding into it must
    // therefore be finished before the next encoder is requested.
    fcb(commandBuffer)->passes.emplace_back();
    return reinterpret_cast<GpuEncoder*>(commandBuffer);
}

void FakeGpu::setPipeline(GpuEncoder* encoder, GpuPipeline* pipeline)
{
    FakeCommandBuffer* cb = fenc(encoder);
    cb->passes.back().kernel = reinterpret_cast<Named*>(pipeline)->name;
    if (failCommand == cb->passes.back().kernel && cb->failure.empty())
        cb->failure = commandError;
}

void FakeGpu::setBytes(GpuEncoder* encoder, const void*, std::size_t length, unsigned index)
{
    fenc(encoder)->passes.back().byteLengths[index] = length;
}

void FakeGpu::setBuffer(GpuEncoder* encoder, GpuBuffer* buffer, unsigned index)
{
    // Only the handle is noted and no reference is taken. Setting the same index again replaces
    // the earlier entry.
    fenc(encoder)->passes.back().buffers[index] = buffer;
}

void FakeGpu::dispatch(GpuEncoder* encoder, const unsigned groups[2], const unsigned threadsPerGroup[2])
{
    FakePass& p = fenc(encoder)->passes.back();
    p.groups[0] = groups[0], p.groups[1] = groups[1];
    p.threads[0] = threadsPerGroup[0], p.threads[1] = threadsPerGroup[1];
}

void FakeGpu::endEncoding(GpuEncoder*) { }

}  // namespace lumbra::gpu::testing
