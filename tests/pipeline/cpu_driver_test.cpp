/*
 * Renders small synthetic frames through RunLumbraCpuPipeline and RunLumbraCpuPipelineOnImages and
 * checks status, pixels, abort polls and kept scratch sets, often bit for bit. Parameter records
 * are built in layers: neutral, then the linear-light stages, then every stage. Process-wide
 * globals steer the runs: the exec hooks set thread count, strip size and a failing thread start,
 * and two more force a lane path and an own scratch image per role. Idle scratch sets outlive a
 * frame, so tests that count them release them first. Output buffers are mostly prefilled with a
 * sentinel that gives away unwritten or wrongly written floats.
 */
#include "pipeline/CpuPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/Exec.h"
#include "pipeline/ScratchImages.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/LaneSimd.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// There is no SetUp, so a test begins with whatever the previous one left behind. TearDown makes
// no call to ReleaseLumbraCpuResources and does not touch the lane and scratch-role globals; a
// test that depends on those has to set and restore them itself.
class CpuDriverTest : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed ASSERT as well, so a test may set the hooks and return
    // early without handing its thread count or forced failure to the next one.
    void TearDown() override
    {
        g_ExecTestHooks.hardwareConcurrency = -1;
        g_ExecTestHooks.cacheBytes = -1;
        g_ExecTestHooks.failThreadStart = -1;
        ReleaseExecWorkers();  // so that the next test's workers start afresh
    }
};

// Stages that a later piece builds stay off; the linear-light stages are neutral.
LumbraParams neutralParams()
{
    LumbraParams p = lbtest::neutralRecord();
    p.wbIndTolerance = 2.0f;
    p.wbIndNeutralGate = 12.0f;
    return p;
}

// A frame with a bit of everything: a ramp, colour, negatives, values above 1, varying alpha.
std::vector<float> testFrame(int w, int h)
{
    // The conversion comes first so that the whole product is computed in size_t rather than in
    // int.
    std::vector<float> f(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &f[4 * (std::size_t(y) * w + x)];
            // A single column or row would divide by zero, so it takes the middle value 0.5. On a
            // frame 9 wide, t steps by 1/8 and red goes from -0.05 to 1.25.
            const float t = w > 1 ? float(x) / float(w - 1) : 0.5f;
            const float s = h > 1 ? float(y) / float(h - 1) : 0.5f;
            px[0] = -0.05f + 1.3f * t;
            px[1] = 0.2f + 0.6f * s;
            px[2] = 0.45f + 0.1f * t * s;
            // Alpha climbs from 0.25 on the first row to 1 on the last, so an alpha taken from
            // another row or replaced by a constant does not go unnoticed.
            px[3] = 0.25f + 0.75f * s;
        }
    return f;
}

// Compares bytes, not values: two NaNs with the same bits count as equal, which == would deny, and
// -0.0f differs from +0.0f, which == would accept.
bool bitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Passes null for both LUTs; tests whose record sets a LUT size call the pipeline directly with
// bentLut. Only the data pointer of dst goes on, so the caller must have sized it to 4 * w * h
// floats beforehand.
LumbraRenderResult render(int w, int h, const LumbraParams& p, const std::vector<float>& src, std::vector<float>& dst,
                          bool (*abortCb)(void*) = nullptr, void* ctx = nullptr)
{
    return RunLumbraCpuPipeline(w, h, p, nullptr, nullptr, src.data(), dst.data(), abortCb, ctx);
}

TEST_F(CpuDriverTest, UnusableArgumentsAreReportedAsSuchAndLeaveDstUntouched)
{
    const LumbraParams p = neutralParams();
    std::vector<float> src = testFrame(4, 4);
    struct Case {
        int w, h;
        bool nullSrc, nullDst;
    };
    // One argument is bad at a time, so each check has to work without help from another.
    for (Case c : {Case{0, 4, false, false}, Case{4, 0, false, false}, Case{-1, 4, false, false},
                   Case{4, -3, false, false}, Case{4, 4, true, false}, Case{4, 4, false, true}}) {
        std::vector<float> dst(src.size(), 7.0f);
        const LumbraRenderResult result =
            RunLumbraCpuPipeline(c.w, c.h, p, nullptr, nullptr, c.nullSrc ? nullptr : src.data(),
                                 c.nullDst ? nullptr : dst.data(), nullptr, nullptr);
        EXPECT_EQ(result.status, LumbraRenderStatus::InvalidArguments) << c.w << "x" << c.h;
        EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f));
    }
}

TEST_F(CpuDriverTest, BypassIsABitExactCopyWhateverTheOtherFieldsSay)
{
    LumbraParams p = neutralParams();
    p.bypass = 1;
    // These three settings would all alter the picture if they were applied, so a bypass that
    // still ran part of the processing would fail the comparison.
    p.inputSpace = LB_IDT_SONY_SLOG3_SGAMUT3;
    p.exposureStops = 3.0f;
    p.masterMix = 0.5f;
    std::vector<float> src = testFrame(5, 3);
    // A copy keeps these bits, but arithmetic need not: -0.0f + 0.0f, for example, is +0.0f.
    src[0] = kNaN;
    src[1] = -kInf;
    src[2] = -0.0f;
    src[3] = kInf;
    std::vector<float> dst(src.size(), 7.0f);
    ASSERT_TRUE(render(5, 3, p, src, dst));
    EXPECT_TRUE(bitEqual(src, dst));

    // Over its own source (a host may hand one image as both): the frame stays as it was, with no
    // copy of a block onto itself, which the sanitizer build reports.
    std::vector<float> inPlace = src;
    ASSERT_TRUE(RunLumbraCpuPipeline(5, 3, p, nullptr, nullptr, inPlace.data(), inPlace.data(), nullptr, nullptr));
    EXPECT_TRUE(bitEqual(src, inPlace));
}

