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
#include "pipeline/PassPlan.h"
#include "pipeline/ScratchImages.h"
#include "pipeline/ScratchPlan.h"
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

// The scratch images of a frame, kept between frames in g_ScratchPool: up to four, each made the
// first time a frame served by the set needs it, so a set holds as many as the most demanding frame
// it served. They are not cleared, neither when made nor when reused: every pass writes all it or
// a later pass reads before reading it. Fresh blocks this large come from the system as untouched
// pages, so the first frame of a size pays for their clearing where each pass first writes, spread
// over the workers.
struct ScratchSet {
    static constexpr int kMaxImages = 4;
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    std::size_t floats = 0;
    std::unique_ptr<float, Free> images[kMaxImages];

    // n floats an image, the first `count` of them made now (throws std::bad_alloc, nothing kept).
    ScratchSet(std::size_t n, int count) : floats(n) { reserve(count); }

    int count() const
    {
        int n = 0;
        while (n < kMaxImages && images[n] != nullptr)
            ++n;
        return n;
    }
    // Makes the images missing among the first `n`, of the set's own size; throws std::bad_alloc
    // with those made so far kept.
    void reserve(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (images[i] != nullptr)
                continue;
            images[i].reset(static_cast<float*>(std::malloc(floats * sizeof(float))));
            if (images[i] == nullptr)
                throw std::bad_alloc();
        }
    }
    float* image(int i) const { return images[i].get(); }
};

// Keyed by the floats of one image: a set made for a larger frame serves a smaller one.
ScratchPool<ScratchSet> g_ScratchPool;

// Points the frame's roles at the images the plan gives them for the unit that starts at entry i
// (null for a role the unit has no image for); with every role on an image of its own (the test
// seam) the roles keep images 0 to 3 throughout.
void bindScratch(CpuFrame& frame, const ScratchSet& set, const ScratchPlan& plan, bool ownImages, int i)
{
    float** roles[kScratchRoles] = {&frame.a, &frame.b, &frame.c, &frame.d};
    for (int r = 0; r < kScratchRoles; ++r) {
        const int image = ownImages ? r : plan.image[i][r];
        *roles[r] = image < 0 ? nullptr : set.image(image);
    }
}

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

// The CPU unit of each entry of the plan, in the plan's order: a row or a strip pass, and the
// group its role binding holds for.
using PassRunner = void (*)(const Exec&, const CpuFrame&, bool& aborted, const char* name);

template <class Setup, Setup (*Prepare)(const CpuFrame&), void (*Row)(const CpuFrame&, const Setup&, int)>
void rowPass(const Exec& exec, const CpuFrame& frame, bool& aborted, const char* name)
{
    runPass(exec, frame, aborted, name, Prepare, Row);
}

template <class Setup, Setup (*Prepare)(const CpuFrame&), void (*Strip)(const CpuFrame&, const Setup&, int)>
void stripPass(const Exec& exec, const CpuFrame& frame, bool& aborted, const char* name)
{
    runStripPass(exec, frame, aborted, name, Prepare, Strip);
}

// run is null for an entry that joins the unit of the entry before it (cpuJoinsPrevious), which
// does its work. label names the unit to the pass timer: the plan's names of the entries it runs.
struct CpuPass {
    const char* name;
    PassRunner run;
    const char* label = name;
};

constexpr CpuPass kCpuPasses[kPassPlanLength] = {
    {"PreHalation", rowPass<PreHalationSetup, preparePreHalation, runPreHalationRow>},
    {"HalationBlurH", rowPass<HalationBlurHSetup, prepareHalationBlurH, runHalationBlurHRow>},
    {"HalationBlurV", stripPass<HalationBlurVSetup, prepareHalationBlurV, runHalationBlurVStrip>},
    {"FilmStock", rowPass<FilmStockSetup, prepareFilmStock, runFilmStockRow>},
    {"DetailBlurH", rowPass<DetailBlurHSetup, prepareDetailBlurH, runDetailBlurHRow>},
    {"DetailBlurV", stripPass<DetailBlurVSetup, prepareDetailBlurV, runDetailBlurVStrip>},
    {"GrainGenerate", rowPass<GrainGenerateSetup, prepareGrainGenerate, runGrainGenerateRow>},
    {"GrainBlurH", rowPass<GrainBlurHSetup, prepareGrainBlurH, runGrainBlurHRow>},
    {"ColorPrint", rowPass<ColorPrintOutputSetup, prepareColorPrintOutput, runColorPrintOutputRow>,
     "ColorPrint + GrainComposite"},
    {"GrainComposite", nullptr},
};

constexpr bool sameName(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr bool unitsFollowThePlan()
{
    for (int i = 0; i < kPassPlanLength; ++i)
        if (!sameName(kCpuPasses[i].name, kPassPlan[i].name) ||
            (kCpuPasses[i].run == nullptr) != kPassPlan[i].cpuJoinsPrevious)
            return false;
    return true;
}
static_assert(unitsFollowThePlan(),
              "every entry of the pass plan needs its CPU unit, in the plan's order, or joins the one before");

// Whether the CPU unit that starts at plan entry i writes the host's output.
bool writesDst(int i)
{
    for (int j = i; j < kPassPlanLength && (j == i || kPassPlan[j].cpuJoinsPrevious); ++j)
        for (PassRole role : kPassPlan[j].roles)
            if (role == PassRole::Dst)
                return true;
    return false;
}

}  // namespace

