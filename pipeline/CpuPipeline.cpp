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

// What the passes read and write, by role (see CpuFrame.h), and which roles still hold something a
// later pass reads once each has run, every stage on:
//
//   pass             reads                   writes   live after
//   PreHalation      src                     a, b     a, b
//   HalationBlurH    b                       c        a, c
//   HalationBlurV    c                       b        a, b
//   FilmStock        a, b (glow)             c        c
//   DetailBlurH      c                       b, d     c, b, d
//   DetailBlurV      b, d                    c        c
//   GrainGenerate    -                       a        c, a
//   GrainBlurH       a                       d        c, d
//   ColorPrint       src, c, d               dst      -
//
// ColorPrint runs the last step (GrainComposite) on its print itself, a few pixels at a time, so the
// print and the picture before contrast (a and b of the GPU's plan) never reach an image. Halation
// off drops its two blurs, detail off its two, grain off both grain passes and d; none of the
// switches makes more roles live at once, so no frame needs more than three images. Role to image:
//
//   passes           roles          halation on   halation off
//   PreHalation      a, b           0, 1          0, 1
//   HalationBlurH/V  b, c           1, 2          -
//   FilmStock        a, b -> c      0, 1 -> 2     0, 0 -> 1   (b is not sampled: it names a)
//   DetailBlurH/V    c; b, d        2; 0, 1       1; 0, 2
//   GrainGenerate/H  a -> d         0 -> 1        0 -> 2
//   ColorPrint       c, d           2, 1          1, 2
//
// With halation off image 2 serves only detail and grain, so a frame with none of the three takes
// two images, every other frame three. A role no pass of the frame uses names no image.
struct ScratchPlan {
    int images = 0;
    int stock = 0;   // FilmStock's negative, from then on also ColorPrint's print
    int narrow = 0;  // DetailBlurH b, the raw grain, ColorPrint's picture before contrast
    int wide = -1;   // DetailBlurH d, the blurred grain; -1 when neither runs
};

ScratchPlan planScratch(const CpuFrame& frame)
{
    ScratchPlan plan;
    const bool halation = frame.halationActive;
    const bool wideUsed = frame.detailActive || frame.grainRunning;
    plan.stock = halation ? 2 : 1;
    plan.narrow = 0;
    plan.wide = !wideUsed ? -1 : (halation ? 1 : 2);
    plan.images = halation || wideUsed ? kLumbraCpuScratchImages : 2;
    return plan;
}

float* scratchImage(const ScratchSet& set, int i) { return i < 0 ? nullptr : set.image(i); }

// The passes a role binding holds for.
enum class PassGroup { PreHalation, HalationBlur, FilmStock, Detail, Grain, Print };

// Points the frame's roles at the images the plan gives them for a group of passes; with every
// role on an image of its own (the test seam) the roles keep images 0 to 3 throughout.
void bindScratch(CpuFrame& frame, const ScratchSet& set, const ScratchPlan& plan, bool ownImages, PassGroup group)
{
    if (ownImages) {
        frame.a = set.image(0), frame.b = set.image(1), frame.c = set.image(2), frame.d = set.image(3);
        return;
    }
    float* const stock = scratchImage(set, plan.stock);
    float* const narrow = scratchImage(set, plan.narrow);
    float* const wide = scratchImage(set, plan.wide);
    switch (group) {
    case PassGroup::PreHalation:
        frame.a = set.image(0), frame.b = set.image(1), frame.c = nullptr, frame.d = nullptr;
        break;
    case PassGroup::HalationBlur:
        frame.a = set.image(0), frame.b = set.image(1), frame.c = set.image(2), frame.d = nullptr;
        break;
    case PassGroup::FilmStock:
        frame.a = set.image(0), frame.b = frame.halationActive ? set.image(1) : set.image(0), frame.c = stock;
        frame.d = nullptr;
        break;
    case PassGroup::Detail: frame.a = nullptr, frame.b = narrow, frame.c = stock, frame.d = wide; break;
    case PassGroup::Grain: frame.a = narrow, frame.b = nullptr, frame.c = stock, frame.d = wide; break;
    case PassGroup::Print: frame.a = stock, frame.b = narrow, frame.c = stock, frame.d = wide; break;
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

// run is null for an entry whose work the unit of an earlier entry does (`covers` entries from its
// own on), reading what that one hands it without an image between them. label names the unit to
// the pass timer: the plan's names of the entries it covers.
struct CpuPass {
    const char* name;
    PassRunner run;
    PassGroup group;
    int covers = 1;
    const char* label = name;
};

constexpr CpuPass kCpuPasses[kPassPlanLength] = {
    {"PreHalation", rowPass<PreHalationSetup, preparePreHalation, runPreHalationRow>, PassGroup::PreHalation},
    {"HalationBlurH", rowPass<HalationBlurHSetup, prepareHalationBlurH, runHalationBlurHRow>, PassGroup::HalationBlur},
    {"HalationBlurV", stripPass<HalationBlurVSetup, prepareHalationBlurV, runHalationBlurVStrip>,
     PassGroup::HalationBlur},
    {"FilmStock", rowPass<FilmStockSetup, prepareFilmStock, runFilmStockRow>, PassGroup::FilmStock},
    {"DetailBlurH", rowPass<DetailBlurHSetup, prepareDetailBlurH, runDetailBlurHRow>, PassGroup::Detail},
    {"DetailBlurV", stripPass<DetailBlurVSetup, prepareDetailBlurV, runDetailBlurVStrip>, PassGroup::Detail},
    {"GrainGenerate", rowPass<GrainGenerateSetup, prepareGrainGenerate, runGrainGenerateRow>, PassGroup::Grain},
    {"GrainBlurH", rowPass<GrainBlurHSetup, prepareGrainBlurH, runGrainBlurHRow>, PassGroup::Grain},
    {"ColorPrint", rowPass<ColorPrintOutputSetup, prepareColorPrintOutput, runColorPrintOutputRow>, PassGroup::Print, 2,
     "ColorPrint + GrainComposite"},
    {"GrainComposite", nullptr, PassGroup::Print, 0},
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
        if (!sameName(kCpuPasses[i].name, kPassPlan[i].name))
            return false;
    return true;
}
static_assert(unitsFollowThePlan(), "every entry of the pass plan needs its CPU unit, in the plan's order");

// Whether the CPU unit of plan entry i writes the host's output.
bool writesDst(int i)
{
    for (int j = i; j < i + kCpuPasses[i].covers; ++j)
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
    const ScratchPlan plan = planScratch(frame);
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
        const PassPlanRow& row = kPassPlan[i];
        if (!passRuns(row.when, params) || kCpuPasses[i].run == nullptr)
            continue;
        bindScratch(frame, set, plan, ownImages, kCpuPasses[i].group);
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