TEST_F(CpuDriverTest, ZeroFilledRecordGivesTheSourceWithItsAlpha)
{
    LumbraParams p;
    // Bypass is zero here too, so the source has to come back by way of the mix and not through
    // the bypass copy.
    std::memset(&p, 0, sizeof p);  // as the instance's zero-fill leaves it: mix 0
    std::vector<float> src = testFrame(6, 5);
    std::vector<float> dst(src.size(), 7.0f);
    ASSERT_TRUE(render(6, 5, p, src, dst));
    EXPECT_TRUE(bitEqual(src, dst));
}

TEST_F(CpuDriverTest, NeutralSettingsReturnTheSourceInEveryWorkingLinearMode)
{
    std::vector<float> src = testFrame(9, 4);
    for (int mode : {LB_LIN_LOGC3, LB_LIN_DWG, LB_LIN_NONE}) {
        LumbraParams p = neutralParams();
        p.workingLinearMode = mode;
        std::vector<float> dst(src.size(), 7.0f);
        ASSERT_TRUE(render(9, 4, p, src, dst));
        for (std::size_t i = 0; i < src.size(); ++i) {
            // Alpha has to match exactly in each mode, and so does colour where no curve is
            // applied. In the other two modes colour passes through a float decode and encode,
            // which may cost up to 2e-6 in rounding.
            if (i % 4 == 3 || mode == LB_LIN_NONE)
                ASSERT_EQ(dst[i], src[i]) << "mode " << mode << " float " << i;
            else  // decoded and re-encoded
                ASSERT_NEAR(dst[i], src[i], 2e-6f) << "mode " << mode << " float " << i;
        }
    }
}

// The linear-light stages with a position-dependent overlay (the WB zebra).
LumbraParams linearStagesParams()
{
    LumbraParams p = neutralParams();
    p.inputSpace = LB_IDT_PANASONIC_VLOG;
    p.workingLinearMode = LB_LIN_LOGC3;
    p.enableFilmMatrix = 1;
    p.filmMatrixStrength = 0.7f;
    p.exposureStops = 0.6f;
    p.wbKelvin = 4300.0f;
    p.wbTint = 0.2f;
    p.showWbIndicator = 1;
    // A mix below 1 leaves part of the source in the result, so the blend with the original is
    // exercised along with the stages.
    p.masterMix = 0.8f;
    return p;
}

// Every stage on, so that every pass runs and reads other rows where it blurs.
LumbraParams everyStageParams(int grainPosition)
{
    // Starts from the linear-light record, so its input space, zebra and partial mix stay on under
    // all the stages added here.
    LumbraParams p = linearStagesParams();
    p.enableHalation = 1;
    p.halationStyle = 1;
    p.halationMix = 0.8f;
    p.halationThreshold = 0.3f;
    p.halationExpLost = -2.0f;
    p.halationGreenLost = -1.0f;
    p.halationBlueLost = -2.0f;
    p.halationBlurType = 1;
    p.halationBlurAmt = 30.0f;
    p.halationRedShiftMode = 2;
    p.enableFilmStock = 1;
    p.filmStockStrength = 1.0f;
    p.highCurveStrength = 1.0f;
    p.filmCurveStrength = 1.0f;
    // Has to agree with the lattice that bentLut builds, as printLut.size does further down: the
    // record carries the size, while the lattice itself arrives as a separate argument.
    p.stockLut.size = 3;
    p.stockSharpen = 1.0f;
    p.stockMtf = 1.0f;
    p.enableFilmGrain = 1;
    p.grainPreset = 2;
    p.grainStrength = 0.6f;
    p.grainSize = 1.5f;
    p.grainSoftness = 0.5f;
    p.grainSaturation = 0.7f;
    p.grainRoughness = 0.4f;
    p.grainShadow = 1.0f;
    p.grainHighlight = 1.0f;
    // A fixed seed makes repeated renders draw the same grain, without which no two of them could
    // be compared bit for bit.
    p.grainSeedHash = 0x5eedu;
    // 0 places the grain in the negative and 1 on the final image, so callers pass both to cover
    // the two places where grain is applied.
    p.grainPosition = grainPosition;
    p.enableColors = 1;
    p.enableTechnicolor = 1;
    p.technicolorStrength = 0.5f;
    p.filmSaturation = 1.2f;
    p.useHsvCmyg = 1;
    p.cmygCyan = 1.2f;
    p.cmygMagenta = 0.9f;
    p.cmygYellow = 1.1f;
    p.cmygGreen = 1.0f;
    p.skinTone = 0.2f;
    p.filmDensity = 0.5f;
    p.enableSplitTone = 1;
    p.splitAmount = 0.5f;
    p.splitHueAngle = 200.0f;
    p.splitPivot = 0.5f;
    p.splitPivotWidth = 0.2f;
    p.showSkinIndicator = 1;
    p.skinIndTolerance = 10.0f;
    p.skinIndOpacity = 0.5f;
    p.enableContrast = 1;
    p.contrastAmount = 0.3f;
    p.contrastPivot = 0.4f;
    p.contrastToe = 0.6f;
    p.contrastShoulder = 0.4f;
    p.showContrastCurve = 1;
    p.showWaveform = 1;
    p.overlayPosX = 0.1f;
    p.overlayPosY = 0.2f;
    p.overlaySize = 0.5f;
    p.enablePrintOdt = 1;
    p.printStrength = 0.9f;
    p.printLut.size = 3;
    return p;
}

