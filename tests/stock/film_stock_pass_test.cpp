// The film-stock passes through the CPU pipeline: the stage switch, the order of the curves, and
// the development detail against a separable convolution in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/CpuPipeline.h"
#include "pipeline/kernel/film_stock.h"
#include "tests/support/PassChecks.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// Only the stock stage on, without its LUT; halation off; the working image is the source.
LumbraParams stockOnly()
{
    // Both curve strengths and both detail controls stay at zero from the neutral record, so each
    // test switches on only what it measures.
    LumbraParams p = lbtest::neutralRecord();
    p.enableFilmStock = 1;
    p.filmStockStrength = 1.0f;
    return p;
}

constexpr auto render = lbtest::renderFrame;

// Sharp structure, values beyond both ends of the stock range, varying alpha.
std::vector<float> detailFrame(int w, int h)
{
    std::vector<float> f(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &f[4 * (size_t(y) * w + x)];
            // Blocks three pixels wide and two high alternate between near black and 1.45, which
            // gives hard edges in both directions for the blurs.
            const bool on = ((x / 3) + (y / 2)) % 2 == 0;
            px[0] = on ? 1.45f : 0.02f;
            // Green runs from -0.3 to 1.8, so some pixels fall outside 0 to 1.5 on either side and
            // the input clamp has work to do.
            px[1] = -0.3f + 2.1f * float((x * 7 + y * 3) % 11) / 10.0f;
            px[2] = 0.4f + 0.1f * float(x % 5);
            px[3] = float((x + y) % 4) / 3.0f;
        }
    return f;
}

constexpr auto blur1d = lbtest::gaussianBlurRef;

TEST(StockDetail, MatchesTheUnsharpMaskInDoubleAndStaysInRange)
{
    struct Case {
        int w, h;
        float mtf, sharpen;
    } cases[] = {
        {3840, 4, 1.0f, 1.0f},  // windows 5 and 6 on a frame 4 rows high
        {480, 20, 1.0f, 1.0f},  // a quarter of the 1920 sizes
        {200, 30, 0.0f, 2.0f},  // no MTF: the narrow blur is the pixel itself
        {1920, 6, 2.0f, 0.0f},  // no sharpening: the MTF blur alone
        {1, 5, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        LumbraParams p = stockOnly();
        p.stockMtf = c.mtf;
        p.stockSharpen = c.sharpen;
        const std::vector<float> src = detailFrame(c.w, c.h);
        const std::vector<float> got = render(src, c.w, c.h, p);

        // Sizes scale with the frame width but never below a quarter: 200 / 1920 is about 0.10 and
        // is raised to 0.25.
        const double res = std::max(c.w / 1920.0, 0.25);
        // The variances of the two blurs add, so the wide sigma is the root of the summed squares.
        const double s1 = c.mtf * 0.675 * res, ss = 0.625 * res, s2 = std::sqrt(s1 * s1 + ss * ss);
        // At width 3840 with mtf 1, s1 is 1.35 and the half window is 5; s2 is about 1.84 and
        // gives 6 below.
        const int h1 = s1 < 0.05 ? 0 : std::clamp(int(std::ceil(3 * s1)), 1, 64);
        // No zero case is needed here, because ss is at least 0.156 and s2 can't be smaller.
        const int h2 = std::clamp(int(std::ceil(3 * s2)), 1, 64);
        const double amount = c.sharpen * 1.344;
        for (int ch = 0; ch < 3; ++ch) {
            // The reference clamps the source to 0 to 1.5 before blurring; clamping only
            // afterwards would let out-of-range pixels leak into their neighbours.
            std::vector<double> plane(size_t(c.w) * c.h);
            for (size_t i = 0; i < plane.size(); ++i)
                plane[i] = std::clamp(double(src[4 * i + ch]), 0.0, 1.5);
            // A Gaussian is separable, so a horizontal pass followed by a vertical one gives the
            // full two-dimensional blur.
            auto narrow = blur1d(blur1d(plane, c.w, c.h, s1, h1, true), c.w, c.h, s1, h1, false);
            auto wide = blur1d(blur1d(plane, c.w, c.h, s2, h2, true), c.w, c.h, s2, h2, false);
            for (size_t i = 0; i < plane.size(); ++i) {
                const double want = std::clamp(narrow[i] * (1 + amount) - wide[i] * amount, 0.0, 1.5);
                const float v = got[4 * i + ch];
                ASSERT_NEAR(v, want, 1e-5) << c.w << "x" << c.h << " px " << i << " ch " << ch;
                // The near check alone would accept a value slightly outside the range, so the
                // limits are tested exactly.
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.5f);
            }
        }
        // Alpha must pass through bit for bit, untouched by blur or clamp.
        for (size_t i = 0; i < src.size(); i += 4)
            ASSERT_EQ(got[i + 3], src[i + 3]);
    }
}