LumbraRenderResult RunLumbraCpuPipeline(int width, int height, const LumbraParams& params,
                                        const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                        const std::shared_ptr<const lut::CubeLut3D>& printLut, const float* src,
                                        float* dst, bool (*abortCallback)(void*), void* abortContext)
{
    if (width < 1 || height < 1)
        return {LumbraRenderStatus::InvalidArguments};
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * kPixelBytes;
    const LumbraCpuImages images{src, rowBytes, dst, rowBytes, 0, 0, width, height};
    return RunLumbraCpuPipelineOnImages(width, height, params, stockLut, printLut, images, abortCallback, abortContext);
}

LumbraRenderResult RunLumbraCpuPipelineOnImages(int width, int height, const LumbraParams& params,
                                                const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                                const std::shared_ptr<const lut::CubeLut3D>& printLut,
                                                const LumbraCpuImages& images, bool (*abortCallback)(void*),
                                                void* abortContext)
{
    if (width < 1 || height < 1 || images.src == nullptr || images.dst == nullptr)
        return {LumbraRenderStatus::InvalidArguments};
    const std::ptrdiff_t minRowBytes = std::ptrdiff_t(width) * kPixelBytes;
    if (std::abs(images.srcRowBytes) < minRowBytes || std::abs(images.dstRowBytes) < minRowBytes)
        return {LumbraRenderStatus::InvalidArguments};
    const int x0 = std::max(images.windowX0, 0), x1 = std::min(images.windowX1, width);
    const int y0 = std::max(images.windowY0, 0), y1 = std::min(images.windowY1, height);
    if (x0 >= x1 || y0 >= y1)
        return {LumbraRenderStatus::Done};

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
        // A frame rendered over its source already holds the source.
        if (images.src == images.dst && images.srcRowBytes == images.dstRowBytes)
            return {LumbraRenderStatus::Done};
        const Exec copy{width, height, nullptr, nullptr};
        copy.rows([&](int y) {
            if (y >= y0 && y < y1)
                std::memcpy(frame.dstRow(y) + 4 * x0, frame.srcRow(y) + 4 * x0, std::size_t(x1 - x0) * kPixelBytes);
        });
        return {LumbraRenderStatus::Done};
    }

    if (floats > std::vector<float>().max_size())
        throw std::length_error("frame too large");
    if (params.enableFilmStock != 0 && params.filmStockStrength > 0.0f && params.stockLut.size >= 2)
        frame.stockLut = stockLut.get();
    if (params.enablePrintOdt != 0 && params.printStrength > 0.0f && params.printLut.size >= 2)
        frame.printLut = printLut.get();
    frame.maskChannels = 1;
    frame.halationActive = halation_active(&params);
    frame.detailActive = stock_detail_active(&params);
    frame.grainRunning = grain_running(&params);
    const PreparedFrame prepared = prepareFrame(params, width, height);
    frame.prepared = &prepared;

    // The roles' images, leased once the frame's stages are known.
    const bool ownImages = g_LumbraCpuScratchPerRole.load(std::memory_order_relaxed);
    const ScratchPlan& plan = scratchPlanFor({frame.halationActive, frame.detailActive, frame.grainRunning});
    // A new set is made with the images the frame needs, so that one which cannot be made leaves
    // the pool as it was; a set from the pool is completed here, and keeps what it has if that fails.
    const int imageCount = ownImages ? ScratchSet::kMaxImages : plan.images;
    ScratchPool<ScratchSet>::Lease scratch(g_ScratchPool, floats,
                                           [&](std::size_t n) { return ScratchSet(n, imageCount); });
    scratch.set().reserve(imageCount);
    const ScratchSet& set = scratch.set();

    const Exec exec{width, height, abortCallback, abortContext};
    bool aborted = false;

    // Where the grain is laid on, once it is known to run.
    frame.negativeGrain = frame.grainRunning && params.grainPosition == 0;
    frame.finalGrain = frame.grainRunning && !frame.negativeGrain;
    const Exec toTheEnd{width, height, nullptr, nullptr};
    for (int i = 0; i < kPassPlanLength; ++i) {
        if (!plan.unitStarts[i])
            continue;
        bindScratch(frame, set, plan, ownImages, i);
        if (!writesDst(i)) {
            kCpuPasses[i].run(exec, frame, aborted, kCpuPasses[i].label);
            continue;
        }
        // A pass that writes the host's output runs to its end once started, so that an aborted
        // frame leaves the output as it was: the abort is asked for once, before it.
        if (!aborted && abortCallback != nullptr && abortCallback(abortContext))
            aborted = true;
        kCpuPasses[i].run(toTheEnd, frame, aborted, kCpuPasses[i].label);
    }

    return {aborted ? LumbraRenderStatus::Aborted : LumbraRenderStatus::Done};
}

void SetLumbraCpuThreadCount(unsigned count) { SetExecHostProcessorCount(count); }

void ReleaseLumbraCpuResources()
{
    ReleaseExecWorkers();
    g_ScratchPool.clear();
}

std::vector<std::size_t> LumbraCpuIdleScratchSizes() { return g_ScratchPool.idleKeys(); }

std::vector<LumbraCpuScratchSetInfo> LumbraCpuIdleScratchSets()
{
    std::vector<LumbraCpuScratchSetInfo> sets;
    g_ScratchPool.visitIdle([&](std::size_t floats, const ScratchSet& set) {
        sets.push_back(LumbraCpuScratchSetInfo{floats, set.count()});
    });
    return sets;
}

}  // namespace lumbra::pipeline