// A 3-point lattice that is not the identity, so sampling shows in the picture.
std::shared_ptr<const CubeLut3D> bentLut()
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->size = 3;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) {
                // Red runs fastest and blue slowest, and a node is four floats, so the 27 nodes
                // give 108 floats. The middle node (0.5, 0.5, 0.5) becomes 0.225 + 0.025 = 0.25 in
                // red, about 0.566 in green and 0.5 in blue.
                const float v[3] = {r / 2.0f, g / 2.0f, b / 2.0f};
                lut->data.insert(lut->data.end(),
                                 {v[0] * v[0] * 0.9f + 0.05f * v[2], std::sqrt(v[1]) * 0.8f, 0.2f + 0.6f * v[2], 1.0f});
            }
    return lut;
}

// Records that between them run every pass and skip each optional one.
struct DriverCase {
    // Points to a string literal, so a copied case stays valid after the vector it came from is
    // gone.
    const char* what;
    LumbraParams params;
};
std::vector<DriverCase> driverCases()
{
    // Changes style and blur type together, so that the case covers the other value of both;
    // everyStageParams sets each of them to 1.
    LumbraParams nodeStyle = everyStageParams(0);
    nodeStyle.halationStyle = 0;
    nodeStyle.halationBlurType = 0;
    // Sharpening or MTF alone is enough to start the detail passes, so both have to be zero to
    // leave them out.
    LumbraParams noBlurs = everyStageParams(1);
    noBlurs.enableHalation = 0;
    noBlurs.stockSharpen = 0.0f;
    noBlurs.stockMtf = 0.0f;
    return {
        {"linear-light stages", linearStagesParams()},
        {"every stage, grain in the negative", everyStageParams(0)},
        {"every stage, grain on the final image", everyStageParams(1)},
        {"node-style halation", nodeStyle},
        {"no halation, no detail", noBlurs},
    };
}

TEST_F(CpuDriverTest, OutputIsBitIdenticalWhateverTheThreadCount)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const std::vector<DriverCase> cases = driverCases();
    // 211 is prime, so the rows never divide evenly among several workers and some chunk always
    // comes out different.
    const int w = 37, h = 211;  // rows not a multiple of the chunk
    const std::vector<float> src = testFrame(w, h);
    for (const DriverCase& c : cases) {
        // The single-threaded picture is the reference that each other thread count has to
        // reproduce.
        g_ExecTestHooks.hardwareConcurrency = 1;
        std::vector<float> single(src.size(), 7.0f);
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), single.data(), nullptr, nullptr));
        // 0 is what std::thread::hardware_concurrency returns when the count is unknown, and 300
        // asks for more threads than the frame has rows.
        for (int threads : {0, 2, 5, 64, 300}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            std::vector<float> many(src.size(), 7.0f);
            ASSERT_TRUE(RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), many.data(), nullptr, nullptr));
            EXPECT_TRUE(bitEqual(single, many)) << c.what << ", " << threads << " threads";
        }
    }
}

// Scratch images are kept between frames and not cleared: what an earlier frame left in them, at
// the same size or a larger one, with other stages running, must never reach a later frame.
TEST_F(CpuDriverTest, AFrameAfterOtherFramesIsBitIdenticalToTheSameFrameRenderedFirst)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const std::vector<DriverCase> cases = driverCases();
    // Frames that fill every scratch image with non-finite, huge and negative values.
    auto poison = [](int w, int h) {
        std::vector<float> f(std::size_t(4) * w * h);
        const float values[] = {kNaN, kInf, -kInf, 3e38f, -5.0f, 1e-30f};
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = values[(i * 7 + i / 5) % 6];
        return f;
    };
    const int w = 37, h = 61;
    const std::vector<float> src = testFrame(w, h);
    g_ExecTestHooks.hardwareConcurrency = 5;
    for (const DriverCase& c : cases) {
        // Dropping the kept scratch sets makes the next render a true first frame, so it can serve
        // as the reference for the ones that follow used memory.
        ReleaseLumbraCpuResources();
        std::vector<float> first(src.size(), 7.0f);
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), first.data(), nullptr, nullptr));

        // A larger frame first (its set serves the smaller one), then one of the same size.
        for (const DriverCase& before : cases) {
            // Each record is preceded by a junk frame of every record, so data left by a stage
            // meets both frames that run this stage and frames that skip it.
            for (const auto& [pw, ph] : {std::pair{53, 90}, std::pair{w, h}}) {
                const std::vector<float> junk = poison(pw, ph);
                std::vector<float> junkOut(junk.size());
                // The junk picture is not looked at. This render matters for what it leaves behind
                // in the scratch images, and its success is all that is checked.
                ASSERT_TRUE(RunLumbraCpuPipeline(pw, ph, before.params, lut, lut, junk.data(), junkOut.data(), nullptr,
                                                 nullptr));
                std::vector<float> again(src.size(), 7.0f);
                ASSERT_TRUE(RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), again.data(), nullptr, nullptr));
                EXPECT_TRUE(bitEqual(first, again))
                    << c.what << " after a " << pw << "x" << ph << " frame of " << before.what;
            }
        }
    }
}

