// The stock curves, their tables and the development-detail geometry, against the cubic Hermite
// formula in double precision and the worked figures for 1920- and 480-wide frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pipeline/kernel/film_stock.h"

namespace {

// Views onto one curve's knot positions, values and tangents, with its two end values as literals,
// so that a changed table fails against them instead of being compared with itself.
struct Curve {
    const char* name;
    const float* xs;
    const float* ys;
    const float* ms;
    float first, last;
};

const Curve kCurves[] = {
    {"pre", kStockPreX, kStockPreY, kStockPreM, 0.00000f, 0.94809f},
    {"post", kStockPostX, kStockPostY, kStockPostM, -0.00005f, 0.76148f},
};

double hermiteRef(const Curve& c, double x)
{
    // Knots lie 1/32 apart, so x * 32 gives the segment directly. The clamp keeps i + 1 inside the
    // table: x = 1 gives 32 and is held at 31, where t becomes 1.
    int i = std::clamp(int(std::floor(x * 32.0)), 0, 31);
    if (x == double(c.xs[i]) && i > 0)
        i -= 1;  // a knot belongs to the segment on its left
    double h = double(c.xs[i + 1]) - c.xs[i];
    double t = (x - c.xs[i]) / h;
    // The tangents are slopes per unit of x while t runs from 0 to 1 across a segment, hence the
    // factor h on both tangent terms.
    return (2 * t * t * t - 3 * t * t + 1) * c.ys[i] + (t * t * t - 2 * t * t + t) * h * c.ms[i] +
           (-2 * t * t * t + 3 * t * t) * c.ys[i + 1] + (t * t * t - t * t) * h * c.ms[i + 1];
}

TEST(StockCurveTables, AsMeasured)
{
    for (const Curve& c : kCurves) {
        for (int i = 0; i < LB_STOCK_CURVE_KNOTS; ++i) {
            // Exact equality is fair here, since i / 32 has no rounding error in a float.
            EXPECT_EQ(c.xs[i], float(i) / 32.0f) << c.name << " knot " << i;
            if (i + 1 < LB_STOCK_CURVE_KNOTS) {
                // The curves may be flat but never fall from one knot to the next.
                EXPECT_LE(c.ys[i], c.ys[i + 1]) << c.name << " knot " << i;
            }
        }
        // The tangents belong to the values: each interior one is close to the centred difference.
        for (int i = 1; i + 1 < LB_STOCK_CURVE_KNOTS; ++i)
            EXPECT_NEAR(c.ms[i], (c.ys[i + 1] - c.ys[i - 1]) * 16.0f, 0.06f) << c.name << " knot " << i;
        EXPECT_EQ(c.ys[0], c.first);
        EXPECT_EQ(c.ys[32], c.last);
    }
    // Up to 27/32 = 0.84375 the pre curve's knots stay within 0.001 of the identity; its bend lies
    // above that.
    for (int i = 0; i <= 27; ++i)
        EXPECT_NEAR(kStockPreY[i], kStockPreX[i], 0.001f) << i;
    // Spot values across the tables, as measured.
    EXPECT_EQ(kStockPreY[12], 0.37498f);
    EXPECT_EQ(kStockPreM[0], 0.97342f);
    EXPECT_EQ(kStockPreM[30], 0.61711f);
    EXPECT_EQ(kStockPostY[16], 0.50267f);
    EXPECT_EQ(kStockPostM[11], 1.18056f);
    EXPECT_EQ(kStockPostM[29], 0.14419f);
    // Equal values with zero tangents make both segments from 30/32 = 0.9375 to 1 constant, which
    // the flat-end sweep in the next test relies on.
    for (int i = 30; i < 33; ++i) {
        EXPECT_EQ(kStockPostY[i], 0.76148f);
        EXPECT_EQ(kStockPostM[i], 0.0f);
    }
}

TEST(StockCurveEval, OutsideOnKnotsAndBetween)
{
    for (const Curve& c : kCurves) {
        // Below the table the first value is held, with no extrapolation along the tangent. For
        // the post curve that is -0.00005, so a result clamped to 0 would fail.
        for (float x : {-1.0e6f, -0.5f, -0.0f, 0.0f})
            EXPECT_EQ(eval_pchip_const(x, c.xs, c.ys, c.ms, 33), c.first) << c.name << " " << x;
        for (float x : {1.0f, 1.0001f, 7.0f, INFINITY})
            EXPECT_EQ(eval_pchip_const(x, c.xs, c.ys, c.ms, 33), c.last) << c.name << " " << x;
        // On a knot the result must be the stored value exactly, with no tolerance for the
        // arithmetic of the cubic.
        for (int i = 0; i < 33; ++i)
            EXPECT_EQ(eval_pchip_const(c.xs[i], c.xs, c.ys, c.ms, 33), c.ys[i]) << c.name << " knot " << i;
        for (int i = 0; i < 32; ++i) {
            for (double f : {0.1, 0.5, 0.93}) {
                double x = (i + f) / 32.0;
                // Both sides get x already rounded to float, so the tolerance covers the
                // evaluation alone and not the rounding of the input.
                EXPECT_NEAR(eval_pchip_const(float(x), c.xs, c.ys, c.ms, 33), hermiteRef(c, float(x)), 2e-6)
                    << c.name << " x " << x;
            }
        }
    }
    // The post curve is flat from 0.9375 up.
    for (float x = 0.9375f; x < 1.0f; x += 0.001f)
        EXPECT_NEAR(eval_pchip_const(x, kStockPostX, kStockPostY, kStockPostM, 33), 0.76148f, 1e-6f) << x;
}

TEST(StockCurveEval, DirectSegmentOfTheStockCurvesIsTheSearchedOne)
{
    // Bit for bit, over a dense sweep with every knot, both ends and the values outside.
    std::vector<float> xs = {-INFINITY, -1.0f, -0.0f, 0.0f, 1e-30f, 1.0f, 1.5f, INFINITY};
    // Steps of 1/4096 put 128 samples in each segment, and the range from about -0.024 to 1.025
    // runs past both ends.
    for (int i = -100; i <= 4200; ++i)
        xs.push_back(float(i) / 4096.0f);
    for (int i = 0; i <= 32; ++i) {
        // The floats just beside a knot are where a segment index computed from x could differ
        // from the searched one.
        xs.push_back(float(i) / 32.0f);
        xs.push_back(std::nextafter(float(i) / 32.0f, 2.0f));
        xs.push_back(std::nextafter(float(i) / 32.0f, -1.0f));
    }
    for (const Curve& c : kCurves) {
        // Four floats for each of the 32 segments between 33 knots.
        float seg[4 * 32];
        stock_curve_segments(c.ys, c.ms, seg);
        for (float x : xs) {
            const float want = eval_pchip_const(x, c.xs, c.ys, c.ms, 33), got = eval_stock_curve(x, seg);
            // Comparing bytes also tells -0 from +0, which an ordinary float comparison would
            // accept as equal.
            ASSERT_EQ(0, std::memcmp(&want, &got, sizeof want))
                << c.name << " x " << x << ": " << got << " vs " << want;
        }
        // NaN is checked apart from the sweep because its bit pattern may differ between two
        // correct results.
        EXPECT_TRUE(std::isnan(eval_stock_curve(NAN, seg)));
        EXPECT_TRUE(std::isnan(eval_pchip_const(NAN, c.xs, c.ys, c.ms, 33)));
    }
}

TEST(StockCurveApply, StrengthBlendsPerChannel)
{
    // One channel below the table, one on knot 16 and one above the table.
    const float3 c = make_float3(-0.2f, 0.5f, 1.7f);
    // Without a positive strength the input comes back exactly, out-of-range channels included.
    for (float s : {0.0f, -1.0f, NAN}) {
        float3 out = apply_stock_curve(c, s, kStockPreX, kStockPreY, kStockPreM);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.z, c.z);
    }
    float3 full = apply_stock_curve(c, 1.0f, kStockPostX, kStockPostY, kStockPostM);
    EXPECT_NEAR(full.x, -0.00005f, 1e-7);
    EXPECT_NEAR(full.y, 0.50267f, 1e-7);
    EXPECT_NEAR(full.z, 0.76148f, 1e-7);
    // The blend uses the unclamped input: z is halfway between 1.7 and the held end value 0.76148,
    // about 1.2307.
    float3 half = apply_stock_curve(c, 0.5f, kStockPostX, kStockPostY, kStockPostM);
    EXPECT_NEAR(half.x, (-0.2 - 0.00005) / 2, 1e-7);
    EXPECT_NEAR(half.y, (0.5 + 0.50267) / 2, 1e-7);
    EXPECT_NEAR(half.z, (1.7 + 0.76148) / 2, 1e-6);
}

