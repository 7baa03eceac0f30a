// The per-pixel maths of the colour stage, checked against closed forms, worked figures and
// double-precision evaluations of the same formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "pipeline/kernel/color.h"

namespace {

using D3 = std::array<double, 3>;

void expectNear3(float3 got, D3 want, double tol, const char* what)
{
    EXPECT_NEAR(got.x, want[0], tol) << what << " R";
    EXPECT_NEAR(got.y, want[1], tol) << what << " G";
    EXPECT_NEAR(got.z, want[2], tol) << what << " B";
}

void expectNear3(float3 got, float3 want, double tol, const char* what)
{
    expectNear3(got, D3{want.x, want.y, want.z}, tol, what);
}

// Circular distance of two hues in turns.
double hueDistance(double a, double b)
{
    double d = std::fabs(a - b);
    d -= std::floor(d);
    return std::min(d, 1.0 - d);
}

// ---- Rotations and the spherical model ---------------------------------------------------------

TEST(ColorRotation, RightHandedAboutEachAxis)
{
    struct Case {
        float3 axis;
        float3 in;
        D3 want;
    };
    const float q = 0.5f * LB_PI;
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  // x -> y about z
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // y -> z about x
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  // z -> x about y
    };
    for (const Case& c : cases)
        expectNear3(lb_mat3_apply(make_rot_mat(c.axis, q), c.in), c.want, 1e-6, "quarter turn");
}

TEST(ColorRotation, SphereGeometryCarriesGreyOntoTheRedAxis)
{
    LBSphereGeom g = make_sphere_geom();
    float3 rc = lb_mat3_apply(g.r2, lb_mat3_apply(g.r1, make_float3(0.4f, 0.4f, 0.4f)));
    expectNear3(rc, D3{0.4 * std::sqrt(3.0), 0, 0}, 1e-6, "grey");
    // The inverses undo the forward rotations.
    float3 v = make_float3(0.3f, -0.2f, 0.9f);
    expectNear3(lb_mat3_apply(g.r1Inv, lb_mat3_apply(g.r2Inv, lb_mat3_apply(g.r2, lb_mat3_apply(g.r1, v)))), v, 1e-6,
                "round trip");
}

TEST(ColorSpherical, RoundTripAndGreyHasNoSaturation)
{
    LBSphereGeom g = make_sphere_geom();
    const float3 colours[] = {{0.6f, 0.4f, 0.3f}, {0.1f, 0.8f, 0.2f},  {0.2f, 0.3f, 1.2f},
                              {1.0f, 0.0f, 1.0f}, {0.05f, 0.0f, 0.0f}, {0.7f, 0.7f, 0.7f}};
    for (float3 c : colours) {
        float3 s = rgb_to_spherical(c, g);
        EXPECT_GE(s.x, 0.0f);
        EXPECT_LT(s.x, 1.0f);
        EXPECT_NEAR(s.z, std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z), 1e-6);
        expectNear3(spherical_to_rgb(s.x, s.y, s.z, g), c, 2e-6, "spherical round trip");
    }
    EXPECT_NEAR(rgb_to_spherical(make_float3(0.7f, 0.7f, 0.7f), g).y, 0.0, 1e-3);
}

// The same separation evaluated in double precision, independently of the float matrices.
D3 technicolorReference(D3 in, double strength)
{
    auto rot = [](D3 a, double ang, D3 v) {
        double c = std::cos(ang), s = std::sin(ang), t = 1 - c;
        D3 cross = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
        double dot = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
        return D3{c * v[0] + s * cross[0] + t * dot * a[0], c * v[1] + s * cross[1] + t * dot * a[1],
                  c * v[2] + s * cross[2] + t * dot * a[2]};
    };
    const double pi = 3.14159265358979323846;
    const D3 axis = {0, -1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}, red = {1, 0, 0};
    const double ang = std::acos(1 / std::sqrt(3.0));
    double str = strength * 0.75;
    D3 ws = {std::max(in[0] - str * in[1] + str * in[2], 0.0), std::max(in[1] - str * in[0] + str * in[2], 0.0),
             std::max(in[2] - str * in[0] + str * in[1], 0.0)};
    D3 rc = rot(red, 0.75 * pi, rot(axis, -ang, ws));
    double hue = std::atan2(rc[2], rc[1]);
    double sat = std::atan2(std::hypot(rc[1], rc[2]), rc[0]);
    double val = std::sqrt(rc[0] * rc[0] + rc[1] * rc[1] + rc[2] * rc[2]);
    hue += 0.03 * strength * 2 * pi;
    sat = std::pow(std::max(0.6 * sat, 0.0), 1 / 1.08);
    D3 dir = {val * std::cos(sat), val * std::cos(hue) * std::sin(sat), val * std::sin(hue) * std::sin(sat)};
    D3 out = rot(axis, ang, rot(red, -0.75 * pi, dir));
    auto lum = [](D3 x) { return 0.29912 * x[0] + 0.58749 * x[1] + 0.11437 * x[2]; };
    double shift = lum(out) - lum(in);
    for (double& v : out)
        v = std::max(v - shift, 0.0);
    return out;
}

