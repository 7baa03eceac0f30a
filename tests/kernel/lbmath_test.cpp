// The kernel's own log10 and 10^x against the double-precision functions: within 2 ulp of the
// correctly rounded result over dense sweeps of their domains, and the C library's result classes
// for zeros, subnormals, negatives, infinities and NaNs.
#include "pipeline/kernel/lbmath.h"

#include "pipeline/kernel/input_transform.h"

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

// The LogC3 encode and decode as they were with the C library's log10f and powf: the curves on
// the own functions must stay within 1e-5 of them (relative above 1, where the decode's values
// grow), and give the same class for non-finite inputs.
float libraryLinearToLogc3(float x)
{
    if (x > 0.010591f)
        return 0.385537f + 0.2471896f * log10f(lb_fmaxf(5.55556f * x + 0.052272f, 1e-6f));
    return 5.367655f * x + 0.092809f;
}

float libraryLogc3ToLinear(float x)
{
    if (x > 0.1496582f)
        return (powf(10.0f, (x - 0.385537f) / 0.2471896f) - 0.052272f) / 5.55556f;
    return (x - 0.092809f) / 5.367655f;
}

TEST(LbMath, TheLogC3CurvesStayWithinOneHundredThousandthOfTheLibrarysValues)
{
    std::mt19937 rng(41u);
    std::uniform_real_distribution<float> code(-0.2f, 1.6f);
    std::uniform_real_distribution<float> scene(-0.1f, 60.0f);
    const float special[] = {kNaN,  -kNaN,  kInf,    -kInf,  0.0f,      -0.0f,
                             1e30f, -1e30f, 3.4e38f, 1e-40f, 0.010591f, 0.1496582f};
    auto check = [](const char* what, float got, float want, float x) {
        if (!std::isfinite(want)) {
            EXPECT_EQ(std::isnan(got), std::isnan(want)) << what << "(" << x << ") = " << got;
            EXPECT_EQ(std::isinf(got), std::isinf(want)) << what << "(" << x << ") = " << got;
            if (std::isinf(want)) {
                EXPECT_EQ(got, want) << what << "(" << x << ")";
            }
        } else {
            EXPECT_NEAR(got, want, 1e-5 * std::fmax(1.0, std::fabs(want))) << what << "(" << x << ")";
        }
    };
    for (int i = 0; i < 2000000; ++i) {
        const float c = i < 12 ? special[i] : code(rng);
        const float s = i < 12 ? special[i] : scene(rng);
        check("logc3_to_linear", logc3_to_linear(c), libraryLogc3ToLinear(c), c);
        check("linear_to_logc3", linear_to_logc3(s), libraryLinearToLogc3(s), s);
        // The decode's values through the encode: the round trip the pipeline makes.
        const float lin = logc3_to_linear(c);
        check("linear_to_logc3", linear_to_logc3(lin), libraryLinearToLogc3(lin), lin);
    }
}

}  // namespace
