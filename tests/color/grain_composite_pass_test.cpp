// GrainComposite on small frames: the skin indicator and the overlay box in place, the master mix
// and alpha.
#include <gtest/gtest.h>

#include "pipeline/passes/GrainComposite.h"
#include "tests/color/pass_frame.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// ---- GrainComposite -----------------------------------------------------------------------------

const float3 kSkin = make_float3(0.75f, 0.57f, 0.47f);

TEST(GrainCompositePass, SkinIndicatorOnlyWithTheColourStage)
{
    LumbraParams p = offParams();
    p.showSkinIndicator = 1;
    Frame f(2, 1, p);
    f.fill(f.a, kSkin, 1.0f);
    f.fill(f.src, kSkin, 0.7f);
    f.grainComposite();
    expectPixel(f.px(f.dst, 0, 0), kSkin, 0.7f, 0, "colour stage off");

    f.params.enableColors = 1;
    f.grainComposite();
    const float3 marked = kSkin + (make_float3(0, 1, 0) - kSkin) * 0.8f;
    expectPixel(f.px(f.dst, 1, 0), marked, 0.7f, 1e-6, "colour stage on");
}

// A 100 x 60 frame with a 10 x 6 box at columns 80..89, rows 30..35.
struct BoxFrame : Frame {
    static LumbraParams boxParams(int curve, int wave, int contrastOn)
    {
        LumbraParams p = offParams();
        p.enableContrast = contrastOn;
        p.showContrastCurve = curve;
        p.showWaveform = wave;
        p.overlayPosX = 0.8f;
        p.overlayPosY = 0.5f;
        p.contrastPivot = 0.9f;  // keeps the pivot lines off the rows probed below
        return p;
    }
    BoxFrame(int curve, int wave, int contrastOn = 1) : Frame(100, 60, boxParams(curve, wave, contrastOn))
    {
        fill(a, make_float3(0.5f, 0.3f, 0.2f), 1.0f);
        fill(b, make_float3(0.95f, 0.95f, 0.95f), 1.0f);
        fill(src, make_float3(0.5f, 0.3f, 0.2f), 1.0f);
    }
    int changedOutside()
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool inside = x >= 80 && x < 90 && y >= 30 && y < 36;
                const float* o = px(dst, x, y);
                if (!inside && (o[0] != 0.5f || o[1] != 0.3f || o[2] != 0.2f))
                    ++n;
            }
        return n;
    }
};

float3 blended(float3 c, float3 dc) { return c + (dc - c) * 0.8f; }

TEST(GrainCompositePass, OverlayBoxIsDrawnInPlaceAndOnlyThere)
{
    const float3 pic = make_float3(0.5f, 0.3f, 0.2f);
    BoxFrame f(1, 1);
    f.grainComposite();
    EXPECT_EQ(f.changedOutside(), 0);
    // Column 80 is ox 0, row 33 oy 0.5: the curve half's background.
    expectPixel(f.px(f.dst, 80, 33), blended(pic, make_float3(0.1f, 0.1f, 0.1f)), 1.0f, 1e-6, "curve background");
    // Column 85 is ox 0.5: the waveform half, here at the divider.
    expectPixel(f.px(f.dst, 85, 33), blended(pic, make_float3(0.4f, 0.4f, 0.4f)), 1.0f, 1e-6, "divider");
}

TEST(GrainCompositePass, WaveformTracesUseThisPixelsLumaBeforeAndAfter)
{
    const float3 pic = make_float3(0.5f, 0.3f, 0.2f);
    BoxFrame f(0, 1);
    // Row 33 is oy 0.5: a before-contrast luma of 0.5 there lights the green trace.
    f.px(f.b, 87, 33)[0] = f.px(f.b, 87, 33)[1] = f.px(f.b, 87, 33)[2] = 0.5f;
    // Row 32 is oy 1/3, within 0.008 of the picture's luma 0.3353: the white trace.
    f.grainComposite();
    EXPECT_EQ(f.changedOutside(), 0);
    expectPixel(f.px(f.dst, 87, 33), blended(pic, make_float3(0, 1, 0)), 1.0f, 1e-6, "before trace");
    expectPixel(f.px(f.dst, 88, 33), blended(pic, make_float3(0.1f, 0.1f, 0.1f)), 1.0f, 1e-6, "no trace");
    expectPixel(f.px(f.dst, 86, 32), blended(pic, make_float3(1, 1, 1)), 1.0f, 1e-6, "after trace");
    // Only the waveform is on: the left half is plain background, curve or not.
    for (int y = 30; y < 36; ++y)
        for (int x = 80; x < 85; ++x)
            expectPixel(f.px(f.dst, x, y), blended(pic, make_float3(0.1f, 0.1f, 0.1f)), 1.0f, 1e-6,
                        "left half background");
}

TEST(GrainCompositePass, ContrastOffDrawsNoOverlay)
{
    BoxFrame f(1, 1, 0);
    f.grainComposite();
    EXPECT_EQ(f.changedOutside(), 0);
    expectPixel(f.px(f.dst, 82, 33), make_float3(0.5f, 0.3f, 0.2f), 1.0f, 0, "inside the box");
}

TEST(GrainCompositePass, MixZeroIsTheSourceExactlyAndAlphaIsAlwaysTheSources)
{
    for (float mix : {0.0f, 0.5f, 1.0f, 1.5f}) {
        BoxFrame f(1, 1);
        f.params.enableColors = 1;
        f.params.showSkinIndicator = 1;
        f.params.masterMix = mix;
        f.fill(f.a, kSkin, 0.9f);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                float* s = f.px(f.src, x, y);
                s[0] = 0.01f * x;
                s[1] = -0.2f;
                s[2] = 3.0f;
                s[3] = 0.5f + 0.005f * y;
            }
        f.grainComposite();
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const float* s = f.px(f.src, x, y);
                const float* o = f.px(f.dst, x, y);
                ASSERT_EQ(o[3], s[3]);
                if (mix == 0.0f) {
                    ASSERT_TRUE(o[0] == s[0] && o[1] == s[1] && o[2] == s[2]) << x << "," << y;
                }
            }
        // Outside the box the processed pixel is the marked skin colour; the mix blends it, unclamped.
        const float3 marked = kSkin + (make_float3(0, 1, 0) - kSkin) * 0.8f;
        const float* o = f.px(f.dst, 10, 10);
        EXPECT_NEAR(o[1], -0.2f + (marked.y + 0.2f) * mix, 1e-5) << mix;
        EXPECT_NEAR(o[2], 3.0f + (marked.z - 3.0f) * mix, 1e-5) << mix;
    }
}

}  // namespace