TEST_F(CpuDriverTest, ASequenceOfOneSizeMakesOneScratchSetAndSizeChangesKeepTwo)
{
    // Earlier tests may have left sets idle, and the exact lists expected below hold only when
    // starting from none.
    ReleaseLumbraCpuResources();
    const LumbraParams p = everyStageParams(0);
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    auto frame = [&](int w, int h) {
        const std::vector<float> src = testFrame(w, h);
        std::vector<float> dst(src.size());
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, lut, lut, src.data(), dst.data(), nullptr, nullptr));
    };
    // Sorted, so that the expectations do not depend on the order in which the idle sets are
    // reported.
    auto idle = [] {
        std::vector<std::size_t> sizes = LumbraCpuIdleScratchSizes();
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    };
    // Counted in floats, four to a pixel: 576, 2304 and 9216.
    const std::size_t small = 4 * 16 * 9, large = 4 * 32 * 18, huge = 4 * 64 * 36;
    // Had each of the four frames made a set of its own, the list would hold more than one entry.
    for (int i = 0; i < 4; ++i)
        frame(16, 9);
    EXPECT_EQ(idle(), std::vector<std::size_t>{small});
    frame(32, 18);
    frame(16, 9);  // takes the small set again
    EXPECT_EQ(idle(), (std::vector<std::size_t>{small, large}));
    // No more than two sets stay idle. When this frame hands back its 9216 floats, the 576 set is
    // dropped and 2304 remains.
    frame(64, 36);  // a third size: the smallest idle set goes
    EXPECT_EQ(idle(), (std::vector<std::size_t>{large, huge}));
    // Needs just 256 floats. The 2304 set holds them and goes back at its old size, so no 256
    // entry appears in the list.
    frame(8, 8);  // served by the smallest set that fits
    EXPECT_EQ(idle(), (std::vector<std::size_t>{large, huge}));
    ReleaseLumbraCpuResources();
    EXPECT_TRUE(idle().empty());
}

// The frame in a host's memory: `pad` floats after every row, rows stored bottom up or (topDown)
// top down; everything not a pixel of the frame holds the sentinel.
struct HostImage {
    // The stride is counted in floats, not bytes: a width of 29 with a pad of 12 gives 4 * 29 + 12
    // = 128.
    int w, h, stride;
    bool topDown;
    std::vector<float> mem;
    HostImage(int width, int height, int pad, bool down, float fill)
        : w(width), h(height), stride(4 * width + pad), topDown(down), mem(std::size_t(stride) * height, fill)
    {
    }
    // Takes the frame's row number wherever that row lies in memory. With topDown and h = 43,
    // row(0) is the last one stored and begins 42 strides into mem.
    float* row(int y) { return mem.data() + std::size_t(stride) * std::size_t(topDown ? h - 1 - y : y); }
    // The step in bytes from row(y) to row(y + 1). It is negative for topDown, because row(0) then
    // lies at the end of mem and the later rows come before it.
    std::ptrdiff_t rowBytes() const { return std::ptrdiff_t(stride) * 4 * (topDown ? -1 : 1); }
};

TEST_F(CpuDriverTest, HostImagesWithPaddedOrTopDownRowsGetTheWindowAndNothingElse)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const int w = 29, h = 43;
    const std::vector<float> dense = testFrame(w, h);
    struct Case {
        int srcPad, dstPad;
        bool srcDown, dstDown;
        int x0, y0, x1, y1;  // window
        bool bypass;
    };
    // The fourth window reaches past the frame on three sides and must be cut to x 0 to 4 and y 0
    // to 42. The fifth is the frame's last pixel alone, and the sixth shows that bypass respects
    // the window too.
    const Case cases[] = {
        {0, 0, false, false, 0, 0, w, h, false},   {12, 4, false, false, 0, 0, w, h, false},
        {4, 8, true, false, 3, 5, 20, 40, false},  {0, 16, false, true, -10, -10, 5, 500, false},
        {8, 0, true, true, 28, 42, 29, 43, false}, {4, 4, false, true, 2, 3, 17, 9, true},
    };
    for (const Case& c : cases) {
        LumbraParams p = everyStageParams(1);
        p.bypass = c.bypass ? 1 : 0;
        // The reference is the whole frame rendered from dense memory. A window therefore has to
        // look like a cut-out of it: blurs still see the neighbours outside the window, and grain
        // and overlays keep their place in the frame.
        std::vector<float> want(dense.size());
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, lut, lut, dense.data(), want.data(), nullptr, nullptr));

        // A pass that read source padding as picture would pull NaN into its result, while the -7
        // in the destination marks what must not be written.
        HostImage src(w, h, c.srcPad, c.srcDown, kNaN), dst(w, h, c.dstPad, c.dstDown, -7.0f);
        for (int y = 0; y < h; ++y)
            std::memcpy(src.row(y), &dense[std::size_t(4) * w * y], std::size_t(16) * w);
        const LumbraCpuImages images{src.row(0), src.rowBytes(), dst.row(0), dst.rowBytes(), c.x0, c.y0, c.x1, c.y1};
        ASSERT_TRUE(RunLumbraCpuPipelineOnImages(w, h, p, lut, lut, images, nullptr, nullptr));
        for (int y = 0; y < h; ++y) {
            const float* row = dst.row(y);
            for (int x = 0; x < w; ++x) {
                // The window is half open, so x1 and y1 are already outside. Bounds beyond the
                // frame need no clipping here, as x and y never get that far.
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                for (int k = 0; k < 4; ++k) {
                    const float got = row[4 * x + k];
                    const float expect = inside ? want[std::size_t(4) * (std::size_t(y) * w + x) + k] : -7.0f;
                    ASSERT_EQ(std::memcmp(&got, &expect, sizeof got), 0)
                        << "pads " << c.srcPad << "/" << c.dstPad << " pixel " << x << "," << y << " channel " << k;
                }
            }
            for (int i = 4 * w; i < dst.stride; ++i)
                ASSERT_EQ(row[i], -7.0f) << "row padding written, row " << y;
        }
    }

    // Rows closer together than a row of pixels are refused before anything is written.
    HostImage src(w, h, 0, false, 0.5f), dst(w, h, 0, false, -7.0f);
    const std::vector<float> untouched = dst.mem;
    // 16 * 28 = 448 bytes is one pixel short of the 464 that a row of 29 pixels takes.
    const LumbraCpuImages overlapping{src.row(0), 16 * (w - 1), dst.row(0), dst.rowBytes(), 0, 0, w, h};
    EXPECT_EQ(RunLumbraCpuPipelineOnImages(w, h, everyStageParams(1), lut, lut, overlapping, nullptr, nullptr).status,
              LumbraRenderStatus::InvalidArguments);
    EXPECT_EQ(dst.mem, untouched);
}

