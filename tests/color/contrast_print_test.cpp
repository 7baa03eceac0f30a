// The contrast curve against the worked figures and closed forms of its two types.
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/kernel/contrast_print.h"

namespace {

// Only 0 selects the S-curve; AnyNonZeroType below holds other values to the linear result.
enum { kS = 0, kLinear = 1 };

struct CurveCase {
    const char* what;
    float val, amount, pivot, toe, shoulder;
    int type;
    double want;
};

TEST(Contrast, WorkedValues)
{
    // An amount of -1 would take the exponent to 0 and make the curve a step at the pivot. The
    // floor of 0.01 keeps it a curve: 0.25 gives about 0.4965 and 0.75 about 0.5035.
    const double floorLow = 0.5 * std::pow(0.5, 0.01);  // -1: S-curve exponent floor
    const double floorHigh = (1 - std::pow(0.5, 0.01)) * 0.5 + 0.5;
    // Positive amounts give a factor of 1 + 2 * amount, negative ones 1 + amount; it is the
    // exponent of the S-curve and the slope of the linear type. Toe and shoulder multiply it on
    // their own side of the pivot, with 0.5 neutral: 0 doubles the exponent or makes the slope
    // 1.5, and 1 halves either. So +1 with toe 0 has exponent 3 * 2 = 6.
    const CurveCase cases[] = {
        {"+1 S below pivot", 0.25f, 1, 0.5f, 0.5f, 0.5f, kS, 0.0625},
        {"+1 S above pivot", 0.75f, 1, 0.5f, 0.5f, 0.5f, kS, 0.9375},
        {"+1 S at pivot", 0.5f, 1, 0.5f, 0.5f, 0.5f, kS, 0.5},
        {"+1 S keeps 0", 0.0f, 1, 0.5f, 0.5f, 0.5f, kS, 0.0},
        {"+1 S keeps 1", 1.0f, 1, 0.5f, 0.5f, 0.5f, kS, 1.0},
        {"+0.5 S", 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, kS, 0.5 * std::pow(0.5, 2.0)},
        {"-0.5 S", 0.25f, -0.5f, 0.5f, 0.5f, 0.5f, kS, 0.5 * std::pow(0.5, 0.5)},
        {"-1 S below pivot", 0.25f, -1, 0.5f, 0.5f, 0.5f, kS, floorLow},
        {"-1 S above pivot", 0.75f, -1, 0.5f, 0.5f, 0.5f, kS, floorHigh},
        {"-1 S keeps 0", 0.0f, -1, 0.5f, 0.5f, 0.5f, kS, 0.0},
        {"-1 S keeps 1", 1.0f, -1, 0.5f, 0.5f, 0.5f, kS, 1.0},
        {"-1 linear to pivot low", 0.1f, -1, 0.4f, 0.5f, 0.5f, kLinear, 0.4},
        {"-1 linear to pivot high", 0.9f, -1, 0.4f, 0.5f, 0.5f, kLinear, 0.4},
        {"+1 linear", 0.45f, 1, 0.4f, 0.5f, 0.5f, kLinear, 0.4 + 0.05 * 3},
        {"+1 linear clamps", 0.9f, 1, 0.4f, 0.5f, 0.5f, kLinear, 1.0},
        {"pivot 0, value 0", 0.0f, 1, 0.0f, 0.5f, 0.5f, kS, 0.0},
        {"pivot 0, negative value", -0.2f, 1, 0.0f, 0.5f, 0.5f, kS, 0.0},
        {"pivot 0, above", 0.3f, 1, 0.0f, 0.5f, 0.5f, kS, 1 - std::pow(0.7, 3.0)},
        {"toe 1 S", 0.3f, 0, 0.5f, 1.0f, 0.5f, kS, 0.5 * std::pow(0.6, 0.5)},
        {"toe 0 S", 0.3f, 0, 0.5f, 0.0f, 0.5f, kS, 0.5 * std::pow(0.6, 2.0)},
        {"toe 0 linear", 0.3f, 0, 0.5f, 0.0f, 0.5f, kLinear, 0.5 - 0.2 * 1.5},
        {"toe 1 linear", 0.3f, 0, 0.5f, 1.0f, 0.5f, kLinear, 0.5 - 0.2 * 0.5},
        {"shoulder 1 S", 0.75f, 0, 0.5f, 0.5f, 1.0f, kS, (1 - std::pow(0.5, 0.5)) * 0.5 + 0.5},
        {"shoulder 0 S", 0.75f, 0, 0.5f, 0.5f, 0.0f, kS, (1 - std::pow(0.5, 2.0)) * 0.5 + 0.5},
        {"shoulder 0 linear", 0.6f, 0, 0.5f, 0.5f, 0.0f, kLinear, 0.5 + 0.1 * 1.5},
        {"toe only acts below", 0.75f, 0, 0.5f, 0.0f, 0.5f, kS, 0.75},
        {"shoulder only acts above", 0.25f, 0, 0.5f, 0.5f, 0.0f, kS, 0.25},
        {"+1 with toe 0 S", 0.25f, 1, 0.5f, 0.0f, 0.5f, kS, 0.5 * std::pow(0.5, 6.0)},
        {"pivot on the shoulder side of linear", 0.5f, 1, 0.5f, 0.5f, 0.0f, kLinear, 0.5},
    };
    // The wanted values are worked out in double while the curve runs in float, hence a tolerance.
    for (const CurveCase& c : cases)
        EXPECT_NEAR(apply_contrast_ch(c.val, c.amount, c.pivot, c.toe, c.shoulder, c.type), c.want, 1e-6) << c.what;
}

TEST(Contrast, NeutralIsIdentityInsideTheClamp)
{
    for (int type : {kS, kLinear}) {
        // Equality is exact here, so neutral settings may not cost even a rounding error on either
        // side of the 0.4 pivot. Values outside 0 to 1 are still clamped.
        for (float v : {0.0f, 0.1f, 0.18f, 0.5f, 0.77f, 1.0f})
            EXPECT_EQ(apply_contrast_ch(v, 0, 0.4f, 0.5f, 0.5f, type), v) << type << " " << v;
        EXPECT_EQ(apply_contrast_ch(-0.3f, 0, 0.4f, 0.5f, 0.5f, type), 0.0f) << type;
        EXPECT_EQ(apply_contrast_ch(1.4f, 0, 0.4f, 0.5f, 0.5f, type), 1.0f) << type;
        // Every ordered comparison with NaN is false, so this fails if the NaN comes through.
        EXPECT_GE(apply_contrast_ch(NAN, 0.5f, 0.4f, 0.5f, 0.5f, type), 0.0f) << "NaN comes out in range";
    }
}

TEST(Contrast, AnyNonZeroTypeIsLinear)
{
    // The range runs past 0 and 1 to include the clamps. Rounding that builds up in v does no
    // harm, because all three calls get the same v.
    for (float v = -0.1f; v <= 1.1f; v += 0.05f)
        for (float amount : {-0.7f, 0.0f, 0.6f})
            for (float toe : {0.0f, 0.5f, 0.9f}) {
                float lin = apply_contrast_ch(v, amount, 0.45f, toe, 1.0f - toe, kLinear);
                EXPECT_EQ(apply_contrast_ch(v, amount, 0.45f, toe, 1.0f - toe, 2), lin);
                EXPECT_EQ(apply_contrast_ch(v, amount, 0.45f, toe, 1.0f - toe, -1), lin);
            }
}

TEST(Contrast, SCurveIsMonotonic)
{
    // Pivots 0 and 1 leave one side of the curve without width, where a division by that width
    // would go wrong. Toe 0.3 and shoulder 0.8 bend the two sides differently, so the join at the
    // pivot is tested as well.
    for (float amount : {-1.0f, -0.4f, 0.3f, 1.0f})
        for (float pivot : {0.0f, 0.18f, 0.5f, 1.0f}) {
            // Below any clamped output, so the first sample passes if it is not NaN.
            float prev = -1.0f;
            for (int i = 0; i <= 200; ++i) {
                // Dividing a whole index reaches exactly 0 and 1, which adding up a step might
                // miss. Equal neighbours are allowed; only a drop fails.
                float v = apply_contrast_ch(i / 200.0f, amount, pivot, 0.3f, 0.8f, kS);
                EXPECT_GE(v, prev) << amount << " " << pivot << " " << i;
                prev = v;
            }
        }
}

}  // namespace
