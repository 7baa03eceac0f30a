// ColorPrint on small frames: what it writes into which buffer, the colour stage in place, the print
// LUT blend; and the whole look rendered on one thread and on many.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/LaneSimd.h"
#include "tests/color/pass_frame.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// ---- ColorPrint ---------------------------------------------------------------------------------

TEST(ColorPrintPass, PreContrastHoldsTheColourStageOutputAndPrintTheContrastResult)
{
    // The input alpha 0.3, src's alpha 0.6 and src's colour 9 all differ, so the expectations show
    // where each output gets its values. dstPreContrast has alpha 1, dstPrint has src's 0.6, and
    // neither the 0.3 nor the 9 may turn up in either.
    LumbraParams p = offParams();
    p.enableColors = 1;
    // With input (0.25, 0.1, 0.05) the maximum is 0.25, so all three channels become 0.25. Full
    // contrast then takes 0.25 to 0.0625, which makes the two outputs easy to tell apart.
    p.filmSaturation = 0.0f;  // every channel becomes the brightest one
    p.enableContrast = 1;
    p.contrastAmount = 1.0f;
    Frame f(3, 2, p);
    f.fill(f.c, make_float3(0.25f, 0.1f, 0.05f), 0.3f);
    f.fill(f.src, make_float3(9, 9, 9), 0.6f);
    f.colorPrint();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            expectPixel(f.px(f.b, x, y), make_float3(0.25f, 0.25f, 0.25f), 1.0f, 1e-7, "dstPreContrast");
            expectPixel(f.px(f.a, x, y), make_float3(0.0625f, 0.0625f, 0.0625f), 0.6f, 1e-6, "dstPrint");
        }

    // Contrast off: both outputs carry the colour stage's result.
    f.params.enableContrast = 0;
    // The same frame is run again without refilling its input, so this also relies on the first
    // run having left that input as it was.
    f.colorPrint();
    expectPixel(f.px(f.b, 1, 1), make_float3(0.25f, 0.25f, 0.25f), 1.0f, 1e-7, "dstPreContrast, contrast off");
    expectPixel(f.px(f.a, 1, 1), make_float3(0.25f, 0.25f, 0.25f), 0.6f, 1e-7, "dstPrint, contrast off");

    // Colour stage off: the other colour controls do nothing.
    f.params.enableColors = 0;
    // filmSaturation is still 0 here, so a stage that ignored enableColors would give 0.25 in all
    // channels. The tolerance of 0 asks for the input colour back unchanged.
    f.colorPrint();
    expectPixel(f.px(f.b, 0, 0), make_float3(0.25f, 0.1f, 0.05f), 1.0f, 0, "stage off");
}

TEST(ColorPrintPass, NeutralColourControlsKeepThePixelInBothCmygMethods)
{
    // 0 selects the subtractive method and 1 the HSV method. Both must return the input within
    // 1e-7, which leaves room for the rounding of subtracting the maximum and adding it back.
    for (int hsv : {0, 1}) {
        LumbraParams p = offParams();
        p.enableColors = 1;
        p.useHsvCmyg = hsv;
        p.enableTechnicolor = 1;  // on, but at strength 0
        p.enableSplitTone = 1;    // on, but at amount 0
        Frame f(2, 1, p);
        const float3 in = make_float3(0.62f, 0.41f, 0.27f);
        f.fill(f.c, in, 1.0f);
        f.colorPrint();
        expectPixel(f.px(f.b, 1, 0), in, 1.0f, 1e-7, hsv ? "HSV method" : "subtractive method");
    }
}

TEST(ColorPrintPass, SubtractiveCmygScalesEachChannelAboutTheMaximum)
{
    LumbraParams p = offParams();
    p.enableColors = 1;
    // Red is 0.4 below the maximum, and half of that gives 0.6. Blue is 0.2 below, and 0.5 * 0.5
    // of that gives 0.75. Green is itself the maximum, so its distance is 0 and even a factor of 2
    // leaves it at 0.8.
    p.cmygCyan = 0.5f;
    p.cmygMagenta = 2.0f;
    p.cmygYellow = 0.5f;
    p.cmygGreen = 0.5f;
    Frame f(1, 1, p);
    f.fill(f.c, make_float3(0.4f, 0.8f, 0.6f), 1.0f);
    f.colorPrint();
    // Red by cyan, green by magenta, blue by yellow times green, all about the maximum 0.8.
    expectPixel(f.px(f.b, 0, 0), make_float3(0.8f - 0.4f * 0.5f, 0.8f, 0.8f - 0.2f * 0.25f), 1.0f, 1e-6, "cmyg");
}

