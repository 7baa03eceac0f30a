#include "gpu/GpuDriver.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "gpu/KernelSource.h"
#include "pipeline/PassPlan.h"
#include "pipeline/PreparedFrame.h"

namespace lumbra::gpu {

using pipeline::LumbraRenderResult;
using pipeline::LumbraRenderStatus;

const char* const kGpuKernelNames[kPassCount] = {
    "PreHalationKernel",   "HalationBlurHKernel", "HalationBlurVKernel",  "FilmStockKernel",   "ColorPrintKernel",
    "GrainGenerateKernel", "GrainBlurHKernel",    "GrainCompositeKernel", "DetailBlurHKernel", "DetailBlurVKernel"};

// The source's pointers are cleared, so its destructor releases nothing and each buffer keeps a
// single owner.
GpuScratchSet::GpuScratchSet(GpuScratchSet&& other) noexcept : api(other.api)
{
    for (int i = 0; i < 4; ++i) {
        buf[i] = other.buf[i];
        other.buf[i] = nullptr;
    }
}

GpuScratchSet& GpuScratchSet::operator=(GpuScratchSet&& other) noexcept
{
    if (this != &other) {
        // Takes the present buffers together with the api they came from, and releases them at the
        // end of this block. It has to come before api and buf are overwritten, or the old buffers
        // would leak.
        GpuScratchSet old(std::move(*this));
        api = other.api;
        for (int i = 0; i < 4; ++i) {
            buf[i] = other.buf[i];
            other.buf[i] = nullptr;
        }
    }
    return *this;
}

GpuScratchSet::~GpuScratchSet()
{
    for (GpuBuffer* b : buf)
        if (b != nullptr)
            api->release(b);
}

namespace {

using Scratch = GpuScratchPool::Item;

// Also used on a half-built set, so the api's release must accept null for a pass that was not
// reached.
void releasePipelines(GpuApi& api, GpuPipelines& p)
{
    for (GpuPipeline*& pass : p.pass) {
        api.release(pass);
        pass = nullptr;
    }
    api.release(p.fallbackLut);
    p.fallbackLut = nullptr;
}

// The kernel set of a new queue: compile, look up and make the ten states, make the fallback LUT.
bool buildPipelines(GpuDriverState& s, GpuDevice* device, GpuPipelines& out, std::string& error)
{
    GpuApi& api = s.api;
    const std::string word = api.name();
    // The text is put together for the first queue and kept for later ones.
    if (s.source.empty())
        s.source = LumbraGpuKernelText();
    std::string text;
    GpuLibrary* library = api.newLibrary(device, s.source.data(), s.source.size(), text);
    if (library == nullptr) {
        error = word + " program build failed: " + (text.empty() ? "unknown error" : text);
        return false;
    }
    // Filled locally and copied to `out` only when complete, so a failed build leaves the caller's
    // set as it was.
    GpuPipelines made;
    for (int i = 0; i < kPassCount; ++i) {
        const char* name = kGpuKernelNames[i];
        GpuFunction* function = api.newFunction(library, name);
        if (function == nullptr) {
            error = "missing " + word + " kernel " + name;
        } else {
            text.clear();
            made.pass[i] = api.newPipeline(device, function, text);
            // The pipeline must hold its own reference to the kernel, since the function is
            // dropped here whether or not the pipeline was made.
            api.release(function);
            if (made.pass[i] == nullptr)
                error = word + " pipeline compile failed for " + name + ": " + (text.empty() ? "unknown error" : text);
        }
        // Catches both failures above: a missing kernel leaves this entry null just as a failed
        // pipeline does. The passes already made are released with it.
        if (made.pass[i] == nullptr) {
            releasePipelines(api, made);
            api.release(library);
            return false;
        }
    }
    api.release(library);
    static const float kFallbackEntry[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    made.fallbackLut = api.newSharedBuffer(device, kFallbackEntry, sizeof kFallbackEntry);
    if (made.fallbackLut == nullptr) {
        releasePipelines(api, made);
        error = "could not allocate " + word + " fallback LUT buffer";
        return false;
    }
    out = made;
    return true;
}

// The device buffer of a LUT's entries: the fallback for no LUT or an unusable one, null when an
// upload failed. Called with the state's mutex held.
GpuBuffer* getOrUploadLutBuffer(GpuDriverState& s, GpuQueue* queue, GpuDevice* device,
                                const std::shared_ptr<const lut::CubeLut3D>& lut, GpuBuffer* fallback)
{
    if (!lut || lut->size < 2)
        return fallback;
    const std::size_t n = std::size_t(lut->size);
    if (lut->data.size() != 4 * n * n * n)
        return fallback;
    const GpuLutKey key{device, lut.get()};
    if (auto it = s.lutBuffers.find(key); it != s.lutBuffers.end())
        return it->second;

    GpuApi& api = s.api;
    const std::size_t bytes = lut->data.size() * sizeof(float);
    GpuBuffer* kept = api.newSharedBuffer(device, lut->data.data(), bytes);
    if (kept == nullptr)
        return nullptr;
    if (!api.hasUnifiedMemory(device)) {
        // Samplers read the table for every pixel: move it into video memory when that works.
        if (GpuBuffer* local = api.newPrivateBuffer(device, bytes)) {
            bool copied = false;
            if (GpuCommandBuffer* cb = api.newCommandBuffer(queue)) {
                api.encodeBlitCopy(cb, kept, local, bytes);
                api.commit(cb);
                std::string ignored;  // a failed move keeps the table where it is, which still works
                copied = api.waitUntilCompleted(cb, ignored);
                api.discard(cb);
            }
            if (copied) {
                api.release(kept);
                kept = local;
            } else {
                api.release(local);
            }
        }
    }
    s.lutBuffers.emplace(key, kept);
    return kept;
}

// Bytes of a LUT as the driver uploads it: none for one it binds the fallback for.
std::uint64_t lutBytes(const std::shared_ptr<const lut::CubeLut3D>& lut)
{
    if (!lut || lut->size < 2)
        return 0;
    const std::uint64_t n = std::uint64_t(lut->size);
    return lut->data.size() == 4 * n * n * n ? lut->data.size() * sizeof(float) : 0;
}

std::string mebibytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
    return text;
}

// A frame whose buffers the device cannot hold is refused before anything is compiled, made or
// enqueued: each intermediate frame is one buffer, and the four of them, the host's source and
// output, the frame constants and the LUTs are all bound at once during the frame.
bool frameFitsDevice(GpuApi& api, GpuDevice* device, int width, int height, std::size_t preparedBytes,
                     const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                     const std::shared_ptr<const lut::CubeLut3D>& printLut, std::string& error)
{
    const GpuDeviceLimits limits = api.deviceLimits(device);
    const double buffer = double(width) * double(height) * 16.0;
    const double total = 6.0 * buffer + double(preparedBytes) + double(lutBytes(stockLut)) + double(lutBytes(printLut));
    const std::string frame = "the " + std::to_string(width) + " x " + std::to_string(height) + " frame";
    const std::string word = api.name();
    if (limits.maxBufferBytes != 0 && buffer > double(limits.maxBufferBytes)) {
        error = frame + " needs intermediate buffers of " + mebibytes(buffer) + " each; the " + word +
                " device allows at most " + mebibytes(double(limits.maxBufferBytes)) + " in one buffer";
        return false;
    }
    if (limits.memoryBytes != 0 && total > double(limits.memoryBytes)) {
        error = frame + " needs " + mebibytes(total) + " of device memory (four intermediate buffers of " +
                mebibytes(buffer) + ", the source, the output, the frame constants and the LUTs); the " + word +
                " device has " + mebibytes(double(limits.memoryBytes));
        return false;
    }
    return true;
}

struct Frame {
    GpuApi& api;
    GpuCommandBuffer* commandBuffer;
    const GpuPipelines& pipelines;
    int width;
    int height;
    const LumbraParams& params;
    GpuBuffer* prepared;  // the frame's prepared constants
};

// One pass in an encoder of its own: width, height and the record as bytes at 0, 1 and 2, the
// buffers from index 3, the prepared frame after them. Groups one execution width wide and up to
// 16 rows tall cover the frame.
void encodePass(const Frame& f, GpuPass pass, const std::vector<GpuBuffer*>& buffers)
{
    GpuApi& api = f.api;
    GpuPipeline* pipeline = f.pipelines.pass[pass];
    unsigned w = api.executionWidth(pipeline);
    w = w > 0 ? w : 1;
    unsigned h = api.maxThreadsPerGroup(pipeline) / w;
    h = h > 16 ? 16 : (h < 1 ? 1 : h);
    const unsigned threads[2] = {w, h};
    const unsigned groups[2] = {(unsigned(f.width) + w - 1) / w, (unsigned(f.height) + h - 1) / h};

    GpuEncoder* encoder = api.computeEncoder(f.commandBuffer);
    api.setPipeline(encoder, pipeline);
    const int32_t width = f.width, height = f.height;
    api.setBytes(encoder, &width, sizeof width, 0);
    api.setBytes(encoder, &height, sizeof height, 1);
    api.setBytes(encoder, &f.params, sizeof(LumbraParams), 2);
    unsigned index = 3;
    for (GpuBuffer* b : buffers)
        api.setBuffer(encoder, b, index++);
    api.setBuffer(encoder, f.prepared, index);
    api.dispatch(encoder, groups, threads);
    api.endEncoding(encoder);
}

// The kernel of a plan entry, by its name.
GpuPass gpuPassNamed(const char* name)
{
    for (int i = 0; i < kPassCount; ++i)
        if (std::strncmp(kGpuKernelNames[i], name, std::strlen(name)) == 0 &&
            std::strcmp(kGpuKernelNames[i] + std::strlen(name), "Kernel") == 0)
            return GpuPass(i);
    return kPassCount;
}

// The passes of the plan that run for this record, each with the plan's roles as its buffers: the
// four scratch buffers stand for the roles A to D.
void encodeFrame(const Frame& f, GpuBuffer* src, GpuBuffer* dst, GpuBuffer* const buf[4], GpuBuffer* stockLut,
                 GpuBuffer* printLut)
{
    for (const pipeline::PassPlanRow& row : pipeline::kPassPlan) {
        if (!pipeline::passRuns(row.when, f.params))
            continue;
        std::vector<GpuBuffer*> buffers;
        for (pipeline::PassRole role : row.roles) {
            switch (role) {
            case pipeline::PassRole::None: break;
            case pipeline::PassRole::Src: buffers.push_back(src); break;
            case pipeline::PassRole::Dst: buffers.push_back(dst); break;
            case pipeline::PassRole::A: buffers.push_back(buf[0]); break;
            case pipeline::PassRole::B: buffers.push_back(buf[1]); break;
            case pipeline::PassRole::C: buffers.push_back(buf[2]); break;
            case pipeline::PassRole::D: buffers.push_back(buf[3]); break;
            case pipeline::PassRole::StockLut: buffers.push_back(stockLut); break;
            case pipeline::PassRole::PrintLut: buffers.push_back(printLut); break;
            }
            if (role == pipeline::PassRole::None)
                break;
        }
        encodePass(f, gpuPassNamed(row.name), buffers);
    }
}

}  // namespace

std::string LumbraGpuKernelText()
{
    return "#define LB_HOST_PARAMS_SIZE " + std::to_string(sizeof(LumbraParams)) + "\n#define LB_HOST_PREPARED_SIZE " +
           std::to_string(sizeof(LBPreparedFrame)) + "\n" + std::string(kLumbraKernelSource, kLumbraKernelSourceLength);
}

LumbraRenderResult RunLumbraGpuKernel(GpuDriverState& s, GpuQueue* queue, int width, int height,
                                      const LumbraParams& params, const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                      const std::shared_ptr<const lut::CubeLut3D>& printLut, GpuBuffer* src,
                                      GpuBuffer* dst, std::string& error)
{
    GpuApi& api = s.api;
    const std::string word = api.name();
    if (height <= 0 || width <= 0 || queue == nullptr || src == nullptr || dst == nullptr) {
        error = "invalid " + word + " render arguments";
        return {LumbraRenderStatus::InvalidArguments};
    }

    GpuDevice* device = api.queueDevice(queue);
    if (device == nullptr) {
        // Not in the driver's table: a queue whose device cannot be asked for is no usable queue.
        error = "invalid " + word + " render arguments";
        return {LumbraRenderStatus::InvalidArguments};
    }

    // The frame's constants, derived once here for every work item of every pass.
    const std::vector<unsigned char> preparedBytes =
        pipeline::preparedFrameBytes(pipeline::prepareFrame(params, width, height));
    if (!frameFitsDevice(api, device, width, height, preparedBytes.size(), stockLut, printLut, error))
        return {LumbraRenderStatus::Failed};

    std::unique_lock<std::mutex> lock(s.mutex);
    auto found = s.pipelines.find(queue);
    // A queue handle of another device is a new queue that took the address of a released one.
    if (found == s.pipelines.end() || found->second.device != device) {
        GpuPipelines made;
        if (!buildPipelines(s, device, made, error))
            return {LumbraRenderStatus::Failed};
        made.device = device;
        if (found != s.pipelines.end()) {
            releasePipelines(api, found->second);
            found->second = made;
        } else {
            found = s.pipelines.emplace(queue, made).first;
        }
    }
    const GpuPipelines& pipelines = found->second;

    GpuBuffer* stockBuffer = getOrUploadLutBuffer(s, queue, device, stockLut, pipelines.fallbackLut);
    GpuBuffer* printBuffer =
        stockBuffer != nullptr ? getOrUploadLutBuffer(s, queue, device, printLut, pipelines.fallbackLut) : nullptr;
    if (stockBuffer == nullptr || printBuffer == nullptr) {
        error = "could not upload 3D LUT to the GPU";
        return {LumbraRenderStatus::Failed};
    }
    // Held by the frame until it has completed, whatever happens to the caches meanwhile.
    api.retain(stockBuffer);
    api.retain(printBuffer);
    auto dropLuts = [&api, stockBuffer, printBuffer] {
        api.release(stockBuffer);
        api.release(printBuffer);
    };

    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    std::unique_ptr<GpuScratchPool>& pool = s.scratch[device];
    if (!pool)
        pool = std::make_unique<GpuScratchPool>();
    Scratch scratch = pool->acquire(pixels, [&](std::uint64_t need) {
        GpuScratchSet set;
        set.api = &api;
        for (GpuBuffer*& b : set.buf) {
            b = api.newPrivateBuffer(device, std::size_t(need) * 16);
            if (b == nullptr)
                break;
        }
        return set;
    });
    if (!scratch.set.complete()) {
        dropLuts();
        error =
            "out of GPU memory for intermediate buffers (" + std::to_string((pixels * 64) / 1048576) + " MB needed)";
        // The buffers that were made go with `scratch`; the pool never saw the set.
        return {LumbraRenderStatus::Failed};
    }
    GpuScratchPool& framePool = *pool;
    lock.unlock();

    GpuBuffer* prepared = api.newSharedBuffer(device, preparedBytes.data(), preparedBytes.size());
    if (prepared == nullptr) {
        framePool.release(std::move(scratch));
        dropLuts();
        error = "could not upload the frame constants to the GPU";
        return {LumbraRenderStatus::Failed};
    }

    GpuCommandBuffer* commandBuffer = api.newCommandBuffer(queue);
    if (commandBuffer == nullptr) {
        api.release(prepared);
        framePool.release(std::move(scratch));
        dropLuts();
        error = word + " command buffer allocation failed";
        return {LumbraRenderStatus::Failed};
    }
    api.setLabel(commandBuffer, "LumbraProPlusPipeline");
    encodeFrame(Frame{api, commandBuffer, pipelines, width, height, params, prepared}, src, dst, scratch.set.buf,
                stockBuffer, printBuffer);
    api.commit(commandBuffer);
    // Until every command that was submitted has finished, the scratch set, the frame constants and
    // the LUTs are still in use, even when one of them failed.
    std::string text;
    const bool completed = api.waitUntilCompleted(commandBuffer, text);
    if (completed && s.commandTimes)
        s.commandTimes(api.commandTimes(commandBuffer));
    api.discard(commandBuffer);
    api.release(prepared);
    framePool.release(std::move(scratch));
    dropLuts();
    if (!completed) {
        if (text.empty())
            text = "unknown error";
        std::fprintf(stderr, "[Lumbra PRO+] %s command buffer failed: %s\n", word.c_str(), text.c_str());
        error = word + " command buffer failed: " + text;
        return {LumbraRenderStatus::Failed};
    }
    return {LumbraRenderStatus::Done};
}

// Frames in flight would break this: their handlers still use a pool and the api.
void ReleaseGpuDriverState(GpuDriverState& s)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& [queue, pipelines] : s.pipelines)
        releasePipelines(s.api, pipelines);
    s.pipelines.clear();
    for (auto& [key, buffer] : s.lutBuffers)
        s.api.release(buffer);
    s.lutBuffers.clear();
    // Destroying the pools releases their idle sets through the sets' own destructors, so the api
    // must still be alive here.
    s.scratch.clear();
}

std::vector<std::uint64_t> GpuIdleScratch(GpuDriverState& s, GpuDevice* device)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.scratch.find(device);
    // A device that has not rendered yet has no pool and gives an empty list, without creating
    // one.
    return it == s.scratch.end() ? std::vector<std::uint64_t>() : it->second->idleKeys();
}

}  // namespace lumbra::gpu
