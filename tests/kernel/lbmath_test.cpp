// The kernel's own log10, 10^x, x^y, sin, cos and atan2 against the double-precision functions:
// within 2 ulp of the correctly rounded result over dense sweeps of their domains, and the C
// library's result classes for zeros, subnormals, negatives, infinities and NaNs.
#include "pipeline/kernel/lbmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float fromBits(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The error of got in units of the last place of the float nearest to want; the ulp of a result
// below the normal range is that of the smallest normal float.
double ulpError(float got, double want)
{
    const float rounded = static_cast<float>(want);
    const double a = std::fabs(static_cast<double>(rounded));
    const double ulp = a < std::numeric_limits<float>::min() ? std::ldexp(1.0, -149)
                                                             : std::ldexp(1.0, std::ilogb(static_cast<float>(a)) - 23);
    return std::fabs(static_cast<double>(got) - want) / ulp;
}

struct Sweep {
    double worst = 0.0;
    float worstAt = 0.0f;
    void take(float x, double err)
    {
        if (err > worst) {
            worst = err;
            worstAt = x;
        }
    }
};

TEST(LbMath, Log10IsWithinTwoUlpOfEveryPositiveFloat)
{
    Sweep sweep;
    // Every 31st float from the smallest subnormal to the largest finite one.
    for (std::uint32_t b = 1; b < 0x7f800000u; b += 31) {
        const float x = fromBits(b);
        sweep.take(x, ulpError(lb_log10f(x), std::log10(static_cast<double>(x))));
    }
    // Every third float of the decoded LogC3 range the encode meets most, 0.11 to 64.
    for (std::uint32_t b = 0x3de147aeu; b <= 0x42800000u; b += 3) {
        const float x = fromBits(b);
        sweep.take(x, ulpError(lb_log10f(x), std::log10(static_cast<double>(x))));
    }
    EXPECT_LE(sweep.worst, 2.0) << "at x = " << sweep.worstAt;
    std::printf("lb_log10f: largest error %.3f ulp at %.9g\n", sweep.worst, sweep.worstAt);
}

TEST(LbMath, Exp10IsWithinTwoUlpOverItsRange)
{
    Sweep sweep;
    // Every 61st float of either sign up to 46 (results from the subnormals to overflow), and every
    // other float of the LogC3 decode's exponents, -1 to -1/4 and 1/4 to 2.5.
    auto each = [](auto check) {
        for (std::uint32_t b = 0; b <= 0x42380000u; b += 61)
            check(fromBits(b)), check(-fromBits(b));
        for (std::uint32_t b = 0x3e800000u; b <= 0x40200000u; b += 2)
            check(fromBits(b));
        for (std::uint32_t b = 0x3e800001u; b <= 0x3f800000u; b += 2)
            check(-fromBits(b));
    };
    each([&](float y) {
        {
            const double want = std::pow(10.0, static_cast<double>(y));
            const float got = lb_exp10f(y);
            if (want > std::numeric_limits<float>::max())
                EXPECT_EQ(got, kInf) << "y = " << y;
            else if (want >= std::numeric_limits<float>::min())
                sweep.take(y, ulpError(got, want));
            else  // subnormal results round a second time, as the C library's may
                EXPECT_LE(ulpError(got, want), 1.0) << "y = " << y;
        }
    });
    EXPECT_LE(sweep.worst, 2.0) << "at y = " << sweep.worstAt;
    std::printf("lb_exp10f: largest error %.3f ulp at %.9g\n", sweep.worst, sweep.worstAt);
}

TEST(LbMath, PowIsWithinTwoUlpForTheCallersBasesAndExponents)
{
    Sweep sweep;
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> exponent(-8.0f, 8.0f);
    // Bases from the smallest subnormal to 64, every 1021st float, each with a few exponents; and
    // the exponents the callers pass (contrast 0.01 to 6, the glow's 0.38, 1/1.08, 1.2, 0.25) over
    // every 251st base in (0, 64].
    auto check = [&](float x, float y) {
        const double want = std::pow(static_cast<double>(x), static_cast<double>(y));
        const float got = lb_powf(x, y);
        if (want > std::numeric_limits<float>::max())
            EXPECT_EQ(got, kInf) << x << "^" << y;
        else if (want >= std::numeric_limits<float>::min())
            sweep.take(x, ulpError(got, want));
        else
            EXPECT_LE(ulpError(got, want), 1.0) << x << "^" << y;
    };
    for (std::uint32_t b = 1; b <= 0x42800000u; b += 1021)
        for (int i = 0; i < 4; ++i)
            check(fromBits(b), exponent(rng));
    for (float y : {0.01f, 0.38f, 1.0f / 1.08f, 1.2f, 0.25f, 0.5f, 2.0f, 3.0f, 6.0f})
        for (std::uint32_t b = 0x00800000u; b <= 0x42800000u; b += 251)
            check(fromBits(b), y);
    EXPECT_LE(sweep.worst, 2.0) << "at x = " << sweep.worstAt;
    std::printf("lb_powf: largest error %.3f ulp at x = %.9g\n", sweep.worst, sweep.worstAt);
}

TEST(LbMath, PowGivesTheLibrarysClassesForSpecialOperands)
{
    const float values[] = {0.0f,        -0.0f, 1.0f,  -1.0f,  0.5f,
                            -0.5f,       2.0f,  -2.0f, 3.0f,   -3.0f,
                            2.5f,        -2.5f, 1e30f, -1e30f, 16777216.0f,
                            16777217.0f, kInf,  -kInf, kNaN,   std::numeric_limits<float>::denorm_min()};
    for (float x : values)
        for (float y : values) {
            const float got = lb_powf(x, y), want = std::pow(x, y);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << x << "^" << y << " = " << got;
            } else if (want == 0.0f || std::isinf(want)) {
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << x << "^" << y << " = " << got;
                EXPECT_EQ(got, want) << x << "^" << y;
            } else {
                EXPECT_LE(ulpError(got, static_cast<double>(want)), 2.0) << x << "^" << y << " = " << got;
            }
        }
}