TEST(ColorPrintPass, PrintLutBlendsByStrength)
{
    const auto lut = affineLut(5);
    const float3 in = make_float3(0.2f, 0.6f, 0.9f);
    const float3 printed = make_float3(0.8f, 0.55f, 0.9f);
    struct Case {
        float strength;
        float3 want;
    };
    // The wanted values are in + strength * (printed - in). For red, 0.2 + 0.5 * 0.6 = 0.5 and 0.2
    // + 1.5 * 0.6 = 1.1, so a strength above 1 extrapolates and the result is not clamped to 1.
    // Blue is 0.9 on both sides and stays put at any strength.
    const Case cases[] = {
        {1.0f, printed},
        {0.5f, make_float3(0.5f, 0.575f, 0.9f)},
        {1.5f, make_float3(1.1f, 0.525f, 0.9f)},  // beyond the LUT's output
    };
    for (const Case& c : cases) {
        LumbraParams p = offParams();
        p.enablePrintOdt = 1;
        p.printStrength = c.strength;
        // The table's size is given in the parameters as well as in the LUT object, and the two
        // are kept equal here.
        p.printLut.size = lut->size;
        Frame f(2, 2, p);
        f.fill(f.c, in, 1.0f);
        f.fill(f.src, make_float3(0, 0, 0), 0.4f);
        f.colorPrint(lut.get());
        expectPixel(f.px(f.a, 1, 1), c.want, 0.4f, 1e-6, "print blend");
        expectPixel(f.px(f.b, 1, 1), in, 1.0f, 0, "before contrast, before print");
    }
}

TEST(ColorPrintPass, NoUsableLutLeavesTheContrastOutput)
{
    LumbraParams p = offParams();
    p.enablePrintOdt = 1;
    p.printStrength = 1.0f;
    p.printLut.size = 5;
    p.enableContrast = 1;
    p.contrastAmount = 1.0f;
    const float3 in = make_float3(0.25f, 0.75f, 0.5f);
    // The contrast figures are symmetric about 0.5: 0.25 falls by 0.1875, 0.75 rises by 0.1875 and
    // 0.5 stays. Getting exactly these back shows that the print step was skipped and the contrast
    // step was not.
    const float3 contrasted = make_float3(0.0625f, 0.9375f, 0.5f);

    // The short and long tables still claim size 5, so only the length of their data, four floats
    // off either way, gives them away. The last table has the opposite problem: its data is left
    // alone and its size is set to 1.
    auto shortTable = affineLut(5);
    shortTable->data.resize(shortTable->data.size() - 4);
    auto longTable = affineLut(5);
    longTable->data.resize(longTable->data.size() + 4, 0.0f);
    auto tooSmall = affineLut(2);
    tooSmall->size = 1;
    const CubeLut3D* luts[] = {nullptr, shortTable.get(), longTable.get(), tooSmall.get()};
    for (const CubeLut3D* lut : luts) {
        // A fresh frame for each table keeps a result of the previous turn from passing as this
        // one's.
        Frame f(1, 1, p);
        f.fill(f.c, in, 1.0f);
        f.colorPrint(lut);
        expectPixel(f.px(f.a, 0, 0), contrasted, 0.0f, 1e-6, "no usable print LUT");
    }
}

// ---- The whole look ----------------------------------------------------------------------------