TEST(ColorTechnicolor, MatchesDoublePrecisionSeparation)
{
    LBSphereGeom g = make_sphere_geom();
    struct Case {
        D3 in;
        float strength;
    };
    const Case cases[] = {
        {{0.6, 0.4, 0.3}, 1.0f}, {{0.2, 0.5, 0.7}, 0.5f}, {{0.9, 0.2, 0.1}, 0.8f}, {{0.1, 0.9, 0.05}, 0.25f}};
    for (const Case& c : cases) {
        float3 in = make_float3(float(c.in[0]), float(c.in[1]), float(c.in[2]));
        expectNear3(apply_technicolor(in, c.strength, g), technicolorReference(c.in, c.strength), 2e-5, "technicolor");
    }
}

TEST(ColorTechnicolor, LeavesGreysGrey)
{
    LBSphereGeom g = make_sphere_geom();
    for (float v : {0.0f, 0.18f, 0.5f, 1.3f}) {
        float3 out = apply_technicolor(make_float3(v, v, v), 1.0f, g);
        expectNear3(out, D3{v, v, v}, 2e-6, "grey");
    }
}

// ---- Saturation about the maximum --------------------------------------------------------------

TEST(ColorSaturation, ZeroGivesTheBrightestChannelsGreyAndOneIsNeutral)
{
    float3 c = make_float3(0.3f, 0.7f, 0.2f);
    float3 grey = apply_saturation_to_max(c, make_float3(0, 0, 0));
    EXPECT_EQ(grey.x, 0.7f);
    EXPECT_EQ(grey.y, 0.7f);
    EXPECT_EQ(grey.z, 0.7f);
    // Neutral to rounding: (c - max) + max need not give c back bit for bit.
    expectNear3(apply_saturation_to_max(c, make_float3(1, 1, 1)), c, 1e-7, "saturation 1");
    // Above 1 the channels move away from the maximum: darker, richer, not brighter.
    float3 rich = apply_saturation_to_max(c, make_float3(2, 2, 2));
    expectNear3(rich, D3{-0.1, 0.7, -0.3}, 1e-6, "saturation 2");
}

// ---- HSV ----------------------------------------------------------------------------------------

TEST(ColorHsv, KnownHuesAndRoundTrip)
{
    struct Case {
        float3 rgb;
        D3 hsv;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{1, 1, 0}, {1.0 / 6, 1, 1}},
        {{0, 1, 0}, {2.0 / 6, 1, 1}},
        {{0, 1, 1}, {3.0 / 6, 1, 1}},
        {{0, 0, 1}, {4.0 / 6, 1, 1}},
        {{1, 0, 1}, {5.0 / 6, 1, 1}},
        {{0.5f, 0.25f, 0.25f}, {0, 0.5, 0.5}},
        {{0.4f, 0.4f, 0.4f}, {0, 0, 0.4}},
    };
    for (const Case& c : cases) {
        float3 hsv = rgb_to_hsv_lb(c.rgb);
        expectNear3(hsv, c.hsv, 1e-6, "rgb_to_hsv_lb");
        expectNear3(hsv_to_rgb_lb(hsv.x, hsv.y, hsv.z), c.rgb, 1e-6, "hsv_to_rgb_lb");
    }
    // Every sector of the inverse, through an off-centre hue in each.
    for (int i = 0; i < 6; ++i) {
        float h = (i + 0.3f) / 6.0f;
        float3 rgb = hsv_to_rgb_lb(h, 0.6f, 0.8f);
        expectNear3(rgb_to_hsv_lb(rgb), D3{h, 0.6, 0.8}, 1e-6, "sector round trip");
    }
}