TEST_F(CpuDriverTest, OneRowAndOneColumnFramesComplete)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const LumbraParams p = everyStageParams(1);
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1, 1}, Size{1, 29}, Size{29, 1}}) {
        // 64 threads on a frame of as little as one row checks that having far more threads than
        // work does no harm.
        for (int threads : {1, 64}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            const std::vector<float> src = testFrame(s.w, s.h);
            // Prefilled with NaN, so that a float nobody writes fails the isfinite check below.
            std::vector<float> dst(src.size(), kNaN);
            ASSERT_TRUE(RunLumbraCpuPipeline(s.w, s.h, p, lut, lut, src.data(), dst.data(), nullptr, nullptr))
                << s.w << "x" << s.h;
            for (std::size_t i = 0; i < dst.size(); ++i)
                ASSERT_TRUE(std::isfinite(dst[i])) << s.w << "x" << s.h << " float " << i;
            for (std::size_t i = 3; i < dst.size(); i += 4)
                ASSERT_EQ(dst[i], src[i]);
        }
    }
}

// A reference decode in double, written out here instead of calling the kernel, so that a mistake
// in the kernel's curve cannot cancel itself out in the comparison. An input of 0.391 decodes to
// about 0.18.
double refLogc3ToLinear(double x)
{
    return x > 0.1496582 ? (std::pow(10.0, (x - 0.385537) / 0.2471896) - 0.052272) / 5.55556
                         : (x - 0.092809) / 5.367655;
}
// The inverse of the decode above. The two thresholds mark the same point: 5.367655 * 0.010591 +
// 0.092809 is about 0.149658.
double refLinearToLogc3(double x)
{
    return x > 0.010591 ? 0.385537 + 0.2471896 * std::log10(std::fmax(5.55556 * x + 0.052272, 1e-6))
                        : 5.367655 * x + 0.092809;
}

// Exposure acts in linear light between the decode in PreHalation and the encode in FilmStock.
TEST_F(CpuDriverTest, ExposureActsInWorkingLinearLight)
{
    LumbraParams p = neutralParams();
    p.workingLinearMode = LB_LIN_LOGC3;
    p.exposureStops = 1.0f;
    const std::vector<float> src = testFrame(7, 3);
    std::vector<float> dst(src.size());
    ASSERT_TRUE(render(7, 3, p, src, dst));
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (i % 4 == 3)
            continue;
        // One stop doubles the light: 0.391 decodes to about 0.18, doubles to 0.36 and encodes to
        // about 0.463. A gain applied to the log value itself would give 0.782 instead.
        const double want = refLinearToLogc3(2.0 * refLogc3ToLinear(src[i]));
        ASSERT_NEAR(dst[i], want, 1e-5) << "float " << i << " from " << src[i];
    }
}

TEST_F(CpuDriverTest, MasterMixZeroGivesTheSourceRgbExactlyAndAlphaIsAlwaysTheSources)
{
    LumbraParams p = neutralParams();
    p.inputSpace = LB_IDT_CANON_LOG3;
    p.workingLinearMode = LB_LIN_LOGC3;
    p.exposureStops = 3.0f;
    p.wbKelvin = 3000.0f;
    p.showWbIndicator = 1;
    std::vector<float> src = testFrame(11, 9);
    // Adding a zero share of the processed picture would turn -0.0f into +0.0f, and zero times the
    // infinity from the 1e30f below is NaN. The bit comparison catches both, so mix 0 has to hand
    // back the source itself.
    src[0] = -0.0f;
    src[5] = 1e30f;  // overflows to infinity in the processing
    // This run keeps the record's own mix and serves for alpha alone, which has to match even in
    // the pixel whose colour overflows.
    const std::vector<float> processedAlpha = [&] {
        std::vector<float> out(src.size());
        render(11, 9, p, src, out);
        return out;
    }();
    for (std::size_t i = 3; i < src.size(); i += 4)
        ASSERT_EQ(processedAlpha[i], src[i]);

    p.masterMix = 0.0f;
    std::vector<float> dst(src.size(), 7.0f);
    ASSERT_TRUE(render(11, 9, p, src, dst));
    EXPECT_TRUE(bitEqual(src, dst));
}

// Polled from whichever worker runs a chunk, so the count is shared between threads.
struct PollCount {
    std::atomic<int> calls{0};
    // The count starts at 1 and goes up, so -1 is never met: the frame runs to its end and the
    // polls are merely counted.
    int abortOnCall = -1;
};

bool pollAbort(void* ctx)
{
    // The atomic increment gives every call a number of its own, so a single poll answers true and
    // later ones answer false again. The pipeline has to remember the abort; it cannot rely on
    // being told twice.
    auto* c = static_cast<PollCount*>(ctx);
    return ++c->calls == c->abortOnCall;
}

TEST_F(CpuDriverTest, AbortOnTheFirstPollLeavesDstUntouched)
{
    for (int threads : {1, 8}) {
        g_ExecTestHooks.hardwareConcurrency = threads;
        const LumbraParams p = neutralParams();
        const std::vector<float> src = testFrame(8, 40);
        std::vector<float> dst(src.size(), 7.0f);
        PollCount count;
        count.abortOnCall = 1;
        EXPECT_EQ(render(8, 40, p, src, dst, pollAbort, &count).status, LumbraRenderStatus::Aborted);
        EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f));
        // With eight threads other workers may poll before they notice the abort, so an exact
        // count can be expected from one thread only.
        if (threads == 1) {
            EXPECT_EQ(count.calls.load(), 1);  // no later pass polled again
        }
    }
}

