#include "pipeline/CpuPipeline.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/Exec.h"
#include "pipeline/ScratchPool.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/DetailBlurH.h"
#include "pipeline/passes/DetailBlurV.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/GrainBlurH.h"
#include "pipeline/passes/GrainComposite.h"
#include "pipeline/passes/GrainGenerate.h"
#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/PreHalation.h"

namespace lumbra::pipeline {

namespace {

constexpr std::ptrdiff_t kPixelBytes = 4 * sizeof(float);

// The four scratch images of a frame, kept between frames in g_ScratchPool. They are not cleared,
// neither when made nor when reused: every pass writes all it or a later pass reads before reading
// it. Fresh blocks this large come from the system as untouched pages, so the first frame of a size
// pays for their clearing where each pass first writes, spread over the workers.
struct ScratchSet {
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float, Free> a, b, c, d;

    static std::unique_ptr<float, Free> image(std::size_t floats)
    {
        std::unique_ptr<float, Free> p(static_cast<float*>(std::malloc(floats * sizeof(float))));
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    explicit ScratchSet(std::size_t floats) : a(image(floats)), b(image(floats)), c(image(floats)), d(image(floats)) { }
};

// Keyed by the floats of one image: a set made for a larger frame serves a smaller one.
ScratchPool<ScratchSet> g_ScratchPool;

// Runs one pass over every row unless an earlier pass was aborted; a pass that is stopped by the
// abort callback marks the frame aborted, and every later pass is skipped.
template <class Setup, class Row>
void runPass(const Exec& exec, const CpuFrame& frame, bool& aborted, const char* name,
             Setup (*prepare)(const CpuFrame&), Row row)
{
    if (aborted)
        return;
    const LumbraCpuPassTimer timer = g_LumbraCpuPassTimer.load(std::memory_order_relaxed);
    const auto start = timer != nullptr ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    const Setup setup = prepare(frame);
    if (!exec.rows([&](int y) { row(frame, setup, y); }))
        aborted = true;
    else if (timer != nullptr)
        timer(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The same for a pass whose unit of work is a column strip (setup.stripCount of them).
template <class Setup, class Strip>
void runStripPass(const Exec& exec, const CpuFrame& frame, bool& aborted, const char* name,
                  Setup (*prepare)(const CpuFrame&), Strip strip)
{
    if (aborted)
        return;
    const LumbraCpuPassTimer timer = g_LumbraCpuPassTimer.load(std::memory_order_relaxed);
    const auto start = timer != nullptr ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    const Setup setup = prepare(frame);
    if (!exec.items(setup.stripCount, [&](int i) { strip(frame, setup, i); }))
        aborted = true;
    else if (timer != nullptr)
        timer(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

bool RunLumbraCpuPipeline(int width, int height, const LumbraParams& params,
                          const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                          const std::shared_ptr<const lut::CubeLut3D>& printLut, const float* src, float* dst,
                          bool (*abortCallback)(void*), void* abortContext)
{
    if (width < 1 || height < 1)
        return false;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * kPixelBytes;
    const LumbraCpuImages images{src, rowBytes, dst, rowBytes, 0, 0, width, height};
    return RunLumbraCpuPipelineOnImages(width, height, params, stockLut, printLut, images, abortCallback, abortContext);
}

bool RunLumbraCpuPipelineOnImages(int width, int height, const LumbraParams& params,
                                  const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                  const std::shared_ptr<const lut::CubeLut3D>& printLut, const LumbraCpuImages& images,
                                  bool (*abortCallback)(void*), void* abortContext)
{
    if (width < 1 || height < 1 || images.src == nullptr || images.dst == nullptr)
        return false;
    const std::ptrdiff_t minRowBytes = std::ptrdiff_t(width) * kPixelBytes;
    if (std::abs(images.srcRowBytes) < minRowBytes || std::abs(images.dstRowBytes) < minRowBytes)
        return false;
    const int x0 = std::max(images.windowX0, 0), x1 = std::min(images.windowX1, width);
    const int y0 = std::max(images.windowY0, 0), y1 = std::min(images.windowY1, height);
    if (x0 >= x1 || y0 >= y1)
        return true;

    CpuFrame frame(params);
    frame.width = width;
    frame.height = height;
    frame.src = images.src;
    frame.dst = images.dst;
    frame.srcRowBytes = images.srcRowBytes;
    frame.dstRowBytes = images.dstRowBytes;
    frame.windowX0 = x0;
    frame.windowX1 = x1;
    frame.windowY0 = y0;
    frame.windowY1 = y1;

    const std::size_t floats = std::size_t(width) * std::size_t(height) * 4;
    if (params.bypass != 0) {
        const Exec copy{width, height, nullptr, nullptr};
        copy.rows([&](int y) {
            if (y >= y0 && y < y1)
                std::memcpy(frame.dstRow(y) + 4 * x0, frame.srcRow(y) + 4 * x0, std::size_t(x1 - x0) * kPixelBytes);
        });
        return true;
    }

    if (floats > std::vector<float>().max_size())
        throw std::length_error("frame too large");
    ScratchPool<ScratchSet>::Lease scratch(g_ScratchPool, floats, [](std::size_t n) { return ScratchSet(n); });

    frame.a = scratch.set().a.get();
    frame.b = scratch.set().b.get();
    frame.c = scratch.set().c.get();
    frame.d = scratch.set().d.get();
    frame.nodeStyle = params.halationStyle == 0;
    if (params.enableFilmStock != 0 && params.filmStockStrength > 0.0f && params.stockLut.size >= 2)
        frame.stockLut = stockLut.get();
    if (params.enablePrintOdt != 0 && params.printStrength > 0.0f && params.printLut.size >= 2)
        frame.printLut = printLut.get();
    frame.halationActive = halation_active(&params);
    frame.detailActive = stock_detail_active(&params);
    frame.grainRunning = grain_running(&params);
    frame.grain = grain_geometry(&params, width);

    const Exec exec{width, height, abortCallback, abortContext};
    bool aborted = false;

    runPass(exec, frame, aborted, "PreHalation", preparePreHalation, runPreHalationRow);
    if (frame.halationActive) {
        runPass(exec, frame, aborted, "HalationBlurH", prepareHalationBlurH, runHalationBlurHRow);
        runStripPass(exec, frame, aborted, "HalationBlurV", prepareHalationBlurV, runHalationBlurVStrip);
    }
    runPass(exec, frame, aborted, "FilmStock", prepareFilmStock, runFilmStockRow);
    if (frame.detailActive) {
        runPass(exec, frame, aborted, "DetailBlurH", prepareDetailBlurH, runDetailBlurHRow);
        runStripPass(exec, frame, aborted, "DetailBlurV", prepareDetailBlurV, runDetailBlurVStrip);
    }
    // The grain geometry (frame.grain) was derived above with the frame's flags, for every frame;
    // where the grain is laid on is decided only once it is known to run.
    if (frame.grainRunning) {
        runPass(exec, frame, aborted, "GrainGenerate", prepareGrainGenerate, runGrainGenerateRow);
        runPass(exec, frame, aborted, "GrainBlurH", prepareGrainBlurH, runGrainBlurHRow);
        frame.negativeGrain = params.grainPosition == 0;
    }
    frame.finalGrain = frame.grainRunning && !frame.negativeGrain;
    runPass(exec, frame, aborted, "ColorPrint", prepareColorPrint, runColorPrintRow);
    // The only pass that writes the host's output runs to its end once started, so that an aborted
    // frame leaves the output as it was: the abort is asked for once, before it.
    if (!aborted && abortCallback != nullptr && abortCallback(abortContext))
        aborted = true;
    const Exec toTheEnd{width, height, nullptr, nullptr};
    runPass(toTheEnd, frame, aborted, "GrainComposite", prepareGrainComposite, runGrainCompositeRow);

    return !aborted;
}

void SetLumbraCpuThreadCount(unsigned count) { SetExecHostProcessorCount(count); }

void ReleaseLumbraCpuResources()
{
    ReleaseExecWorkers();
    g_ScratchPool.clear();
}

std::vector<std::size_t> LumbraCpuIdleScratchSizes() { return g_ScratchPool.idleKeys(); }

}  // namespace lumbra::pipeline
