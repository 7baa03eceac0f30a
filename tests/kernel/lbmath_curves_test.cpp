// The curves on the kernel's own maths functions against the same curves on the C library's
// (library_curves.cpp): within 1e-5 (relative above 1), and the same class for non-finite values, on
// random values of their ranges mixed with NaN, infinities, negatives and huge values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "pipeline/kernel/color.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"
#include "tests/kernel/library_curves.h"

namespace {

// Each test draws inputs from Values generators with fixed seeds, passes the same input to a
// kernel curve and to its lbtest::library counterpart, and gives both results to close, the
// kernel's first. The checks are EXPECT, so a mismatch is reported with its input and the sweep
// goes on. A generator's draws form one stream, so adding or reordering calls changes the inputs
// that follow.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Mostly values of the given range, one in eight special.
struct Values {
    std::mt19937 rng;
    std::uniform_real_distribution<float> usual;
    Values(std::uint32_t seed, float lo, float hi) : rng(seed), usual(lo, hi) { }
    float operator()()
    {
        // 3.4e38f lies just under the largest finite float, and 1e-40f is subnormal.
        static const float special[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1e30f, -1e30f, 3.4e38f, 1e-40f, -3.0f};
        // One draw decides and a second picks the entry: a draw of 16 gives 16 % 8 == 0, then 25 %
        // 11 = 3 selects -kInf.
        return rng() % 8 == 0 ? special[rng() % (sizeof special / sizeof special[0])] : usual(rng);
    }
};

::testing::AssertionResult close(float got, float want)
{
    if (std::isnan(want) || std::isinf(want)) {
        // An infinity must match in sign, while a NaN matches any NaN, since == is false for NaN.
        if (std::isnan(got) == std::isnan(want) && (std::isnan(want) || got == want))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got << " where the library gives " << want;
    }
    // A finite want rejects a NaN or infinite got. The fmax sets the allowance: 1e-5 for a want of
    // 0.01, 5e-4 for a want of 50.
    if (std::isfinite(got) && std::fabs(double(got) - double(want)) <= 1e-5 * std::fmax(1.0, std::fabs(double(want))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " where the library gives " << want;
}

TEST(OwnMathCurves, LogC3EncodeAndDecodeStayWithinOneHundredThousandthOfTheLibrarys)
{
    Values code(41u, -0.2f, 1.6f), scene(43u, -0.1f, 60.0f);
    for (int i = 0; i < 1000000; ++i) {
        const float c = code(), s = scene();
        EXPECT_TRUE(close(logc3_to_linear(c), lbtest::library::logc3ToLinear(c))) << "decode of " << c;
        EXPECT_TRUE(close(linear_to_logc3(s), lbtest::library::linearToLogc3(s))) << "encode of " << s;
        // The decode's values through the encode: the round trip the pipeline makes.
        const float lin = logc3_to_linear(c);
        // Both encodes take the kernel's decoded value, so the decode's own error doesn't count
        // here.
        EXPECT_TRUE(close(linear_to_logc3(lin), lbtest::library::linearToLogc3(lin))) << "encode of " << lin;
    }
}

TEST(OwnMathCurves, ContrastCurvesStayWithinOneHundredThousandthOfTheLibrarys)
{
    struct Case {
        float contrast, pivot, toe, shoulder;
        int type;
    };
    const Case cases[] = {
        {0.4f, 0.5f, 0.7f, 0.2f, 0}, {-0.8f, 0.3f, 0.5f, 0.5f, 0}, {1.0f, 0.7f, 0.0f, 1.0f, 0},
        {0.0f, 0.5f, 0.9f, 0.5f, 0}, {0.08f, 0.0f, 0.5f, 0.5f, 0}, {0.3f, 0.4f, 0.3f, 0.6f, 1},
    };
    // One generator serves all the cases, so each case continues the stream with new inputs.
    Values v(5u, -0.2f, 1.3f);
    for (const Case& c : cases)
        for (int i = 0; i < 200000; ++i) {
            const float x = v();
            EXPECT_TRUE(close(apply_contrast_ch(x, c.contrast, c.pivot, c.toe, c.shoulder, c.type),
                              lbtest::library::contrastCh(x, c.contrast, c.pivot, c.toe, c.shoulder, c.type)))
                << "contrast " << c.contrast << ", pivot " << c.pivot << ", at " << x;
        }
}

TEST(OwnMathCurves, HalationKeyAndColourStageStayWithinOneHundredThousandthOfTheLibrarys)
{
    LumbraParams p = {};
    p.enableHalation = 1;
    p.halationStyle = 0;
    p.halationMix = 1.0f;
    p.halationThreshold = 0.2f;
    p.enableColors = 1;
    p.filmSaturation = 1.1f;
    p.cmygCyan = 1.3f, p.cmygMagenta = 0.8f, p.cmygYellow = 1.1f, p.cmygGreen = 0.7f;
    Values v(9u, -0.1f, 20.0f), code(11u, -0.1f, 1.2f);
    // Technicolor (atan2, sin, cos and a power), then HSV CMYG (powers).
    for (int hsv = 0; hsv < 2; ++hsv) {
        // Pass 0 runs Technicolor alone and pass 1 HSV CMYG alone.
        p.useHsvCmyg = hsv;
        p.enableTechnicolor = 1 - hsv;
        p.technicolorStrength = 0.7f;
        for (int i = 0; i < 200000; ++i) {
            // Channels draw separately, so about a third of the triples (1 - (7/8)^3) hold at
            // least one special value.
            const float r = v(), g = v(), b = v();
            EXPECT_TRUE(close(halation_mask(make_float3(r, g, b), &p), lbtest::library::halationMask(r, g, b, p)))
                << "key of " << r << " " << g << " " << b;
            // Holds the input until colorStage overwrites it in place, so the kernel call and the
            // copy for the message must come first.
            float want[3] = {code(), code(), code()};
            const float3 got = apply_color_stage(make_float3(want[0], want[1], want[2]), &p, make_sphere_geom());
            const float in[3] = {want[0], want[1], want[2]};
            lbtest::library::colorStage(want, p);
            EXPECT_TRUE(close(got.x, want[0]) && close(got.y, want[1]) && close(got.z, want[2]))
                << "colours of " << in[0] << " " << in[1] << " " << in[2] << ": " << got.x << " " << got.y << " "
                << got.z << " against " << want[0] << " " << want[1] << " " << want[2];
        }
    }
}

}  // namespace