TEST_F(CpuDriverTest, AbortDuringALaterPassFailsTheFrame)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
    const LumbraParams p = neutralParams();
    const std::vector<float> src = testFrame(4, 8);  // one chunk a pass: one poll a pass
    // ColorPrint, the third pass here, is the only writer of dst; the third poll is the one asked
    // before it starts, so every abort leaves dst as it was.
    for (int abortAt : {2, 3}) {
        std::vector<float> dst(src.size(), 7.0f);
        PollCount count;
        count.abortOnCall = abortAt;
        EXPECT_EQ(render(4, 8, p, src, dst, pollAbort, &count).status, LumbraRenderStatus::Aborted) << abortAt;
        EXPECT_EQ(count.calls.load(), abortAt);
        EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f)) << abortAt;
    }
    // No poll once the writer of dst has started: the frame that got that far is finished.
    std::vector<float> dst(src.size(), 7.0f);
    PollCount count;
    // Would abort on a fourth poll; the count of 3 below shows that it is never asked.
    count.abortOnCall = 4;
    EXPECT_EQ(render(4, 8, p, src, dst, pollAbort, &count).status, LumbraRenderStatus::Done);
    EXPECT_EQ(count.calls.load(), 3);
}

// With one thread and a frame of one chunk, each pass that runs polls exactly once, so the poll
// count is the number of passes the driver ran.
TEST_F(CpuDriverTest, StagePassesRunOnlyUnderTheirConditions)
{
    g_ExecTestHooks.hardwareConcurrency = 1;
    struct Case {
        const char* what;
        void (*set)(LumbraParams&);
        // Three passes run whatever the settings, and each optional stage that is active adds two,
        // so all of them together give 3 + 3 * 2 = 9.
        int passes;
    };
    // Each stage is tried with its conditions met and then with one of them missing. The detail
    // limit is pinned closely: an MTF of 0.0011 adds its two passes, while 0.001 for both detail
    // strengths adds none.
    const Case cases[] = {
        {"everything off", [](LumbraParams&) {}, 3},
        {"halation active",
         [](LumbraParams& p) { p.enableHalation = 1, p.halationMix = 0.3f, p.halationBlurAmt = 5.0f; }, 5},
        {"halation mix 0",
         [](LumbraParams& p) { p.enableHalation = 1, p.halationMix = 0.0f, p.halationBlurAmt = 5.0f; }, 3},
        {"halation size 0",
         [](LumbraParams& p) { p.enableHalation = 1, p.halationMix = 0.3f, p.halationBlurAmt = 0.0f; }, 3},
        {"halation switched off",
         [](LumbraParams& p) { p.enableHalation = 0, p.halationMix = 0.3f, p.halationBlurAmt = 5.0f; }, 3},
        {"stock sharpening", [](LumbraParams& p) { p.enableFilmStock = 1, p.stockSharpen = 0.5f; }, 5},
        {"stock MTF", [](LumbraParams& p) { p.enableFilmStock = 1, p.stockMtf = 0.0011f; }, 5},
        {"stock detail too small",
         [](LumbraParams& p) { p.enableFilmStock = 1, p.stockSharpen = 0.001f, p.stockMtf = 0.001f; }, 3},
        {"detail with the stock off", [](LumbraParams& p) { p.stockSharpen = 1.0f, p.stockMtf = 1.0f; }, 3},
        {"grain running", [](LumbraParams& p) { p.enableFilmGrain = 1, p.grainStrength = 0.2f; }, 5},
        {"grain on the final image",
         [](LumbraParams& p) { p.enableFilmGrain = 1, p.grainStrength = 0.2f, p.grainPosition = 1; }, 5},
        {"grain too weak", [](LumbraParams& p) { p.enableFilmGrain = 1, p.grainStrength = 0.0005f; }, 3},
        {"grain switched off", [](LumbraParams& p) { p.enableFilmGrain = 0, p.grainStrength = 0.2f; }, 3},
        {"all three",
         [](LumbraParams& p) {
             p.enableHalation = 1, p.halationMix = 1.0f, p.halationBlurAmt = 30.0f;
             p.enableFilmStock = 1, p.stockSharpen = 2.0f;
             p.enableFilmGrain = 1, p.grainStrength = 1.0f;
         },
         9},
    };
    const std::vector<float> src = testFrame(3, 8);
    for (const Case& c : cases) {
        LumbraParams p = neutralParams();
        c.set(p);
        std::vector<float> dst(src.size(), 7.0f);
        PollCount count;
        ASSERT_TRUE(render(3, 8, p, src, dst, pollAbort, &count)) << c.what;
        EXPECT_EQ(count.calls.load(), c.passes) << c.what;
    }
}

TEST_F(CpuDriverTest, FailedThreadStartPropagatesAsSystemError)
{
    // Several threads are asked for because the failure hook acts on thread starts.
    g_ExecTestHooks.hardwareConcurrency = 8;
    g_ExecTestHooks.failThreadStart = 2;
    const LumbraParams p = neutralParams();
    const std::vector<float> src = testFrame(16, 64);
    std::vector<float> dst(src.size(), 7.0f);
    try {
        render(16, 64, p, src, dst);
        // FAIL returns from the test, so the check of dst at the end is reached only after the
        // exception has been caught.
        FAIL() << "no error surfaced";
    } catch (const std::system_error& e) {
        EXPECT_STREQ(e.what(), "thread constructor failed");
    }
    EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f));
}