TEST(LbMath, SinAndCosAreWithinTwoUlpOverTheCallersAngles)
{
    Sweep sines, cosines;
    // Every 97th float of [-10, 10]; the callers' hue and saturation angles lie within it.
    for (std::uint32_t b = 0; b <= 0x41200000u; b += 97)
        for (float x : {fromBits(b), -fromBits(b)}) {
            const LBSinCos sc = lb_sincosf(x);
            sines.take(x, ulpError(sc.s, std::sin(static_cast<double>(x))));
            cosines.take(x, ulpError(sc.c, std::cos(static_cast<double>(x))));
        }
    EXPECT_LE(sines.worst, 2.0) << "sin at x = " << sines.worstAt;
    EXPECT_LE(cosines.worst, 2.0) << "cos at x = " << cosines.worstAt;
    std::printf("lb_sincosf: largest error %.3f ulp (sin, at %.9g), %.3f ulp (cos, at %.9g)\n", sines.worst,
                sines.worstAt, cosines.worst, cosines.worstAt);
    for (float x : {kNaN, kInf, -kInf}) {
        EXPECT_TRUE(std::isnan(lb_sincosf(x).s)) << x;
        EXPECT_TRUE(std::isnan(lb_sincosf(x).c)) << x;
    }
    EXPECT_TRUE(std::signbit(lb_sincosf(-0.0f).s));
    EXPECT_EQ(lb_sincosf(-0.0f).c, 1.0f);
}

TEST(LbMath, Atan2IsWithinTwoUlpAndGivesTheLibrarysSpecialAngles)
{
    Sweep sweep;
    std::mt19937 rng(13u);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    std::uniform_int_distribution<int> octaves(-30, 30);
    // Pairs of every sign and of ratios from 2^-60 to 2^60, around each of the reduction's breaks.
    for (int i = 0; i < 4000000; ++i) {
        const float y = std::ldexp(coord(rng), octaves(rng)), x = coord(rng);
        sweep.take(y, ulpError(lb_atan2f(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x))));
    }
    for (float t : {0.4375f, 0.6875f, 1.0f})
        for (int d = -50; d <= 50; ++d) {
            const float y = std::nextafter(t, d < 0 ? 0.0f : 2.0f) * (1.0f + 1e-7f * d);
            sweep.take(y, ulpError(lb_atan2f(y, 1.0f), std::atan2(static_cast<double>(y), 1.0)));
            sweep.take(y, ulpError(lb_atan2f(1.0f, -y), std::atan2(1.0, -static_cast<double>(y))));
        }
    EXPECT_LE(sweep.worst, 2.0) << "at y = " << sweep.worstAt;
    std::printf("lb_atan2f: largest error %.3f ulp\n", sweep.worst);

    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -0.25f, 1e-40f, 1e30f, kInf, -kInf, kNaN};
    for (float y : values)
        for (float x : values) {
            const float got = lb_atan2f(y, x), want = std::atan2(y, x);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << "atan2(" << y << ", " << x << ") = " << got;
            } else {
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << "atan2(" << y << ", " << x << ") = " << got;
                EXPECT_LE(ulpError(got, std::atan2(static_cast<double>(y), static_cast<double>(x))), 2.0)
                    << "atan2(" << y << ", " << x << ") = " << got;
            }
        }
}

TEST(LbMath, SpecialInputsKeepTheLibrarysClasses)
{
    struct Case {
        float x;
        float log10, exp10;  // NaN: any NaN
    };
    const Case cases[] = {
        {0.0f, -kInf, 1.0f},
        {-0.0f, -kInf, 1.0f},
        {1.0f, 0.0f, 10.0f},
        {-1.0f, kNaN, 0.1f},
        {kInf, kInf, kInf},
        {-kInf, kNaN, 0.0f},
        {kNaN, kNaN, kNaN},
        {-kNaN, kNaN, kNaN},
        {1e30f, 30.0f, kInf},
        {-1e30f, kNaN, 0.0f},
        {39.0f, std::log10(39.0f), kInf},
        {-46.0f, kNaN, 0.0f},
        {std::numeric_limits<float>::denorm_min(), std::log10(std::numeric_limits<float>::denorm_min()), 1.0f},
        {-std::numeric_limits<float>::denorm_min(), kNaN, 1.0f},
    };
    for (const Case& c : cases) {
        const float l = lb_log10f(c.x), e = lb_exp10f(c.x);
        if (std::isnan(c.log10))
            EXPECT_TRUE(std::isnan(l)) << "log10(" << c.x << ") = " << l;
        else if (std::isinf(c.log10))
            EXPECT_EQ(l, c.log10) << "log10(" << c.x << ")";
        else
            EXPECT_LE(ulpError(l, std::log10(static_cast<double>(c.x))), 2.0) << "log10(" << c.x << ") = " << l;
        if (std::isnan(c.exp10))
            EXPECT_TRUE(std::isnan(e)) << "10^" << c.x << " = " << e;
        else if (std::isinf(c.exp10) || c.exp10 == 0.0f)
            EXPECT_EQ(e, c.exp10) << "10^" << c.x;
        else
            EXPECT_LE(ulpError(e, std::pow(10.0, static_cast<double>(c.x))), 2.0) << "10^" << c.x << " = " << e;
    }
}

}  // namespace
