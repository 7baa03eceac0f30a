// The render action: checks the formats, fills the record, fetches the LUTs the record asks for,
// and runs the frame on the host's OpenCL queue when the host renders with OpenCL, else through the
// CPU pipeline into the render window.
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "gpu/OpenCLKernel.h"
#include "lut/CubeLutCache.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/RecordFields.h"
#include "plugin/BundlePaths.h"
#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

namespace {

constexpr const char* kMessagePrefix = "Lumbra PRO+: ";
constexpr size_t kPixelBytes = 4 * sizeof(float);

bool isFloatRGBA(OFX::BitDepthEnum depth, OFX::PixelComponentEnum components)
{
    return depth == OFX::eBitDepthFloat && components == OFX::ePixelComponentRGBA;
}

// Whether a thread that did not start was refused by a limit on threads rather than for want of
// memory: its stack (the default 8 MB) can still be mapped, and no address-space limit is set
// that a limit on processes does not explain better (memory freed while the failure unwound
// could otherwise make a full address space look like a thread limit).
bool threadLimitReached()
{
    rlimit processes{}, space{};
    const bool processLimit = ::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY;
    const bool spaceLimit = ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
    if (spaceLimit && !processLimit)
        return false;
    const size_t stack = size_t(8) << 20;
    void* p = ::mmap(nullptr, stack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    ::munmap(p, stack);
    return true;
}

}  // namespace

// The system answers both a full address space and a thread limit with EAGAIN; the first is a
// memory failure as any other, the second is named so that the user looks at the right limit.
void LumbraProPlugin::failThreadStart(const std::system_error& e)
{
    if (e.code() == std::errc::resource_unavailable_try_again) {
        if (!threadLimitReached())
            throw std::bad_alloc();
        failRender("cannot start a thread: the process limit is reached");
    }
    failRender(std::string("cannot start a thread: ") + e.code().message());
}

void LumbraProPlugin::failRender(const std::string& message)
{
    try {
        setPersistentMessage(OFX::Message::eMessageError, "", kMessagePrefix + message);
        renderErrorShown.store(true);
    } catch (...) {
        // A host that cannot show the message still gets the failure status below.
    }
    throw OFX::Exception::Suite(kOfxStatFailed);
}

void LumbraProPlugin::renderOnGpu(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst, int width,
                                  int height, const LumbraParams& p,
                                  const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                  const std::shared_ptr<const lut::CubeLut3D>& printLut)
{
    if (args.isEnabledMetalRender || args.isEnabledCudaRender)
        failRender("GPU render failed: the host enabled Metal or CUDA rendering; this effect renders with OpenCL");
    if (args.pOpenCLCmdQ == nullptr)
        failRender("GPU render failed: the host enabled OpenCL rendering without a command queue");
    // A host need not say the row bytes of a device image (0 here): its rows are then packed.
    const long long rowBytes = static_cast<long long>(width) * static_cast<long long>(kPixelBytes);
    auto packed = [&](const OFX::Image& img) { return img.getRowBytes() == 0 || img.getRowBytes() == rowBytes; };
    if (!packed(src) || !packed(dst))
        failRender("unexpected GPU image row padding");
    // The whole frame, from the host's buffers into the host's buffer, on the host's queue.
    std::string error;
    if (!gpu::RunLumbraOpenCLKernel(args.pOpenCLCmdQ, width, height, p, stockLut, printLut, src.getPixelData(),
                                    dst.getPixelData(), error))
        failRender("GPU render failed: " + error);
    clearRenderError();
}

// The project's format, not the images' bounds, is the picture: the grain lattice sits at the
// pixels' own coordinates and the sizes that follow the resolution take the format's width, so a
// frame with overscan or a region of it renders the same pixels where they overlap. A host that
// does not say what its project is leaves the frame's own width in charge.
void LumbraProPlugin::placeInProject(LumbraParams& p, const OfxRectI& bounds)
{
    p.originX = bounds.x1;
    p.originY = bounds.y1;
    double formatWidth = 0.0;
    try {
        formatWidth = getProjectSize().x / getProjectPixelAspectRatio();
    } catch (...) {
        // Not every implementation of this API answers for a host that lacks the property.
    }
    p.formatWidth = (std::isfinite(formatWidth) && formatWidth > 0.0) ? static_cast<float>(formatWidth) : 0.0f;
}

void LumbraProPlugin::clearRenderError()
{
    if (renderErrorShown.exchange(false)) {
        try {
            clearPersistentMessage();
        } catch (...) {
            // The frame is good; a host that cannot clear the message keeps showing the old one.
        }
    }
}

void LumbraProPlugin::render(const OFX::RenderArguments& args)
{
    if (!isFloatRGBA(dstClip->getPixelDepth(), dstClip->getPixelComponents()))
        OFX::throwSuiteStatusException(kOfxStatErrUnsupported);

    // Owned here so that every exit, by return or by exception, gives both back to the host.
    std::unique_ptr<OFX::Image> dst(dstClip->fetchImage(args.time));
    std::unique_ptr<OFX::Image> src(srcClip->fetchImage(args.time));
    if (!dst || !src)
        OFX::throwSuiteStatusException(kOfxStatFailed);
    if (src->getPixelDepth() != dst->getPixelDepth() || src->getPixelComponents() != dst->getPixelComponents())
        OFX::throwSuiteStatusException(kOfxStatErrValue);
    // The copies below move 16 bytes a pixel: an image of another layout than its clip announced
    // would be overrun, so the image itself must be float RGBA too.
    if (!isFloatRGBA(dst->getPixelDepth(), dst->getPixelComponents()))
        OFX::throwSuiteStatusException(kOfxStatErrUnsupported);

    LumbraParams p{};
    fillRecord(p, args.time);
    // Spatial sizes are set in square pixels of the full render; the pipeline treats anything but
    // a positive finite value as 1.
    p.pixelAspect = static_cast<float>(src->getPixelAspectRatio());
    p.renderScale = static_cast<float>(args.renderScale.x);

    std::shared_ptr<const lut::CubeLut3D> stockLut;
    if (p.enableFilmStock != 0 && p.filmStockStrength > 0.0f) {
        std::string error;
        stockLut = lut::CubeLutCache::getFilmStockLut(p.filmStockLutIndex, bundleLutFolder, error);
        if (!stockLut)
            failRender("Film Stock LUT unavailable: " + error);
        p.stockLut = pipeline::lutBlockOf(*stockLut);
    }
    std::shared_ptr<const lut::CubeLut3D> printLut;
    if (p.enablePrintOdt != 0 && p.printStrength > 0.0f) {
        std::string error;
        printLut = lut::CubeLutCache::getPrintOdtLut(p.printLutIndex, bundleLutFolder, error);
        if (!printLut)
            failRender("Film Print LUT unavailable: " + error);
        p.printLut = pipeline::lutBlockOf(*printLut);
    }

    const OfxRectI b = dst->getBounds();
    const OfxRectI sb = src->getBounds();
    if (sb.x1 != b.x1 || sb.y1 != b.y1 || sb.x2 != b.x2 || sb.y2 != b.y2)
        failRender("source and output image bounds differ; this host configuration is not supported");
    // In 64 bits: bounds near the ends of the int range (a host's "infinite" flags) must not wrap
    // into a small or negative size.
    const long long wide = static_cast<long long>(b.x2) - b.x1;
    const long long high = static_cast<long long>(b.y2) - b.y1;
    if (wide <= 0 || high <= 0)
        return;
    const bool fits =
        wide <= INT_MAX && high <= INT_MAX &&
        static_cast<unsigned long long>(wide) * static_cast<unsigned long long>(high) <= SIZE_MAX / kPixelBytes;
    if (!fits)
        throw std::bad_alloc();  // no such frame fits in memory
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(high);
    placeInProject(p, b);

    // With a GPU render enabled the image data are device buffers, not memory the CPU path may
    // read: such a render goes to the GPU driver or is refused, never to the CPU path.
    if (args.isEnabledOpenCLRender || args.isEnabledMetalRender || args.isEnabledCudaRender) {
        renderOnGpu(args, *src, *dst, width, height, p, stockLut, printLut);
        return;
    }

    // The pipeline reads and writes the host's images in place, through their own row bytes; it
    // refuses images it cannot address and rows shorter than the bounds, which would overlap.
    pipeline::LumbraCpuImages images;
    images.src = static_cast<const float*>(src->getPixelAddress(b.x1, b.y1));
    images.dst = static_cast<float*>(dst->getPixelAddress(b.x1, b.y1));
    images.srcRowBytes = src->getRowBytes();
    images.dstRowBytes = dst->getRowBytes();
    // The window in frame pixels, clipped to the bounds.
    auto frameX = [&](int x) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(x) - b.x1, 0, wide));
    };
    auto frameY = [&](int y) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(y) - b.y1, 0, high));
    };
    images.windowX0 = frameX(args.renderWindow.x1);
    images.windowX1 = frameX(args.renderWindow.x2);
    images.windowY0 = frameY(args.renderWindow.y1);
    images.windowY1 = frameY(args.renderWindow.y2);

    // Asked every frame: the host may give the effect fewer processors while it renders more at once.
    pipeline::SetLumbraCpuThreadCount(OFX::MultiThread::getNumCPUs());
    pipeline::LumbraRenderResult result;
    try {
        result =
            pipeline::RunLumbraCpuPipelineOnImages(width, height, p, stockLut, printLut, images, &abortCallback, this);
    } catch (const pipeline::ExecThreadStartError& e) {
        failThreadStart(e);
    }
    // An aborted frame has written nothing, and that is not an error; images of no float RGBA layout
    // of these bounds are the host's to fix.
    if (result == pipeline::LumbraRenderStatus::Aborted)
        return;
    if (result == pipeline::LumbraRenderStatus::InvalidArguments)
        OFX::throwSuiteStatusException(kOfxStatErrValue);

    clearRenderError();
}

}  // namespace lumbra::plugin
