// The skin-tone indicator and the curve/waveform box, per pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/kernel/overlays.h"

namespace {

// Calls the overlay kernel one pixel at a time and compares the colours with values worked out
// here in double precision. The skin tests build their pixels backwards: skinLineDeg gives the hue
// angle of a reference skin colour, and fromYcc turns a luma, a chroma radius and an angle
// measured from that line into RGB. The box tests pin the integer rectangle first, then the colour
// at box-relative positions, and last the blend into a pixel.
const double kPi = 3.14159265358979323846;

// The RGB of a Rec.709 (Y, Cb, Cr) triple, inverted in double precision.
float3 fromYcc(double y, double cb, double cr)
{
    double r = y + 2 * cr * (1 - 0.2126);
    double b = y + 2 * cb * (1 - 0.0722);
    // Green is solved from the luma sum, so the triple keeps the luma asked for. Nothing is
    // clamped: a luma of 1.2 gives channels above 1.
    double g = (y - 0.2126 * r - 0.0722 * b) / 0.7152;
    return make_float3(float(r), float(g), float(b));
}

double skinLineDeg()
{
    // Y is 0.601048, which gives Cr = 0.0946 and Cb = -0.0706. atan2 takes Cr first, so the angle
    // is measured from the Cb axis, and callers must use the cosine for Cb and the sine for Cr.
    double y = 0.2126 * 0.75 + 0.7152 * 0.57 + 0.0722 * 0.47;
    return std::atan2(0.5 * (0.75 - y) / (1 - 0.2126), 0.5 * (0.47 - y) / (1 - 0.0722)) * 180 / kPi;
}

void expectEq3(float3 got, float3 want, double tol, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST(SkinIndicator, ReferenceSkinTurnsGreenAtFullOpacity)
{
    float3 ycc = rgb_to_ycbcr709(make_float3(0.75f, 0.57f, 0.47f));
    EXPECT_NEAR(ycc.x, 0.601048, 1e-6);
    EXPECT_NEAR(std::hypot(ycc.y, ycc.z), 0.1180418, 1e-6);
    EXPECT_NEAR(skinLineDeg(), 126.74736, 1e-5);
    expectEq3(apply_skin_indicator(make_float3(0.75f, 0.57f, 0.47f), 10.0f, 1.0f), make_float3(0, 1, 0), 1e-6,
              "on the skin line");
}

TEST(SkinIndicator, RedOffTheLineAndPartialInBetween)
{
    const double line = skinLineDeg() * kPi / 180;
    // 180 degrees away, plausible chroma and luma: fully red.
    float3 opposite = fromYcc(0.5, 0.1 * std::cos(line + kPi), 0.1 * std::sin(line + kPi));
    expectEq3(apply_skin_indicator(opposite, 10.0f, 1.0f), make_float3(1, 0.1f, 0.1f), 1e-6, "opposite");
    // At half opacity the pixel goes half way.
    float3 half = apply_skin_indicator(opposite, 10.0f, 0.5f);
    expectEq3(half, make_float3(0.5f * (opposite.x + 1), 0.5f * (opposite.y + 0.1f), 0.5f * (opposite.z + 0.1f)), 1e-6,
              "half opacity");
    // 10 degrees off with tolerance 10: err = smoothstep(3, 20, 10).
    float3 near = fromYcc(0.5, 0.1 * std::cos(line + 10 * kPi / 180), 0.1 * std::sin(line + 10 * kPi / 180));
    // t = 7/17 = 0.412 gives err = 0.369, and the marker moves from green (0, 1, 0) towards red
    // (1, 0.1, 0.1) by that share: about (0.369, 0.668, 0.037).
    double t = (10.0 - 3) / 17, err = t * t * (3 - 2 * t);
    expectEq3(apply_skin_indicator(near, 10.0f, 1.0f), make_float3(float(err), float(1 - 0.9 * err), float(0.1 * err)),
              1e-5, "ten degrees off");
}

TEST(SkinIndicator, ImplausiblePixelsAreNeverMarked)
{
    const double line = skinLineDeg() * kPi / 180;
    struct Case {
        const char* what;
        double y, chroma;
    };
    // The coloured pixels all lie on the skin line, so hue cannot be what rejects them. At luma
    // 0.5 a chroma of 0.010 is too little and 0.28 too much; luma 0.06 is too dark and 0.97 too
    // bright.
    const Case cases[] = {{"grey", 0.5, 0.0},        {"near grey", 0.5, 0.010},  {"strong colour", 0.5, 0.28},
                          {"stronger", 0.5, 0.35},   {"deep shadow", 0.06, 0.1}, {"black", 0.0, 0.05},
                          {"highlight", 0.97, 0.05}, {"over white", 1.2, 0.05}};
    for (const Case& c : cases) {
        float3 in = fromYcc(c.y, c.chroma * std::cos(line), c.chroma * std::sin(line));
        float3 out = apply_skin_indicator(in, 10.0f, 0.8f);
        // Compared without a tolerance: a rejected pixel must come back unchanged, not blended
        // with a tiny weight.
        EXPECT_EQ(out.x, in.x) << c.what;
        EXPECT_EQ(out.y, in.y) << c.what;
        EXPECT_EQ(out.z, in.z) << c.what;
    }
}

TEST(OverlayBox, GeometryOnAFullHdFrame)
{
    LBOverlayBox b = overlay_box(1920, 1080, 0.8f, 0.1f, 0.1f);
    EXPECT_EQ(b.dw, 192);
    EXPECT_EQ(b.dh, 108);
    EXPECT_EQ(b.sx, 1536);
    EXPECT_EQ(b.sy, 108);
    EXPECT_TRUE(b.drawn);
    struct Probe {
        int x, y;
        bool inside;
    };
    // The box is half open. Columns run from 1536 to 1536 + 192 - 1 = 1727 and rows from 108 to
    // 215, so column 1728 and row 216 are already outside.
    const Probe probes[] = {{1536, 108, true},  {1535, 108, false}, {1727, 215, true},
                            {1728, 150, false}, {1600, 107, false}, {1600, 216, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(bool(overlay_box_contains(b, p.x, p.y)), p.inside) << p.x << "," << p.y;
}

TEST(OverlayBox, TooSmallOrUnusableBoxesAreNotDrawn)
{
    // Sizes round down and a side needs five pixels: 49 * 0.1 = 4.9 becomes 4 and fails, while 50
    // * 0.1 gives 5 and passes.
    EXPECT_FALSE(overlay_box(49, 1080, 0, 0, 0.1f).drawn);  // 4 columns
    EXPECT_TRUE(overlay_box(50, 50, 0, 0, 0.1f).drawn);     // 5 x 5
    EXPECT_FALSE(overlay_box(1920, 49, 0, 0, 0.1f).drawn);
    // Values no parameter can hold must still give a defined, empty box.
    EXPECT_FALSE(overlay_box(1920, 1080, 0.5f, 0.5f, NAN).drawn);
    EXPECT_FALSE(overlay_box(1920, 1080, 0.5f, 0.5f, -3.0f).drawn);
    // Casting 1e30 or NaN straight to int is undefined in C++, so both have to be dealt with
    // before the conversion.
    LBOverlayBox far = overlay_box(1920, 1080, 1e30f, NAN, 0.2f);
    EXPECT_FALSE(overlay_box_contains(far, 1900, 0));
}

// The -1 defaults put both waveform levels outside the box, so no trace appears unless a case asks
// for one.
float3 drawAt(float ox, float oy, int curve, int wave, float ol = -1, float pl = -1)
{
    // Contrast +0.5 about pivot 0.4, neutral roll-offs, S-curve.
    return overlay_draw_color(ox, oy, curve, wave, 0.5f, 0.4f, 0.5f, 0.5f, 0, ol, pl);
}

TEST(OverlayBox, DrawingRulesInTheirOrder)
{
    const float3 bg = make_float3(0.1f, 0.1f, 0.1f), grey = make_float3(0.4f, 0.4f, 0.4f);
    const float3 magenta = make_float3(1, 0, 1), yellow = make_float3(1, 1, 0), white = make_float3(1, 1, 1);
    const float3 green = make_float3(0, 1, 0);
    // The curve half maps ox 0 to 0.5 onto inputs 0 to 1, so the curve case at ox = 0.35 needs the
    // output for input 0.7.
    const float cv = apply_contrast_ch(0.7f, 0.5f, 0.4f, 0.5f, 0.5f, 0);
    struct Case {
        const char* what;
        float ox, oy;
        int curve, wave;
        float ol, pl;
        float3 want;
    };
    // Some rows put two marks on one point to fix which wins. At ox = 0.2 the input is 0.4, the
    // pivot, which contrast leaves in place, so curve and marker meet there. The trace rows
    // bracket its reach: a level 0.005 away is hit, one 0.01 away is missed.
    const Case cases[] = {
        {"background", 0.1f, 0.9f, 1, 1, -1, -1, bg},
        {"divider", 0.501f, 0.9f, 1, 1, -1, -1, grey},
        {"no divider with one overlay", 0.501f, 0.9f, 0, 1, -1, -1, bg},
        {"diagonal", 0.45f, 0.9f, 1, 0, -1, -1, grey},
        {"18% guide across", 0.3f, 0.18f, 1, 0, -1, -1, magenta},
        {"18% guide along", 0.09f, 0.9f, 1, 0, -1, -1, magenta},
        {"curve", 0.35f, cv, 1, 0, -1, -1, white},
        {"pivot marker over curve", 0.2f, 0.4f, 1, 0, -1, -1, yellow},
        {"only waveform: left half is background", 0.2f, 0.4f, 0, 1, -1, -1, bg},
        {"only curve: right half is background", 0.8f, 0.18f, 1, 0, 0.18f, 0.18f, bg},
        {"wave 18% line", 0.8f, 0.18f, 0, 1, -1, -1, magenta},
        {"wave pivot line", 0.8f, 0.4f, 0, 1, -1, -1, yellow},
        {"before trace", 0.8f, 0.6f, 0, 1, 0.605f, -1, green},
        {"after trace over before", 0.8f, 0.6f, 0, 1, 0.6f, 0.595f, white},
        {"trace over pivot line", 0.8f, 0.4f, 0, 1, 0.4f, -1, green},
        {"trace misses", 0.8f, 0.6f, 0, 1, 0.61f, 0.59f, bg},
    };
    for (const Case& c : cases)
        expectEq3(drawAt(c.ox, c.oy, c.curve, c.wave, c.ol, c.pl), c.want, 0, c.what);
}

TEST(OverlayBox, NeutralCurveHidesTheDiagonal)
{
    // With zero contrast the output equals the input, so the curve runs along oy = 2 * ox. The
    // samples keep clear of ox = 0.09 and 0.25, where the 18% guide and the pivot marker belong.
    for (float ox : {0.05f, 0.2f, 0.33f, 0.45f}) {
        float3 dc = overlay_draw_color(ox, 2 * ox, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0, -1, -1);
        expectEq3(dc, make_float3(1, 1, 1), 0, "curve over diagonal");
    }
}

TEST(OverlayBox, PixelIsBlendedAtEightyPercentRelativeToTheWholeBox)
{
    // A box reaching past the frame: coordinates stay relative to the full box.
    LBOverlayBox b = overlay_box(100, 100, 0.9f, 0.0f, 0.5f);
    EXPECT_EQ(b.sx, 90);
    EXPECT_EQ(b.dw, 50);
    float3 c = make_float3(0.5f, 0.5f, 0.5f);
    // Column 99 is ox = 9 / 50 = 0.18, still the curve half (clipped to the frame it would be the
    // right half); row 9 is oy = 0.18, the horizontal 18% guide.
    float3 out = apply_overlay_box(c, b, 99, 9, 1, 0, 0.0f, 0.5f, 0.5f, 0.5f, 0, 0.0f);
    expectEq3(out, make_float3(0.5f + 0.5f * 0.8f, 0.5f - 0.5f * 0.8f, 0.5f + 0.5f * 0.8f), 1e-6, "magenta guide");
}

}  // namespace