TEST(ColorHsv, RedWithBlueAHairAboveGreenWrapsToZero)
{
    // (G - B) / d + 6 rounds to exactly 6 here; the hue must come back as 0, not 1.
    float g = 0.2f;
    float b = std::nextafter(g, 1.0f);
    float3 hsv = rgb_to_hsv_lb(make_float3(0.8f, g, b));
    EXPECT_GE(hsv.x, 0.0f);
    EXPECT_LT(hsv.x, 1.0f);
    EXPECT_LT(hueDistance(hsv.x, 0.0), 1e-6);
}

// ---- CMYG, HSV method ---------------------------------------------------------------------------

TEST(ColorCmygHsv, NeutralControlsLeaveThePixelExactly)
{
    const float3 colours[] = {{0.6f, 0.4f, 0.3f}, {0.1f, 0.8f, 0.9f}, {1.2f, 0.0f, 0.5f}, {0.3f, 0.3f, 0.3f}};
    for (float3 c : colours) {
        float3 out = apply_cmyg_hsv(c, 1, 1, 1, 1);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.z, c.z);
    }
}

TEST(ColorCmygHsv, EachControlActsOnItsOwnHueAndKeepsLuminance)
{
    struct Case {
        float3 rgb;
        float cy, ma, ye, gr;
    };
    // A pure region colour under its own control at 0.5: less saturated, same hue and luminance.
    const Case cases[] = {
        {{0.2f, 0.6f, 0.6f}, 0.5f, 1, 1, 1},  // cyan
        {{0.6f, 0.2f, 0.6f}, 1, 0.5f, 1, 1},  // magenta
        {{0.6f, 0.6f, 0.2f}, 1, 1, 0.5f, 1},  // yellow
        {{0.2f, 0.6f, 0.2f}, 1, 1, 1, 0.5f},  // green
    };
    for (const Case& c : cases) {
        float3 out = apply_cmyg_hsv(c.rgb, c.cy, c.ma, c.ye, c.gr);
        float3 in = rgb_to_hsv_lb(c.rgb), res = rgb_to_hsv_lb(out);
        EXPECT_LT(res.y, in.y - 0.05f);
        EXPECT_LT(hueDistance(res.x, in.x), 1e-5);
        EXPECT_NEAR(get_lum709(out), get_lum709(c.rgb), 1e-5);
    }
    // Cyan's control does not reach red.
    float3 red = make_float3(0.8f, 0.2f, 0.2f);
    float3 out = apply_cmyg_hsv(red, 0.0f, 1, 1, 1);
    EXPECT_EQ(out.x, red.x);
    EXPECT_EQ(out.y, red.y);
    EXPECT_EQ(out.z, red.z);
}

TEST(ColorCmygHsv, RedWithBlueAHairAboveGreenStaysRed)
{
    float g = 0.2f;
    for (float b : {std::nextafter(g, 1.0f), g + 1e-4f}) {
        float3 out = apply_cmyg_hsv(make_float3(0.8f, g, b), 1.0f, 1.8f, 1.0f, 1.0f);
        float3 hsv = rgb_to_hsv_lb(out);
        EXPECT_LT(hueDistance(hsv.x, 0.0), 1e-3) << "blue " << b;
        EXPECT_GT(out.x, out.y + 0.5f);
        EXPECT_NEAR(out.y, out.z, 1e-3);
    }
}

// ---- Reuleaux and skin tone ---------------------------------------------------------------------

TEST(ColorReuleaux, RoundTrip)
{
    const float3 colours[] = {{0.75f, 0.57f, 0.47f}, {0.2f, 0.5f, 0.9f}, {0.9f, 0.1f, 0.2f},
                              {0.1f, 0.8f, 0.3f},    {0.3f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.0f}};
    for (float3 c : colours)
        expectNear3(reuleaux_to_rgb(rgb_to_reuleaux(c)), c, 2e-6, "reuleaux round trip");
    float3 black = rgb_to_reuleaux(make_float3(0, 0, 0));
    EXPECT_EQ(black.y, 0.0f);
    expectNear3(reuleaux_to_rgb(black), D3{0, 0, 0}, 0, "black");
}