TEST_F(CpuDriverTest, FrameTooLargeForMemorySurfacesAsAllocationErrors)
{
    const LumbraParams p = neutralParams();
    // One pixel is enough because the allocation has to fail before any pixel is read or written;
    // a pipeline that touched the frame first would run off the end of these arrays.
    float pixel[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    // 4 * big * big is just under 2^64 floats, which still fits size_t but exceeds what a vector
    // may hold. With 2^22 rows it is about 2^55 floats, or 2^57 bytes: a size that may be
    // requested but is not granted.
    const int big = std::numeric_limits<int>::max();
    // More floats than any array can hold.
    EXPECT_THROW(RunLumbraCpuPipeline(big, big, p, nullptr, nullptr, pixel, out, nullptr, nullptr), std::length_error);
    // Representable, but far beyond any machine's memory.
    EXPECT_THROW(RunLumbraCpuPipeline(big, 1 << 22, p, nullptr, nullptr, pixel, out, nullptr, nullptr), std::bad_alloc);
    EXPECT_EQ(out[0], 7.0f);
}

TEST_F(CpuDriverTest, AnAbortAtAnyPollLeavesTheHostsOutputUntouched)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const LumbraParams p = everyStageParams(1);
    const int w = 16, h = 40;
    const std::vector<float> src = testFrame(w, h);
    // Strips of eight rows, so that every pass polls several times.
    g_ExecTestHooks.cacheBytes = 8 * w * 64;
    for (int threads : {1, 4}) {
        g_ExecTestHooks.hardwareConcurrency = threads;
        // The run without an abort yields both the reference picture and the number of polls to go
        // through one by one.
        PollCount all;
        std::vector<float> dst(src.size());
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, lut, lut, src.data(), dst.data(), pollAbort, &all));
        ASSERT_GT(all.calls.load(), 10);
        for (int abortAt = 1; abortAt <= all.calls.load(); ++abortAt) {
            std::vector<float> out(src.size(), 7.0f);
            PollCount count;
            count.abortOnCall = abortAt;
            const LumbraRenderResult finished =
                RunLumbraCpuPipeline(w, h, p, lut, lut, src.data(), out.data(), pollAbort, &count);
            // On several threads the number of polls depends on how the chunks fall: a frame that
            // polled fewer times than abortAt never saw the abort and must be whole.
            if (finished && (threads > 1 && count.calls.load() < abortAt)) {
                ASSERT_EQ(out, dst) << "abort at poll " << abortAt << " never reached, " << threads;
                continue;
            }
            EXPECT_EQ(finished.status, LumbraRenderStatus::Aborted) << "abort at poll " << abortAt << ", " << threads;
            // There is nothing between a whole picture and an untouched one: a few finished strips
            // among the sevens would fail here.
            ASSERT_EQ(out, std::vector<float>(src.size(), 7.0f)) << "abort at poll " << abortAt << ", " << threads;
        }
    }
}

// The panel's default look and each of its stage switches, with what they leave running.
struct LookCase {
    const char* what;
    LumbraParams params;
    bool halation, detail, grain;  // which of the optional stages run
    // One optional stage takes as many images as all three together, namely three; two are enough
    // when none of them runs.
    int scratchImages;             // what a frame of the look leases
};
std::vector<LookCase> lookCases()
{
    // The scratch test further down relies on the order of the list: front() is the full look that
    // needs three images and back() the one that needs two. New looks belong in between.
    const LumbraParams base = lbtest::panelDefaultRecord();
    // Works on a fresh copy of the defaults each time, so the changes of one look do not carry
    // over into the next.
    auto with = [&](void (*change)(LumbraParams&)) {
        LumbraParams p = base;
        change(p);
        return p;
    };
    return {
        {"the panel's defaults", base, true, true, true, 3},
        {"halation off", with([](LumbraParams& p) { p.enableHalation = 0; }), false, true, true, 3},
        {"detail off", with([](LumbraParams& p) { p.stockSharpen = p.stockMtf = 0.0f; }), true, false, true, 3},
        {"grain off", with([](LumbraParams& p) { p.enableFilmGrain = 0; }), true, true, false, 3},
        {"grain in the negative", with([](LumbraParams& p) { p.grainPosition = 0; }), true, true, true, 3},
        {"grain on the print", with([](LumbraParams& p) { p.grainPosition = 1; }), true, true, true, 3},
        {"halation only", with([](LumbraParams& p) { p.enableFilmGrain = 0, p.stockSharpen = p.stockMtf = 0.0f; }),
         true, false, false, 3},
        {"detail only", with([](LumbraParams& p) { p.enableFilmGrain = 0, p.enableHalation = 0; }), false, true, false,
         3},
        {"grain only", with([](LumbraParams& p) { p.enableHalation = 0, p.stockSharpen = p.stockMtf = 0.0f; }), false,
         false, true, 3},
        {"halation, detail and grain off", with([](LumbraParams& p) {
             p.enableHalation = p.enableFilmGrain = 0;
             p.stockSharpen = p.stockMtf = 0.0f;
         }),
         false, false, false, 2},
    };
}

TEST_F(CpuDriverTest, TheLooksRunTheStagesTheirSwitchesLeaveOn)
{
    for (const LookCase& look : lookCases()) {
        const LumbraParams& p = look.params;
        // Puts the flags of the table to the kernels' own conditions. If the panel's defaults
        // changed so that a stage no longer ran, the looks named after that stage would be found
        // out here.
        EXPECT_EQ(halation_active(&p), look.halation) << look.what;
        EXPECT_EQ(stock_detail_active(&p), look.detail) << look.what;
        EXPECT_EQ(grain_running(&p), look.grain) << look.what;
    }
}

