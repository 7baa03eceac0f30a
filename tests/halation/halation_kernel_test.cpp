// Per-pixel halation maths and its per-frame geometry, checked against the formulas evaluated in
// double precision and against the worked figures for a 1920-wide frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "pipeline/kernel/halation.h"
#include "tests/support/Records.h"

namespace {

LumbraParams defaultHalation()
{
    LumbraParams p = lbtest::zeroRecord();
    lbtest::setHalationDefaults(p);
    return p;
}

float lane(float4 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w; }

TEST(HalationActive, NeedsSwitchMixAndSize)
{
    struct Case {
        int enable;
        float mix, amt;
        bool active;
    } cases[] = {
        {1, 0.5f, 3.0f, true},  {0, 0.5f, 3.0f, false},  {1, 0.0f, 3.0f, false},
        {1, 0.5f, 0.0f, false}, {1, -0.1f, 3.0f, false}, {1, 0.5f, NAN, false},
    };
    for (const Case& c : cases) {
        LumbraParams p = defaultHalation();
        p.enableHalation = c.enable;
        p.halationMix = c.mix;
        p.halationBlurAmt = c.amt;
        EXPECT_EQ(halation_active(&p), c.active) << c.enable << " " << c.mix << " " << c.amt;
        if (!c.active) {
            EXPECT_EQ(halation_mask(make_float3(50.0f, 50.0f, 50.0f), &p), 0.0f);
        }
    }
}

TEST(HalationGeometry, WorkedFiguresAndBounds)
{
    const double expSigma[4] = {0.3000, 0.7324, 1.4305, 2.7940};
    struct Case {
        int style, blurType;
        float amt;
        int width;
        int halfWindow;
    } cases[] = {
        {0, 0, 3.0f, 1920, 8},                              // node default: R 4.82, sigma 2.41
        {0, 1, 3.0f, 1920, 14},                             // node, exponential: r0 1.61, widest sigma 4.48
        {1, 1, 30.0f, 3840, 322},                           // the largest glow a UHD frame gets
        {1, 0, 30.0f, 3840, 173},   {1, 1, 0.001f, 16, 3},  // r0 floored at 0.25, so the widest sigma is 0.6985
        {1, 0, 0.001f, 16, 1},                              // sigma floored at 0.25, window at 1
        {1, 0, 1.0e9f, 1920, 2048},                         // window capped
    };
    for (const Case& c : cases) {
        LumbraParams p = defaultHalation();
        p.halationStyle = c.style;
        p.halationBlurType = c.blurType;
        p.halationBlurAmt = c.amt;
        double radius = double(c.amt) / 1000.0 * c.width * (c.style == 0 ? 0.836 : 1.0);
        EXPECT_NEAR(halation_radius(&p, c.width), radius, radius * 1e-6);
        float4 s = halation_sigmas(&p, c.width);
        float4 inv = halation_inv_widths(s);
        for (int k = 0; k < 4; ++k) {
            double want = c.blurType == 0 ? std::max(0.5 * radius, 0.25)
                                          : std::max(expSigma[k] * std::max(radius / 3.0, 0.25), 0.25);
            EXPECT_NEAR(lane(s, k), want, want * 1e-6) << "lane " << k << " width " << c.width;
            EXPECT_NEAR(lane(inv, k), 1.0 / (2.0 * want * want), 1e-6 / (want * want));
        }
        EXPECT_EQ(halation_half_window(s.w), c.halfWindow) << c.amt << " " << c.width;
    }
    LumbraParams p = defaultHalation();
    EXPECT_NEAR(halation_radius(&p, 1920), 4.82f, 0.005f);
    EXPECT_NEAR(halation_sigmas(&p, 1920).x, 2.41f, 0.005f);
    p.halationBlurType = 1;
    float4 s = halation_sigmas(&p, 1920);
    EXPECT_NEAR(s.x, 0.482f, 0.0005f);
    EXPECT_NEAR(s.y, 1.18f, 0.005f);
    EXPECT_NEAR(s.z, 2.30f, 0.005f);
    EXPECT_NEAR(s.w, 4.48f, 0.005f);
    EXPECT_EQ(halation_half_window(NAN), 1);
    EXPECT_EQ(halation_half_window(INFINITY), 2048);
}

TEST(HalationGeometry, TapWeightsAndExponentialCombine)
{
    float4 inv = make_float4(0.5f, 0.125f, 0.02f, 0.001f);
    for (int d : {0, 1, -3, 40}) {
        float4 w = halation_tap_weights(d, inv);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(lane(w, k), std::exp(-double(d) * d * lane(inv, k)), 1e-7) << d << " " << k;
    }
    // The weights sum to just under 1, so a flat field keeps its level through the kernel.
    EXPECT_NEAR(halation_exp_combine(make_float4(1.0f, 1.0f, 1.0f, 1.0f)), 0.999999, 1e-6);
    EXPECT_NEAR(halation_exp_combine(make_float4(1.0f, 2.0f, 3.0f, 4.0f)),
                0.023982 + 2 * 0.169474 + 3 * 0.541643 + 4 * 0.264900, 1e-6);
}

double nodeMaskRef(double r, double g, double b, double threshold)
{
    double level = std::max(threshold, 0.001) * 8.721;
    double y = std::max(std::max(r, g), b);
    double t = std::clamp((y - 0.8 * level) / (0.45 * level), 0.0, 1.0);
    return t * t * (3 - 2 * t) * std::pow(std::clamp(y / level, 1.0, 64.0), 0.38);
}

TEST(HalationNodeMask, KneeGammaCeilingAndThresholdFloor)
{
    LumbraParams p = defaultHalation();
    const double level = 0.18 * 8.721;
    struct Case {
        float r, g, b;
    } cases[] = {
        {0.0f, 0.0f, 0.0f},
        {float(0.79 * level), 0.1f, 0.1f},  // below the knee: no mask
        {0.1f, float(0.9 * level), 0.2f},   // on the knee, keyed by its max channel
        {0.1f, 0.2f, float(1.1 * level)},
        {float(1.25 * level), 0.0f, 0.0f},  // full key
        {float(10 * level), 0.0f, 0.0f},    // grows with the highlight
        {float(500 * level), 0.0f, 0.0f},   // ceiling at 64 L
        {-5.0f, -5.0f, -5.0f},
    };
    for (const Case& c : cases) {
        float m = halation_node_mask(make_float3(c.r, c.g, c.b), &p);
        double want = nodeMaskRef(c.r, c.g, c.b, 0.18);
        EXPECT_NEAR(m, want, 2e-6 * std::max(1.0, want)) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(halation_mask(make_float3(c.r, c.g, c.b), &p), m);
    }
    EXPECT_EQ(halation_node_mask(make_float3(float(0.79 * level), 0, 0), &p), 0.0f);
    EXPECT_NEAR(halation_node_mask(make_float3(float(500 * level), 0, 0), &p), std::pow(64.0, 0.38), 1e-4);

    // A threshold of 0 keys as 0.001 would, not the whole frame.
    LumbraParams zero = p, tiny = p;
    zero.halationThreshold = 0.0f;
    tiny.halationThreshold = 0.001f;
    for (float v : {0.0f, 0.005f, 0.008f, 0.0095f, 0.05f, 3.0f}) {
        float3 px = make_float3(v, v * 0.5f, 0.0f);
        EXPECT_EQ(halation_node_mask(px, &zero), halation_node_mask(px, &tiny)) << v;
    }
    EXPECT_EQ(halation_node_mask(make_float3(0.005f, 0, 0), &zero), 0.0f);
    EXPECT_GT(halation_node_mask(make_float3(0.05f, 0, 0), &zero), 1.0f);
}

TEST(HalationPhysicalMask, RedAboveThresholdOnly)
{
    LumbraParams p = defaultHalation();
    p.halationStyle = 1;
    p.halationThreshold = 0.5f;
    EXPECT_EQ(halation_mask(make_float3(0.4f, 9.0f, 9.0f), &p), 0.0f);
    EXPECT_NEAR(halation_mask(make_float3(2.0f, 0.0f, 0.0f), &p), 1.5f, 1e-7);
    EXPECT_EQ(halation_mask(make_float3(-1.0f, 0.0f, 0.0f), &p), 0.0f);
}

TEST(HalationNodeGlow, OnlyTheGlowBeyondTheKeyTinted)
{
    LumbraParams p = defaultHalation();
    LBHalationGlow g = halation_glow_setup(&p);
    const double gain = 0.5 * 4.259 * std::pow(2.0, -3.0 + 3.0);
    const double tintG = std::pow(2.0, 0.4375 * -1.4), tintB = std::pow(2.0, 0.5496 * -2.8);
    float3 lin = make_float3(0.3f, 0.2f, -0.1f);

    // Inside a uniformly bright area the blurred key equals the local one: no glow. A blurred key
    // below the local one (an edge, seen from the inside) adds nothing either.
    for (float blurred : {0.7f, 0.2f}) {
        float3 out = halation_node_apply(lin, blurred, 0.7f, g);
        EXPECT_EQ(out.x, lin.x);
        EXPECT_EQ(out.y, lin.y);
        EXPECT_EQ(out.z, lin.z);
    }
    float3 out = halation_node_apply(lin, 1.0f, 0.25f, g);
    EXPECT_NEAR(out.x, 0.3 + 0.75 * gain, 1e-5);
    EXPECT_NEAR(out.y, 0.2 + 0.75 * gain * tintG, 1e-5);
    EXPECT_NEAR(out.z, -0.1 + 0.75 * gain * tintB, 1e-5);

    // Node style does not clamp: a negative channel far from any highlight stays negative.
    float3 dark = halation_apply(make_float3(-0.05f, 0.0f, 0.01f), 0.0f, g, &p);
    EXPECT_EQ(dark.x, -0.05f);
}

struct PhysicalCase {
    int mode;
    const char* name;
};

TEST(HalationPhysicalGlow, RedShiftCorrections)
{
    LumbraParams p = defaultHalation();
    p.halationStyle = 1;
    p.halationThreshold = 0.8f;
    p.halationMix = 1.0f;
    const double e = std::pow(2.0, -3.0), gl = std::pow(2.0, -1.4), bl = std::pow(2.0, -1.4);

    // A pixel without structure in its mask: blurred equals the local mask, scatter is its own red.
    const float3 flat[] = {make_float3(0.3f, 0.2f, 0.1f), make_float3(0.5f, 0.5f, 0.5f),
                           make_float3(0.05f, 0.6f, 0.02f), make_float3(-0.2f, 0.3f, -0.01f)};
    for (float3 lin : flat) {
        float blurred = std::max(lin.x - 0.8f, 0.0f);

        // Matrix: comes back unchanged up to rounding, negatives to 0.
        p.halationRedShiftMode = 2;
        float3 m = halation_physical_apply(lin, blurred, halation_glow_setup(&p));
        EXPECT_NEAR(m.x, std::max(lin.x, 0.0f), 1e-6);
        EXPECT_NEAR(m.y, std::max(lin.y, 0.0f), 1e-6);
        EXPECT_NEAR(m.z, std::max(lin.z, 0.0f), 1e-6);

        // No correction: the pixel's own red scatter tints it.
        p.halationRedShiftMode = 0;
        float3 n = halation_physical_apply(lin, blurred, halation_glow_setup(&p));
        double r = lin.x;
        EXPECT_NEAR(n.x, std::max(lin.x + r * e, 0.0), 1e-6);
        EXPECT_NEAR(n.y, std::max(lin.y + r * e * gl, 0.0), 1e-6);
        EXPECT_NEAR(n.z, std::max(lin.z + r * e * gl * bl, 0.0), 1e-6);
    }

    // RGB gain keeps white neutral.
    p.halationRedShiftMode = 1;
    float3 w = halation_physical_apply(make_float3(1.0f, 1.0f, 1.0f), 0.2f, halation_glow_setup(&p));
    EXPECT_NEAR(w.x, 1.0, 1e-6);
    EXPECT_NEAR(w.y, 1.0, 1e-6);
    EXPECT_NEAR(w.z, 1.0, 1e-6);

    // Around a highlight (blurred above the local mask) the glow is added, red most, and the
    // matrix correction returns it in the same proportions as the uncorrected scatter.
    p.halationRedShiftMode = 2;
    float3 lin = make_float3(0.2f, 0.2f, 0.2f);
    float3 glow = halation_physical_apply(lin, 0.4f, halation_glow_setup(&p));
    double rr = (0.2 + (0.2 + 0.4) * e) / (1 + e);
    EXPECT_NEAR(glow.x, rr, 1e-6);
    EXPECT_NEAR(glow.y, 0.2 + 0.6 * e * gl - e * gl * rr, 1e-6);
    EXPECT_NEAR(glow.z, 0.2 + 0.6 * e * gl * bl - e * gl * bl * rr, 1e-6);
    EXPECT_GT(glow.x, glow.y);
    EXPECT_GT(glow.y, glow.z);
    EXPECT_GT(glow.z, 0.2f);
}

TEST(HalationPhysicalGlow, NeverNegativeAndBlendedByMix)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> v(-4.0f, 8.0f), mix(0.0f, 1.0f), lost(-10.0f, 0.0f);
    LumbraParams p = defaultHalation();
    p.halationStyle = 1;
    for (int i = 0; i < 3000; ++i) {
        p.halationRedShiftMode = i % 3;
        p.halationMix = mix(rng);
        p.halationExpLost = lost(rng);
        p.halationGreenLost = lost(rng);
        p.halationBlueLost = lost(rng);
        p.halationThreshold = 0.5f;
        LBHalationGlow g = halation_glow_setup(&p);
        float3 lin = make_float3(v(rng), v(rng), v(rng));
        float3 out = halation_apply(lin, std::max(v(rng), 0.0f), g, &p);
        ASSERT_GE(out.x, 0.0f);
        ASSERT_GE(out.y, 0.0f);
        ASSERT_GE(out.z, 0.0f);
    }
    // Mix scales the change linearly.
    p = defaultHalation();
    p.halationStyle = 1;
    p.halationRedShiftMode = 0;
    float3 lin = make_float3(0.4f, 0.3f, 0.2f);
    p.halationMix = 1.0f;
    float3 full = halation_physical_apply(lin, 0.1f, halation_glow_setup(&p));
    p.halationMix = 0.25f;
    float3 quarter = halation_physical_apply(lin, 0.1f, halation_glow_setup(&p));
    EXPECT_NEAR(quarter.x - lin.x, 0.25 * (full.x - lin.x), 1e-6);
    EXPECT_NEAR(quarter.z - lin.z, 0.25 * (full.z - lin.z), 1e-6);
}

}  // namespace