TEST(ColorSkinTone, MovesSkinHueAndKeepsOtherSectors)
{
    const float3 skin = make_float3(0.75f, 0.57f, 0.47f);
    // Evaluated in double precision: warmer turns the skin redder, cooler more yellow; the maximum
    // channel stays.
    expectNear3(apply_skin_tone(skin, 0.3f), D3{0.75, 0.537, 0.5024}, 2e-5, "warmer");
    expectNear3(apply_skin_tone(skin, -0.3f), D3{0.75, 0.6301255230, 0.4916317992}, 2e-5, "cooler");

    // Sectors from green through blue, and greys, come back as they went in.
    const float3 kept[] = {
        {0.1f, 0.3f, 0.8f}, {0.2f, 0.2f, 0.6f}, {0.1f, 0.9f, 0.5f}, {0.4f, 0.4f, 0.4f}, {0.0f, 0.0f, 0.0f}};
    for (float3 c : kept)
        for (float adj : {-0.5f, 0.2f, 0.5f})
            expectNear3(apply_skin_tone(c, adj), c, 2e-6, "unchanged sector");
}

// Pixels whose brightest channel is 0 and whose others are negative (shadows under the film matrix)
// have value 0; the map back then divides 0 by a term that can itself be 0. Their output is black, the
// limit of the map as the value goes to 0, never NaN.
TEST(ColorSkinTone, ZeroValueWithNegativeChannelsGivesBlack)
{
    const float3 dark[] = {
        {-0.042f, -0.030f, 0.0f}, {0.0f, -0.2f, -0.1f}, {-0.5f, 0.0f, -0.5f}, {-1e-6f, 0.0f, -3e-6f}};
    for (float3 c : dark)
        for (float adj : {-0.5f, -0.1f, 0.3f, 0.5f}) {
            const float3 out = apply_skin_tone(c, adj);
            EXPECT_TRUE(out.x == 0.0f && out.y == 0.0f && out.z == 0.0f)
                << "(" << c.x << ", " << c.y << ", " << c.z << ") at " << adj << " gave (" << out.x << ", " << out.y
                << ", " << out.z << ")";
        }
}

// ---- Film density -------------------------------------------------------------------------------

TEST(ColorDensity, LowersSaturatedColoursKeepsHueAndFloorsAt19)
{
    const float3 c = make_float3(0.8f, 0.3f, 0.2f);
    const double luma = 0.2126 * 0.8 + 0.7152 * 0.3 + 0.0722 * 0.2;
    const float3 in = rgb_to_hsv_lb(c);
    struct Case {
        float density;
        double satA;
    };
    for (Case k : {Case{1.0f, 0.5}, Case{3.0f, 0.25}, Case{19.0f, 0.05}, Case{40.0f, 0.05}}) {
        float3 out = apply_film_density(c, k.density);
        float3 hsv = rgb_to_hsv_lb(out);
        // The maximum channel is that of the colour desaturated towards luma; the hue stays and
        // the saturation is given back, up to full.
        double mx = luma + (0.8 - luma) * k.satA, mn = luma + (0.2 - luma) * k.satA;
        EXPECT_NEAR(hsv.z, mx, 1e-6) << k.density;
        EXPECT_LT(hueDistance(hsv.x, in.x), 1e-5) << k.density;
        EXPECT_NEAR(hsv.y, std::min((mx - mn) / mx / k.satA, 1.0), 1e-5) << k.density;
    }
    float3 a = apply_film_density(c, 19.0f), b = apply_film_density(c, 1000.0f);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    expectNear3(apply_film_density(make_float3(0.4f, 0.4f, 0.4f), 2.0f), D3{0.4, 0.4, 0.4}, 1e-6, "grey");
}

// ---- Split tone ---------------------------------------------------------------------------------