LumbraParams detailParams(float mtf, float sharpen)
{
    LumbraParams p;
    // Zeroing first gives the fields not set below a defined value.
    std::memset(&p, 0, sizeof p);
    p.enableFilmStock = 1;
    p.stockMtf = mtf;
    p.stockSharpen = sharpen;
    return p;
}

TEST(StockDetailGeometry, SigmasWindowsAndAmount)
{
    // The scale res is width / 1920 with a floor of 0.25, so 200 wide gives the same figures as
    // 480.
    struct Case {
        int width;
        float mtf, sharpen;
        double res;
        int h1, h2;
    } cases[] = {
        {1920, 1.0f, 1.0f, 1.0, 3, 3}, {480, 1.0f, 1.0f, 0.25, 1, 1},
        {200, 1.0f, 1.0f, 0.25, 1, 1}, {3840, 1.0f, 1.0f, 2.0, 5, 6},
        {1920, 0.0f, 1.0f, 1.0, 0, 2}, {1920, 5.0f, -1.0f, 1.0, 5, 5},
        {1920, 2.0f, 2.0f, 1.0, 5, 5}, {100000, 2.0f, 1.0f, 100000 / 1920.0, 64, 64},
    };
    for (const Case& c : cases) {
        LumbraParams p = detailParams(c.mtf, c.sharpen);
        // Independent sums in double. At 1920 with mtf 1 the sigmas are 0.675 and 0.625, and their
        // root sum of squares is about 0.920. An mtf of 5 counts as 2.
        double s1 = std::clamp(double(c.mtf), 0.0, 2.0) * 0.675 * c.res, ss = 0.625 * c.res;
        double s2 = std::sqrt(s1 * s1 + ss * ss);
        float3 s = stock_detail_sigmas(&p, c.width);
        EXPECT_NEAR(s.x, s1, 1e-6 * std::max(1.0, s1)) << c.width << " " << c.mtf;
        EXPECT_NEAR(s.y, ss, 1e-6 * std::max(1.0, ss));
        EXPECT_NEAR(s.z, s2, 1e-6 * std::max(1.0, s2));
        EXPECT_NEAR(stock_detail_amount(&p), std::clamp(double(c.sharpen), 0.0, 2.0) * 1.344, 1e-6);
        // The expected half windows fit three sigmas rounded up: 3 * 0.675 = 2.025 gives 3, and 3
        // * 1.35 = 4.05 gives 5. The 100000-wide case is held at 64.
        EXPECT_EQ(detail_half_window(s.x), c.h1) << c.width << " " << c.mtf;
        EXPECT_EQ(detail_half_window(s.z), c.h2) << c.width << " " << c.mtf;
    }
    LumbraParams p = detailParams(1.0f, 1.0f);
    EXPECT_NEAR(stock_detail_sigmas(&p, 1920).z, 0.920f, 0.0005f);
    // A sigma below 0.05 gets no window at all, while 0.05 itself gets one tap each side.
    EXPECT_EQ(detail_half_window(0.0499f), 0);
    EXPECT_EQ(detail_half_window(0.05f), 1);
    // With sigma 0 the centre tap must weigh 1 and not become 0 / 0.
    EXPECT_EQ(detail_tap_weight(0, 0.0f, 0), 1.0f);
    EXPECT_NEAR(detail_tap_weight(2, 0.9f, 3), std::exp(-4.0 / (2 * 0.81)), 1e-7);
}

