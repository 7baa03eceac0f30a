// The inline minimum and maximum of the kernel dialect: the C library's values, bit for bit, wherever
// C fixes them (NaN operands included), and the second operand for zeros of opposite signs, where C
// leaves the choice open and the library's answer changes with the caller's optimisation level.
#include "pipeline/kernel/compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

TEST(CompatMinMax, ZerosOfOppositeSignGiveTheSecondOperand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b, max, min;
    };
    const Case cases[] = {
        {0.0f, -0.0f, -0.0f, -0.0f},
        {-0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {-0.0f, -0.0f, -0.0f, -0.0f},
        // A NaN gives way to the other operand, whichever sign its zero has.
        {nan, -0.0f, -0.0f, -0.0f},
        {-0.0f, nan, -0.0f, -0.0f},
        {0.0f, nan, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(lb_fmaxf(c.a, c.b)), bitsOf(c.max)) << c.a << " " << c.b;
        EXPECT_EQ(bitsOf(lb_fminf(c.a, c.b)), bitsOf(c.min)) << c.a << " " << c.b;
    }
}

TEST(CompatMinMax, MatchTheLibraryWhereCFixesTheResult)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f,      1e-40f, -1e-40f, 3.4e38f,
                            inf,  -inf,  nan,  -nan,  0.000001f, 1.25f,  1.5f};
    for (int i = 0; i < 200; ++i)
        v.push_back(std::ldexp((float)((i * 7919) % 2001 - 1000) / 1000.0f, i % 9 - 4));
    for (float a : v)
        for (float b : v) {
            if (a == 0.0f && b == 0.0f && std::signbit(a) != std::signbit(b))
                continue;  // the test above
            float mx = fmaxf(a, b), mn = fminf(a, b);
            float lmx = lb_fmaxf(a, b), lmn = lb_fminf(a, b);
            if (std::isnan(mx)) {
                EXPECT_TRUE(std::isnan(lmx)) << a << " " << b;
            } else {
                EXPECT_EQ(bitsOf(lmx), bitsOf(mx)) << a << " " << b;
            }
            if (std::isnan(mn)) {
                EXPECT_TRUE(std::isnan(lmn)) << a << " " << b;
            } else {
                EXPECT_EQ(bitsOf(lmn), bitsOf(mn)) << a << " " << b;
            }
        }
}

}  // namespace
