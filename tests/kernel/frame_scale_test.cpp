// Pixel aspect and render scale as the spatial sizes use them: horizontal sizes over the pixel
// aspect, resolution-dependent sizes from the full-resolution width with their floors there, and
// values that are not positive and finite treated as 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"

namespace {

LumbraParams spatialRecord(float pixelAspect, float renderScale)
{
    LumbraParams p{};
    p.enableHalation = 1;
    p.halationMix = 1.0f;
    p.halationBlurAmt = 6.0f;
    p.halationBlurType = 1;
    p.enableFilmStock = 1;
    p.stockMtf = 1.0f;
    p.stockSharpen = 1.0f;
    p.enableFilmGrain = 1;
    p.grainStrength = 0.5f;
    p.grainPreset = 3;
    p.grainSize = 2.0f;
    p.grainSoftness = 0.6f;
    p.pixelAspect = pixelAspect;
    p.renderScale = renderScale;
    return p;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FrameScale, ValuesThatAreNotPositiveAndFiniteCountAsOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const LumbraParams unit = spatialRecord(1.0f, 1.0f);
    const LBGrainGeometry g1 = grain_geometry(&unit, 1920);
    for (float bad : {0.0f, -1.0f, -0.0f, nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        for (const LumbraParams& p : {spatialRecord(bad, 1.0f), spatialRecord(1.0f, bad), spatialRecord(bad, bad)}) {
            EXPECT_EQ(frame_pixel_aspect(&p) * frame_render_scale(&p), 1.0f);
            const LBGrainGeometry g = grain_geometry(&p, 1920);
            EXPECT_TRUE(sameBits(g.baseCell, g1.baseCell) && sameBits(g.baseCellH, g1.baseCellH));
            EXPECT_TRUE(sameBits(g.sigmaH, g1.sigmaH) && sameBits(g.gainH, g1.gainH));
            EXPECT_TRUE(sameBits(halation_sigmas_h(&p, 1920).w, halation_sigmas(&unit, 1920).w));
            EXPECT_TRUE(sameBits(stock_detail_sigmas_h(&p, 1920).z, stock_detail_sigmas(&unit, 1920).z));
        }
    }
}

TEST(FrameScale, SquarePixelsGiveTheSameSizesOnBothAxes)
{
    const LumbraParams p = spatialRecord(1.0f, 1.0f);
    for (int width : {320, 1920, 4096}) {
        const LBGrainGeometry g = grain_geometry(&p, width);
        EXPECT_TRUE(sameBits(g.baseCellH, g.baseCell) && sameBits(g.sigmaH, g.sigma) && sameBits(g.gainH, g.gain));
        EXPECT_EQ(g.halfWinH, g.halfWin);
        const float4 h = halation_sigmas_h(&p, width), v = halation_sigmas(&p, width);
        EXPECT_TRUE(sameBits(h.x, v.x) && sameBits(h.w, v.w));
        EXPECT_TRUE(sameBits(stock_detail_sigmas_h(&p, width).x, stock_detail_sigmas(&p, width).x));
    }
}

TEST(FrameScale, HorizontalSizesAreTheVerticalOnesOverThePixelAspect)
{
    for (float aspect : {2.0f, 1.33f, 0.9f}) {
        SCOPED_TRACE(aspect);
        const LumbraParams p = spatialRecord(aspect, 1.0f);
        const LumbraParams square = spatialRecord(1.0f, 1.0f);
        const LBGrainGeometry g = grain_geometry(&p, 1920);
        EXPECT_FLOAT_EQ(g.baseCell, grain_geometry(&square, 1920).baseCell);  // vertical unchanged
        EXPECT_FLOAT_EQ(g.baseCellH, g.baseCell / aspect);
        EXPECT_FLOAT_EQ(g.sigmaH, g.sigma / aspect);
        // The cell and the PSF shrink together, so the horizontal gain is the vertical one.
        EXPECT_NEAR(g.gainH, g.gain, 1e-5f);
        const float4 h = halation_sigmas_h(&p, 1920), v = halation_sigmas(&p, 1920);
        EXPECT_FLOAT_EQ(v.w, halation_sigmas(&square, 1920).w);
        EXPECT_FLOAT_EQ(h.w, v.w / aspect);
        const float3 dh = stock_detail_sigmas_h(&p, 1920), dv = stock_detail_sigmas(&p, 1920);
        EXPECT_FLOAT_EQ(dh.x, dv.x / aspect);
        EXPECT_FLOAT_EQ(dh.z, dv.z / aspect);
    }
}

// A proxy's sizes are the full render's scaled down, floors included: the floors are those of
// the full-resolution width, not of the proxy's.
TEST(FrameScale, ProxySizesAreTheFullRenderSizesScaled)
{
    const LumbraParams full = spatialRecord(1.0f, 1.0f);
    for (int fullWidth : {1920, 3840, 640}) {
        for (float scale : {0.5f, 0.25f}) {
            SCOPED_TRACE(testing::Message() << fullWidth << " at " << scale);
            const LumbraParams proxy = spatialRecord(1.0f, scale);
            const int width = int(fullWidth * scale);
            const LBGrainGeometry gf = grain_geometry(&full, fullWidth), gp = grain_geometry(&proxy, width);
            EXPECT_FLOAT_EQ(gp.baseCell, gf.baseCell * scale);
            EXPECT_FLOAT_EQ(gp.sigma, gf.sigma * scale);
            EXPECT_FLOAT_EQ(stock_detail_sigmas(&proxy, width).x, stock_detail_sigmas(&full, fullWidth).x * scale);
            EXPECT_FLOAT_EQ(halation_radius(&proxy, width), halation_radius(&full, fullWidth) * scale);
        }
    }
    // The floors of a small full frame still hold for its proxies: a 320-wide frame is under both.
    const LumbraParams quarter = spatialRecord(1.0f, 0.25f);
    EXPECT_FLOAT_EQ(grain_geometry(&quarter, 80).resScale, 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(stock_detail_sigmas(&quarter, 80).y, kSharpSigma * 0.25f * 0.25f);
}

// With the project's format known, the sizes follow its width, whatever the frame's own: a frame
// with overscan or a crop of the format gets the sizes of the format's full frame. A format width
// that is not positive and finite is unknown, and the frame's width stands in.
TEST(FrameScale, TheFormatsWidthSetsTheSizesWhenItIsKnown)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        const LumbraParams whole = spatialRecord(1.0f, scale);
        const int formatWidth = 1920, scaled = int(formatWidth * scale);
        for (int width : {scaled / 3, scaled + 128, 2 * scaled}) {
            SCOPED_TRACE(width);
            LumbraParams p = whole;
            p.formatWidth = float(formatWidth);
            EXPECT_EQ(grain_geometry(&p, width).baseCell, grain_geometry(&whole, scaled).baseCell);
            EXPECT_EQ(grain_geometry(&p, width).sigma, grain_geometry(&whole, scaled).sigma);
            EXPECT_EQ(stock_detail_sigmas(&p, width).z, stock_detail_sigmas(&whole, scaled).z);
            EXPECT_EQ(halation_radius(&p, width), halation_radius(&whole, scaled));
        }
        for (float unknown : {0.0f, -1920.0f, NAN, INFINITY}) {
            LumbraParams p = whole;
            p.formatWidth = unknown;
            EXPECT_EQ(halation_radius(&p, 700), halation_radius(&whole, 700)) << unknown;
            EXPECT_EQ(grain_geometry(&p, 700).baseCell, grain_geometry(&whole, 700).baseCell) << unknown;
        }
    }
}

}  // namespace