// Every stage of the two passes acting, and their overlays drawn over a large box.
LumbraParams lookParams()
{
    // grainPosition is left for the callers to set, since they run the look once with each
    // position.
    LumbraParams p = offParams();
    p.workingLinearMode = LB_LIN_NONE;
    p.wbKelvin = 6500.0f;
    p.enableColors = 1;
    p.enableTechnicolor = 1;
    p.technicolorStrength = 0.6f;
    p.useHsvCmyg = 1;
    p.cmygMagenta = 1.3f;
    p.skinTone = 0.2f;
    p.filmDensity = 0.5f;
    p.enableSplitTone = 1;
    p.splitAmount = 0.4f;
    p.splitHueAngle = 200.0f;
    p.splitPivot = 0.45f;
    p.splitPivotWidth = 0.2f;
    p.showSkinIndicator = 1;
    p.enableContrast = 1;
    p.contrastAmount = 0.3f;
    p.showContrastCurve = 1;
    p.showWaveform = 1;
    p.overlaySize = 0.5f;
    p.overlayPosX = 0.3f;
    p.overlayPosY = 0.2f;
    p.enablePrintOdt = 1;
    p.printStrength = 0.8f;
    // Must equal the size of the table the callers build with affineLut(9).
    p.printLut.size = 9;
    p.enableFilmGrain = 1;
    p.grainStrength = 0.6f;
    p.grainSize = 1.0f;
    p.grainSoftness = 0.4f;
    p.grainSaturation = 0.3f;
    p.grainShadow = 0.3f;
    p.grainHighlight = 0.3f;
    p.grainSeedHash = 12345u;
    return p;
}

std::vector<float> lookSource(int w, int h)
{
    std::vector<float> src(std::size_t(4) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* s = &src[4 * (std::size_t(y) * w + x)];
            // The float factor comes first, so the division is done in float; x / w on its own
            // would be an integer division and give 0 for each column.
            s[0] = 0.1f + 0.8f * x / w;
            s[1] = 0.2f + 0.6f * y / h;
            s[2] = 0.5f - 0.3f * x / w;
            // Alpha changes from column to column, so a pixel that takes its alpha from the wrong
            // column shows up in a byte comparison.
            s[3] = 0.3f + 0.01f * x;
        }
    return src;
}

TEST(ColorPrintLook, SameFrameOnOneThreadAndOnMany)
{
    const auto lut = affineLut(9);
    const int w = 61, h = 37;
    for (int position : {0, 1}) {
        LumbraParams p = lookParams();
        p.grainPosition = position;
        const std::vector<float> src = lookSource(w, h);
        std::vector<float> one(src.size()), many(src.size());
        g_ExecTestHooks.hardwareConcurrency = 1;
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, nullptr, lut, src.data(), one.data(), nullptr, nullptr));
        g_ExecTestHooks.hardwareConcurrency = 64;
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, nullptr, lut, src.data(), many.data(), nullptr, nullptr));
        g_ExecTestHooks.hardwareConcurrency = -1;
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0) << position;
        // Guards the comparison above: a pipeline that merely copied the source would also give
        // equal frames on one thread and on many.
        EXPECT_NE(std::memcmp(one.data(), src.data(), one.size() * sizeof(float)), 0) << position;
    }
}

TEST(ColorPrintLook, MixZeroIsTheSourceWithGrainAndOverlaysOn)
{
    const auto lut = affineLut(9);
    const int w = 40, h = 30;
    for (int position : {0, 1}) {
        LumbraParams p = lookParams();
        p.grainPosition = position;
        p.masterMix = 0.0f;
        const std::vector<float> src = lookSource(w, h);
        // 7 lies outside the range of the source values, so a pixel that is not written cannot
        // pass for a copied one.
        std::vector<float> dst(src.size(), 7.0f);
        ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, nullptr, lut, src.data(), dst.data(), nullptr, nullptr));
        EXPECT_EQ(std::memcmp(dst.data(), src.data(), dst.size() * sizeof(float)), 0) << position;
    }
}