// Two images of the three a frame leases change roles as their contents fall out of use, and
// ColorPrint writes its print over the negative it reads: the same bits as four images of their own
// (the test seam), every look, every lane path, one thread and several, on a width with a tail.
TEST_F(CpuDriverTest, SharedScratchImagesGiveTheBitsOfAnImageForEveryRole)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    std::vector<DriverCase> cases = driverCases();
    for (const LookCase& look : lookCases())
        cases.push_back({look.what, look.params});
    // 43 is no multiple of 4, 8 or 16, the number of floats in an SSE2, AVX2 and AVX-512 register.
    const int w = 43, h = 57;
    const std::vector<float> src = testFrame(w, h);
    // TearDown leaves these two globals alone. A destructor also runs when an ASSERT returns
    // early, so a failure here does not force its lane path or image layout on later tests.
    struct Restore {
        ~Restore()
        {
            g_LumbraCpuScratchPerRole = false;
            g_LaneSimdForced = -1;
        }
    } restore;
    for (const DriverCase& c : cases)
        for (LaneSimd path : {LaneSimd::Scalar, LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512}) {
            // A path that is not available is passed over without failing, so how much this test
            // covers depends on the machine.
            if (!laneSimdAvailable(path))
                continue;
            g_LaneSimdForced = static_cast<int>(path);
            for (int threads : {1, 5}) {
                g_ExecTestHooks.hardwareConcurrency = threads;
                // Both renders share the lane path and the thread count, so the image layout is
                // the one difference between them. Whether two paths agree with each other is not
                // asked here.
                std::vector<float> own(src.size(), 7.0f), shared(src.size(), 7.0f);
                g_LumbraCpuScratchPerRole = true;
                ASSERT_TRUE(RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), own.data(), nullptr, nullptr));
                g_LumbraCpuScratchPerRole = false;
                ASSERT_TRUE(
                    RunLumbraCpuPipeline(w, h, c.params, lut, lut, src.data(), shared.data(), nullptr, nullptr));
                EXPECT_TRUE(bitEqual(own, shared))
                    << c.what << ", path " << static_cast<int>(path) << ", " << threads << " threads";
            }
        }
}

TEST_F(CpuDriverTest, AFrameLeasesTheScratchImagesItsStagesNeedAndASetGrowsToTheLargestNeed)
{
    const std::shared_ptr<const CubeLut3D> lut = bentLut();
    const int w = 24, h = 10;
    const std::size_t floats = std::size_t(4) * w * h;
    const std::vector<float> src = testFrame(w, h);
    auto frame = [&](const LumbraParams& p) {
        std::vector<float> dst(src.size());
        EXPECT_TRUE(RunLumbraCpuPipeline(w, h, p, lut, lut, src.data(), dst.data(), nullptr, nullptr));
    };
    // Gives the image count of each idle set, so a list with a single value states at once that
    // there is one set and how many images it holds.
    auto idleImages = [] {
        std::vector<int> images;
        for (const LumbraCpuScratchSetInfo& set : LumbraCpuIdleScratchSets())
            images.push_back(set.images);
        return images;
    };
    int most = 0;
    for (const LookCase& look : lookCases()) {
        // Without this a set grown by an earlier look would be taken again and report that look's
        // larger count.
        ReleaseLumbraCpuResources();
        frame(look.params);
        const std::vector<LumbraCpuScratchSetInfo> sets = LumbraCpuIdleScratchSets();
        ASSERT_EQ(sets.size(), 1u) << look.what;
        EXPECT_EQ(sets[0].floats, floats) << look.what;
        EXPECT_EQ(sets[0].images, look.scratchImages) << look.what;
        most = std::max(most, sets[0].images);
    }
    // What memory budgets count ahead of a render is the most any look takes.
    EXPECT_EQ(most, kLumbraCpuScratchImages);

    // The last look's two-image set takes a third image for the next frame that needs one, and stays
    // one set.
    const std::vector<LookCase> looks = lookCases();
    ReleaseLumbraCpuResources();
    frame(looks.back().params);
    EXPECT_EQ(idleImages(), std::vector<int>{2});
    frame(looks.front().params);
    EXPECT_EQ(idleImages(), std::vector<int>{3});
    // The look that needs two images takes the grown set and hands it back with all three, so a
    // set does not shrink again.
    frame(looks.back().params);
    EXPECT_EQ(idleImages(), std::vector<int>{3});

    // A frame too large for memory leaves no set behind for later frames to take.
    ReleaseLumbraCpuResources();
    std::vector<float> one(4, 0.5f);
    EXPECT_THROW(RunLumbraCpuPipeline(std::numeric_limits<int>::max(), 1 << 22, looks.front().params, lut, lut,
                                      one.data(), one.data(), nullptr, nullptr),
                 std::bad_alloc);
    EXPECT_TRUE(idleImages().empty());
    // An ordinary frame straight afterwards shows that the failed allocation does not keep a new
    // set from being made.
    frame(looks.front().params);
    EXPECT_EQ(idleImages(), std::vector<int>{3});

    // Bypass leases nothing; the seam gives every role its own image.
    ReleaseLumbraCpuResources();
    LumbraParams bypass = looks.front().params;
    bypass.bypass = 1;
    frame(bypass);
    EXPECT_TRUE(idleImages().empty());
    g_LumbraCpuScratchPerRole = true;
    // The look that otherwise gets by with two images takes four here, so with the seam on the
    // count no longer follows the stages that run.
    frame(looks.back().params);
    g_LumbraCpuScratchPerRole = false;
    EXPECT_EQ(idleImages(), std::vector<int>{4});
    // Drops the four-image set, which none of the looks would ask for by itself, instead of
    // leaving it idle for later tests.
    ReleaseLumbraCpuResources();
}

}  // namespace