TEST(StockStage, OffPassesTheReencodedValueUnclampedWithoutDetail)
{
    const int w = 24, h = 6;
    std::vector<float> src = detailFrame(w, h);
    for (size_t i = 0; i < src.size(); i += 4) {
        // The checker values become -0.074 and 1.785, so a clamp to the stock range would show at
        // both ends.
        src[i + 0] = src[i + 0] * 1.3f - 0.1f;  // LogC3 code values from below 0 to above 1.5
        src[i + 2] = 1.9f;
    }
    LumbraParams p = stockOnly();
    p.workingLinearMode = LB_LIN_LOGC3;
    p.enableFilmStock = 0;
    // Detail and curves are set to strong amounts on purpose: with the stage switch off none of
    // them may have an effect.
    p.stockSharpen = 2.0f;
    p.stockMtf = 2.0f;
    p.highCurveStrength = 1.0f;
    p.filmCurveStrength = 1.0f;
    const std::vector<float> got = render(src, w, h, p);
    // The values go to linear and back to LogC3, so the tolerance is relative for large values and
    // absolute near zero.
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(got[i], src[i], 2e-5 * (1 + std::fabs(src[i]))) << "px " << i / 4 << " ch " << i % 4;
}

// Unlike a bare segment evaluation this reference holds the end values outside the knots, which
// the ramp below needs as it runs from -0.2 to 1.4.
double hermite(const float* xs, const float* ys, const float* ms, double x)
{
    if (x <= xs[0])
        return ys[0];
    if (x >= xs[32])
        return ys[32];
    int i = 0;
    // The first segment that contains x wins, so an inner knot belongs to the segment on its left.
    // The early returns guarantee that the search ends for any ordinary number.
    while (!(xs[i] <= x && x <= xs[i + 1]))
        ++i;
    double h = double(xs[i + 1]) - xs[i], t = (x - xs[i]) / h;
    return (2 * t * t * t - 3 * t * t + 1) * ys[i] + (t * t * t - 2 * t * t + t) * h * ms[i] +
           (-2 * t * t * t + 3 * t * t) * ys[i + 1] + (t * t * t - t * t) * h * ms[i + 1];
}

TEST(StockStage, PreCurveThenPostCurveThenClamp)
{
    const int w = 64, h = 1;
    std::vector<float> src(size_t(w) * 4);
    for (int x = 0; x < w; ++x) {
        src[4 * x + 0] = -0.2f + 1.6f * float(x) / float(w - 1);
        src[4 * x + 1] = 0.9f - 0.8f * float(x) / float(w - 1);
        src[4 * x + 2] = 0.5f;
        src[4 * x + 3] = 1.0f;
    }
    struct Case {
        // The pairs cover no curve, each curve alone, both in full, and two unequal partial
        // strengths that would expose swapped controls.
        float pre, post;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.25f}};
    for (const Case& c : cases) {
        LumbraParams p = stockOnly();
        p.highCurveStrength = c.pre;
        p.filmCurveStrength = c.post;
        const std::vector<float> got = render(src, w, h, p);
        for (int i = 0; i < w * 3; ++i) {
            double v = src[4 * (i / 3) + i % 3];
            // The post curve reads the already blended pre result, and the clamp comes last. With
            // both strengths zero only the clamp acts, so -0.2 becomes 0.
            v += (hermite(kStockPreX, kStockPreY, kStockPreM, v) - v) * c.pre;
            v += (hermite(kStockPostX, kStockPostY, kStockPostM, v) - v) * c.post;
            v = std::clamp(v, 0.0, 1.5);
            ASSERT_NEAR(got[4 * (i / 3) + i % 3], v, 2e-6) << c.pre << " " << c.post << " at " << i;
        }
    }
}

}  // namespace

namespace {

// A 2-point lattice of the inversion 1 - v: tetrahedral interpolation of a linear map is exact, so
// the LUT's result is known everywhere inside its domain.
std::shared_ptr<const CubeLut3D> inversionLut(std::size_t entries)
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->size = 2;
    // Red varies fastest, then green, then blue, so an entry sits at r + 2g + 4b.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                lut->data.insert(lut->data.end(), {1.0f - r, 1.0f - g, 1.0f - b, 1.0f});
    // A lattice of size 2 needs 8 entries. Asking for 7 drops the last one, and 9 appends an entry
    // of 0.5, so the table no longer fits its declared size.
    lut->data.resize(entries * 4, 0.5f);
    return lut;
}

TEST(StockStage, LutBlendedByStrengthOnlyWhenTheTableIsWhole)
{
    const int w = 16, h = 2;
    std::vector<float> src(size_t(w) * h * 4);
    // Colours stay between 0.05 and 0.95, inside the unit cube that the lattice spans.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 4 == 3) ? 1.0f : 0.05f + 0.9f * float((i * 7) % 13) / 12.0f;
    struct Case {
        std::size_t entries;
        float strength;
        bool sampled;
    } cases[] = {{8, 1.0f, true}, {8, 0.25f, true}, {7, 1.0f, false}, {9, 1.0f, false}, {8, 0.0f, false}};
    // The driver must succeed in every case; a table of the wrong length means the LUT is skipped,
    // not that the render fails.
    for (const Case& c : cases) {
        LumbraParams p = stockOnly();
        p.filmStockStrength = c.strength;
        p.stockLut.size = 2;
        std::vector<float> dst(src.size());
        ASSERT_TRUE(
            RunLumbraCpuPipeline(w, h, p, inversionLut(c.entries), nullptr, src.data(), dst.data(), nullptr, nullptr));
        for (size_t i = 0; i < src.size(); ++i) {
            if (i % 4 == 3)
                continue;
            const double v = src[i];
            // At strength 0.25 a value of 0.2 moves a quarter of the way to 0.8 and becomes 0.35.
            const double want = c.sampled ? v + ((1.0 - v) - v) * c.strength : v;
            ASSERT_NEAR(dst[i], want, 2e-6) << c.entries << " entries, strength " << c.strength << " at " << i;
        }
    }
}

}  // namespace