// The pass the driver runs, the print handed to the last step a few pixels at a time, against the
// two passes through a and b: the same output to the bit on every vector path, grain in the negative
// and on the final image, the overlay box's rows (which read the picture before contrast) among the
// others, widths of several spans and a tail, and a window that leaves the rest of dst as it was.
TEST(ColorPrintLook, OutputPassGivesTheBitsOfThePrintThenTheComposite)
{
    const auto lut = affineLut(9);
    struct Window {
        int x0, y0, x1, y1;
    };
    for (auto [w, h] : {std::pair{150, 23}, {61, 37}, {5, 3}}) {
        // The upper bounds are exclusive. The inset window of the 150 x 23 frame covers columns 3
        // to 147 and rows 2 to 21, while that of the 5 x 3 frame has rows from 2 up to 2 and is
        // empty, so its whole dst must stay at 7.
        for (Window win : {Window{0, 0, w, h}, Window{3, 2, w - 1, h - 1}}) {
            for (int position : {0, 1}) {
                for (LaneSimd path : {LaneSimd::Scalar, LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512}) {
                    // Vector paths the machine lacks are skipped, so what this test covers depends
                    // on where it runs.
                    if (!laneSimdAvailable(path))
                        continue;
                    LumbraParams p = lookParams();
                    p.grainPosition = position;
                    // two is the reference, taken through both passes; one goes through the
                    // combined pass. They start from identical contents, so a difference in dst
                    // can only come from the passes.
                    Frame two(w, h, p), one(w, h, p);
                    two.src = one.src = lookSource(w, h);
                    for (std::size_t i = 0; i < two.c.size(); ++i) {
                        // Multiplying by 7919 modulo 1000 scatters the values repeatably over 0.05
                        // to 0.95: index 1 gives 919, hence 0.8771. The next line does the same
                        // around zero, from -0.2 to just under 0.2.
                        two.c[i] = one.c[i] = 0.05f + 0.9f * float((i * 7919u) % 1000u) / 1000.0f;
                        two.d[i] = one.d[i] = 0.2f * (float((i * 104729u) % 1000u) / 500.0f - 1.0f);
                    }
                    std::fill(two.dst.begin(), two.dst.end(), 7.0f);
                    std::fill(one.dst.begin(), one.dst.end(), 7.0f);
                    auto frameOf = [&](Frame& f) {
                        CpuFrame v = f.view(lut.get());
                        // Exactly one of the two grain flags is set in each run, following
                        // grainPosition.
                        v.negativeGrain = position == 0;
                        v.finalGrain = position == 1;
                        v.windowX0 = win.x0, v.windowY0 = win.y0, v.windowX1 = win.x1, v.windowY1 = win.y1;
                        return v;
                    };
                    const CpuFrame f2 = frameOf(two), f1 = frameOf(one);
                    ColorPrintSetup print = prepareColorPrint(f2);
                    // Set after the prepare call, whose returned setup would otherwise replace it.
                    // The combined pass keeps its path in the nested print setup, so both must be
                    // set for the same path to be compared.
                    print.path = path;
                    const GrainCompositeSetup composite = prepareGrainComposite(f2);
                    // Without a drawn box the rows that read the picture before contrast would go
                    // untested. Only the 5 x 3 frame is excused.
                    ASSERT_TRUE(composite.box.drawn || w < 10) << "the overlay box has no room";
                    // All print rows are finished before the first composite row, so the composite
                    // finds its input complete whichever rows it reads.
                    for (int y = 0; y < h; ++y)
                        runColorPrintRow(f2, print, y);
                    for (int y = 0; y < h; ++y)
                        runGrainCompositeRow(f2, composite, y);
                    ColorPrintOutputSetup output = prepareColorPrintOutput(f1);
                    output.print.path = path;
                    for (int y = 0; y < h; ++y)
                        runColorPrintOutputRow(f1, output, y);
                    EXPECT_EQ(std::memcmp(one.dst.data(), two.dst.data(), one.dst.size() * sizeof(float)), 0)
                        << w << "x" << h << ", window from " << win.x0 << ", grain position " << position << ", path "
                        << int(path);
                    // Equal buffers alone would not reveal both routes writing outside the window
                    // in the same way, so the first value is checked against the 7 it was filled
                    // with whenever the window is inset.
                    EXPECT_EQ(one.dst[0], win.x0 == 0 ? two.dst[0] : 7.0f);
                }
            }
        }
    }
}

}  // namespace