TEST(ColorSplitTone, HueColours)
{
    struct Case {
        float hue;
        D3 rgb;
    };
    const Case cases[] = {{0, {1, 0, 0}},   {60, {1, 1, 0}},  {120, {0, 1, 0}}, {180, {0, 1, 1}},
                          {240, {0, 0, 1}}, {300, {1, 0, 1}}, {720, {1, 0, 0}}, {30, {1, 0.5, 0}}};
    for (const Case& c : cases)
        expectNear3(hue_to_rgb_lb(c.hue), c.rgb, 1e-5, "hue_to_rgb_lb");
    float3 a = hue_to_rgb_lb(-30.0f), b = hue_to_rgb_lb(330.0f);
    expectNear3(a, b, 1e-5, "-30 is 330");
    expectNear3(a, D3{1, 0, 0.5}, 1e-5, "330");
}

// The sextant positions wrap by comparison instead of fmodf: the same bits at the ends of the range,
// where the fraction of a tiny negative hue rounds up to a whole turn (position 6), at the sextant
// borders, and where a channel's offset position passes 6.
TEST(ColorSplitTone, SextantWrapIsTheLibraryModulo)
{
    const float hues[] = {-1e-7f,  -1e-30f, -0.0f,      0.0f,   1e-7f,  59.999996f, 60.0f,      119.99999f, 120.0f,
                          180.0f,  200.0f,  239.99998f, 240.0f, 300.0f, 320.0f,     359.99997f, 360.0f,     720.0f,
                          -360.0f, -45.0f,  30.0f,      90.0f,  150.0f, 270.0f,     1e7f,       -1e7f,      123.456f};
    for (float hue : hues) {
        const float h6 = 6.0f * lb_fractf(hue / 360.0f);
        const float3 got = hue_to_rgb_lb(hue);
        const float want[3] = {std::fmod(h6, 6.0f), std::fmod(h6 + 4.0f, 6.0f), std::fmod(h6 + 2.0f, 6.0f)};
        const float gotChannels[3] = {got.x, got.y, got.z};
        for (int c = 0; c < 3; ++c) {
            const float ref = lb_clampf(std::fabs(want[c] - 3.0f) - 1.0f, 0.0f, 1.0f);
            EXPECT_EQ(gotChannels[c], ref) << "hue " << hue << " channel " << c;
        }
    }
}

double smoothstepRef(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / std::max(e1 - e0, 0.000001), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

TEST(ColorSplitTone, ShadowAndHighlightBands)
{
    // Pivot 0.5, width 0.2: below 0.4 the shadow hue (red, 0 degrees), above 0.6 its opposite
    // (cyan), between untouched.
    const float amount = 0.8f;
    struct Case {
        float grey;
        D3 tone;  // 1 where the tone colour keeps the channel
        bool shadow;
        bool highlight;
    };
    const Case cases[] = {{0.2f, {1, 0, 0}, true, false},
                          {0.39f, {1, 0, 0}, true, false},
                          {0.5f, {1, 1, 1}, false, false},
                          {0.6f, {1, 1, 1}, false, false},
                          {0.8f, {0, 1, 1}, false, true}};
    for (const Case& c : cases) {
        float3 out = apply_split_tone(make_float3(c.grey, c.grey, c.grey), 0.5f, 0.2f, amount, 0.0f);
        double luma = c.grey;  // a grey's luma is its level (to rounding)
        double m = c.shadow      ? (1 - smoothstepRef(0, 0.4, luma)) * amount
                   : c.highlight ? smoothstepRef(0.6, 1, luma) * amount
                                 : 0.0;
        D3 want;
        for (int i = 0; i < 3; ++i)
            want[i] = c.grey * (1 - m) + c.tone[i] * c.grey * m;
        expectNear3(out, want, 1e-6, "split tone band");
    }
}

TEST(ColorSplitTone, PivotWithinHalfWidthGivesNoShadowTint)
{
    // lb = max(0, 0.1 - 0.15) = 0: no luma in [0, 1] lies below it.
    for (float v : {0.0f, 0.01f, 0.2f}) {
        float3 out = apply_split_tone(make_float3(v, v, v), 0.1f, 0.3f, 2.0f, 45.0f);
        expectNear3(out, D3{v, v, v}, 0, "no shadow tint");
    }
    float3 none = apply_split_tone(make_float3(0.9f, 0.1f, 0.1f), 0.5f, 0.2f, 0.0001f, 0.0f);
    expectNear3(none, D3{0.9f, 0.1f, 0.1f}, 0, "amount at the threshold");
}

}  // namespace
