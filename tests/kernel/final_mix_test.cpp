/*
 * Checks the blend between a source pixel and its processed version. A mix of 0 or 1 must return
 * the chosen input bit for bit, even when the other holds NaN or infinity, and other factors must
 * follow the straight line through both, beyond its ends too.
 */
#include "pipeline/kernel/final_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool bitEqual(float3 a, float3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MasterMix, EndsAreTheSourceAndTheProcessedPictureWhateverTheOtherHolds)
{
    const float3 orig = make_float3(-0.0f, 0.25f, 3.5f);
    const float3 processed = make_float3(0.8f, kNaN, -kInf);
    EXPECT_TRUE(bitEqual(apply_master_mix(orig, processed, 0.0f), orig));
    // The arguments are swapped, so the NaN now sits on the source side. A plain blend would
    // multiply it by 0 and still get NaN.
    EXPECT_TRUE(bitEqual(apply_master_mix(processed, orig, 1.0f), orig));
    // An infinite source channel must not turn the full effect into NaN.
    const float3 infSource = make_float3(kInf, -kInf, 1.0f);
    const float3 clean = make_float3(1.25f, 0.0f, 0.5f);
    EXPECT_TRUE(bitEqual(apply_master_mix(infSource, clean, 1.0f), clean));
}

TEST(MasterMix, BlendsStraightAndExtrapolatesBeyondOne)
{
    struct Case {
        float mix;
        float want;  // orig 0.2, processed 0.6
    };
    // For a mix of 2 the line gives 0.2 + 0.4 * 2 = 1.0, and for -1 it gives -0.2: the factor
    // isn't clamped.
    for (Case c : {Case{0.5f, 0.4f}, Case{0.25f, 0.3f}, Case{2.0f, 1.0f}, Case{-1.0f, -0.2f}}) {
        const float3 out = apply_master_mix(make_float3(0.2f, 0.2f, 0.2f), make_float3(0.6f, 0.6f, 0.6f), c.mix);
        EXPECT_NEAR(out.x, c.want, 3e-7f) << c.mix;
        EXPECT_EQ(out.x, out.y);
        EXPECT_EQ(out.x, out.z);
    }
}

}  // namespace