TEST(StockDetailGeometry, ActiveOnlyWithTheStageAndAnAmount)
{
    // Either amount is enough, but it must exceed 0.001: the value 0.001 itself counts as off, as
    // does the stage switch at 0.
    struct Case {
        int enable;
        float mtf, sharpen;
        bool active;
    } cases[] = {{1, 1, 1, true},       {0, 1, 1, false},     {1, 0, 0, false}, {1, 0.001f, 0.001f, false},
                 {1, 0.0011f, 0, true}, {1, 0, 0.0011f, true}};
    for (const Case& c : cases) {
        LumbraParams p = detailParams(c.mtf, c.sharpen);
        p.enableFilmStock = c.enable;
        EXPECT_EQ(stock_detail_active(&p), c.active) << c.enable << " " << c.mtf << " " << c.sharpen;
    }
}

TEST(StockDetailCombine, UnsharpMaskKeptInRange)
{
    float3 narrow = make_float3(0.5f, 1.4f, 0.05f), wide = make_float3(0.4f, 1.0f, 0.3f);
    // Before limiting, y is 1.4 * 2.344 - 1.0 * 1.344 = 1.9376 and z is 0.1172 - 0.4032 = -0.286,
    // so they meet the limits 1.5 and 0.
    float3 out = stock_detail_combine(narrow, wide, 1.344f);
    EXPECT_NEAR(out.x, 0.5 * 2.344 - 0.4 * 1.344, 1e-6);
    EXPECT_EQ(out.y, 1.5f);  // overshoot above the range
    EXPECT_EQ(out.z, 0.0f);  // and below it
    // With amount 0 the wide blur drops out and the narrow one passes unchanged.
    float3 soft = stock_detail_combine(make_float3(0.3f, 0.6f, 0.9f), wide, 0.0f);
    EXPECT_EQ(soft.x, 0.3f);
    EXPECT_EQ(soft.z, 0.9f);
}

}  // namespace
