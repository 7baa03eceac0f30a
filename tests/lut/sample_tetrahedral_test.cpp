/*
 * Checks CubeLutCache::sampleTetrahedral against tables built in memory, so no .cube file is read.
 * Most tests build a table with makeLut from a known function, sample it through the small sample
 * wrapper, and compare with the table's own entries or a separately computed blend. The
 * corner-choice test fills its 2-point tables by hand instead, because it needs NaN in chosen
 * corners. Random inputs come from fixed seeds, so a failure repeats on the next run. The last
 * test covers tables whose size and data do not describe a usable lattice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lut/CubeLutCache.h"

using namespace lumbra::lut;

namespace {

// A table over [lo, hi] per channel whose entries are f(lattice input).
template <class F>
CubeLut3D makeLut(int n, const float lo[3], const float hi[3], F f)
{
    CubeLut3D lut;
    lut.size = n;
    for (int c = 0; c < 3; ++c) {
        lut.domainMin[c] = lo[c];
        lut.domainMax[c] = hi[c];
    }
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest and blue slowest, so entry (r, g, b) sits at 4 * ((b * n + g) *
                // n + r). The tests below compute offsets from this order.
                const int idx[3] = {r, g, b};
                float in[3], out[3];
                // Index 0 lands on lo and index n - 1 on hi, so n must be at least 2 or this
                // divides by zero. With lo 0.25, hi 0.75 and n 5, index 2 gives 0.25 + 0.5 * 2 / 4
                // = 0.5.
                for (int c = 0; c < 3; ++c)
                    in[c] = lo[c] + (hi[c] - lo[c]) * float(idx[c]) / float(n - 1);
                // f has to write all three outputs, since out starts uninitialized.
                f(in, out);
                // Entries are four floats wide; the fourth is padding as far as these tests go,
                // and it explains the factor 4 in the offsets.
                lut.data.insert(lut.data.end(), {out[0], out[1], out[2], 1.0f});
            }
    return lut;
}

const float kUnitLo[3] = {0, 0, 0}, kUnitHi[3] = {1, 1, 1};
void identity(const float* in, float* out) { out[0] = in[0], out[1] = in[1], out[2] = in[2]; }
// Not linear, so that cells, planes and tetrahedra all show in the result.
void curved(const float* in, float* out)
{
    // The three formulas differ and each mixes channels, so swapped axes or swapped outputs change
    // the result too.
    out[0] = in[0] * in[0] + 0.3f * in[1] * in[2];
    out[1] = std::sin(3.0f * in[1]) + in[0];
    out[2] = in[2] * in[0] - in[1];
}

struct Rgb {
    float r, g, b;
};
Rgb sample(const CubeLut3D& lut, float r, float g, float b)
{
    Rgb o;
    CubeLutCache::sampleTetrahedral(lut, r, g, b, o.r, o.g, o.b);
    return o;
}

TEST(SampleTetrahedral, IdentityReturnsItsInput)
{
    // Tetrahedral interpolation reproduces a linear function up to rounding, whatever the table
    // size. The bounds differ per channel, so scaling one axis with another's domain would show.
    const float lo[3] = {-0.5f, 0.0f, 0.25f}, hi[3] = {1.5f, 4.0f, 0.75f};
    const CubeLut3D luts[] = {makeLut(2, kUnitLo, kUnitHi, identity), makeLut(17, kUnitLo, kUnitHi, identity),
                              makeLut(5, lo, hi, identity)};
    std::mt19937 rng(7);
    for (const CubeLut3D& lut : luts) {
        std::uniform_real_distribution<float> ur(lut.domainMin[0], lut.domainMax[0]),
            ug(lut.domainMin[1], lut.domainMax[1]), ub(lut.domainMin[2], lut.domainMax[2]);
        for (int i = 0; i < 2000; ++i) {
            const float r = ur(rng), g = ug(rng), b = ub(rng);
            const Rgb o = sample(lut, r, g, b);
            // The tolerance grows with the value: an input of 4 may be off by 1e-5, an input near
            // 0 by about 2e-6.
            EXPECT_NEAR(o.r, r, 2e-6f * (1 + std::fabs(r)));
            EXPECT_NEAR(o.g, g, 2e-6f * (1 + std::fabs(g)));
            EXPECT_NEAR(o.b, b, 2e-6f * (1 + std::fabs(b)));
        }
    }
}

TEST(SampleTetrahedral, DomainBoundsAndBeyondHitTheLatticeEnds)
{
    const float lo[3] = {-0.25f, 0.0f, 0.1f}, hi[3] = {1.25f, 2.0f, 0.9f};
    const int n = 9;
    const CubeLut3D lut = makeLut(n, lo, hi, curved);
    const float* first = &lut.data[0];
    // With n = 9 the last of the 729 entries starts at float 4 * 728 = 2912.
    const float* last = &lut.data[4 * (n * n * n - 1)];
    const Rgb atMax = sample(lut, hi[0], hi[1], hi[2]);
    // Compared exactly, not within a tolerance: at the domain's ends no rounding may leak in from
    // a neighbouring entry.
    EXPECT_EQ(atMax.r, last[0]);
    EXPECT_EQ(atMax.g, last[1]);
    EXPECT_EQ(atMax.b, last[2]);
    const Rgb atMin = sample(lut, lo[0], lo[1], lo[2]);
    EXPECT_EQ(atMin.r, first[0]);
    EXPECT_EQ(atMin.g, first[1]);
    EXPECT_EQ(atMin.b, first[2]);

    // Beyond the domain on one axis: exactly the boundary plane of that axis. Infinities too,
    // and NaN acts as the domain minimum.
    const float inside[3] = {0.3f, 0.7f, 0.55f};
    for (int axis = 0; axis < 3; ++axis) {
        struct Case {
            float in, sameAs;
        };
        const Case cases[] = {{lo[axis] - 3.0f, lo[axis]},
                              {hi[axis] + 100.0f, hi[axis]},
                              {INFINITY, hi[axis]},
                              {-INFINITY, lo[axis]},
                              {NAN, lo[axis]}};
        for (const Case& c : cases) {
            // Just one axis leaves the domain while the other two stay between lattice points, so
            // the sampler must still interpolate within the boundary plane. On axis 0 an input of
            // -3.25 has to match -0.25.
            float a[3] = {inside[0], inside[1], inside[2]}, e[3] = {inside[0], inside[1], inside[2]};
            a[axis] = c.in;
            e[axis] = c.sameAs;
            const Rgb got = sample(lut, a[0], a[1], a[2]), want = sample(lut, e[0], e[1], e[2]);
            EXPECT_EQ(got.r, want.r) << "axis " << axis << " input " << c.in;
            EXPECT_EQ(got.g, want.g) << "axis " << axis << " input " << c.in;
            EXPECT_EQ(got.b, want.b) << "axis " << axis << " input " << c.in;
            // Two equal infinities would pass the comparisons above, so finiteness needs its own
            // check.
            EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b));
        }
    }
    const Rgb allNan = sample(lut, NAN, NAN, NAN);
    EXPECT_EQ(allNan.r, first[0]);
    EXPECT_EQ(allNan.b, first[2]);
}

// Each tetrahedron reads c000, c111 and two more corners. With every other corner NaN, a wrong
// choice shows as NaN (a weight of 0 times NaN is still NaN), so ties are pinned exactly.
TEST(SampleTetrahedral, TetrahedronChoiceAndTies)
{
    struct Case {
        float fr, fg, fb;
        int p1[3], p2[3];
    };
    // p1 is one step from c000 along the axis with the largest fraction, and p2 adds a step along
    // the middle one. Fractions 0.7, 0.5, 0.2 go red first, then green. The first six rows cover
    // the six strict orders.
    const Case cases[] = {
        {0.7f, 0.5f, 0.2f, {1, 0, 0}, {1, 1, 0}},
        {0.7f, 0.2f, 0.5f, {1, 0, 0}, {1, 0, 1}},
        {0.5f, 0.2f, 0.7f, {0, 0, 1}, {1, 0, 1}},
        {0.2f, 0.5f, 0.7f, {0, 0, 1}, {0, 1, 1}},
        {0.2f, 0.7f, 0.5f, {0, 1, 0}, {0, 1, 1}},
        {0.5f, 0.7f, 0.2f, {0, 1, 0}, {1, 1, 0}},
        // ties fall to the later rows
        {0.4f, 0.4f, 0.4f, {0, 1, 0}, {1, 1, 0}},
        {0.6f, 0.6f, 0.2f, {0, 1, 0}, {1, 1, 0}},
        {0.6f, 0.2f, 0.2f, {1, 0, 0}, {1, 0, 1}},
        {0.6f, 0.2f, 0.6f, {0, 0, 1}, {1, 0, 1}},
        {0.2f, 0.6f, 0.2f, {0, 1, 0}, {1, 1, 0}},
        {0.2f, 0.6f, 0.6f, {0, 1, 0}, {0, 1, 1}},
        {0.2f, 0.2f, 0.6f, {0, 0, 1}, {0, 1, 1}},
        {0.0f, 0.0f, 0.0f, {0, 1, 0}, {1, 1, 0}},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 2.0f);
    for (const Case& c : cases) {
        // The domain is left at its default, which has to be 0 to 1 for the fractions to serve
        // directly as inputs. With size 2 there is a single cell.
        CubeLut3D lut;
        lut.size = 2;
        float corner[8][3];
        for (int i = 0; i < 8; ++i) {
            // Bit 0 of i is the red step, bit 1 green and bit 2 blue, which matches the
            // red-fastest order of the data.
            const int d[3] = {i & 1, (i >> 1) & 1, (i >> 2) & 1};
            const bool used = i == 0 || i == 7 || (d[0] == c.p1[0] && d[1] == c.p1[1] && d[2] == c.p1[2]) ||
                              (d[0] == c.p2[0] && d[1] == c.p2[1] && d[2] == c.p2[2]);
            for (int ch = 0; ch < 3; ++ch)
                corner[i][ch] = used ? u(rng) : NAN;
            lut.data.insert(lut.data.end(), {corner[i][0], corner[i][1], corner[i][2], 1.0f});
        }
        // Barycentric weights of the point in the tetrahedron c000 - p1 - p2 - c111, in double.
        const double f[3] = {c.fr, c.fg, c.fb};
        const int k1 = c.p1[0] ? 0 : c.p1[1] ? 1 : 2;    // the axis p1 steps along
        const int k3 = !c.p2[0] ? 0 : !c.p2[1] ? 1 : 2;  // the axis p2 leaves at 0
        // The axis numbers add up to 3, so the middle axis is what remains.
        const int k2 = 3 - k1 - k3;
        // For 0.7, 0.5, 0.2 the axes are 0, 1, 2 and the weights 0.3, 0.2, 0.3, 0.2, which sum to
        // 1.
        const double w[4] = {1.0 - f[k1], f[k1] - f[k2], f[k2] - f[k3], f[k3]};
        const int p1 = c.p1[0] + 2 * c.p1[1] + 4 * c.p1[2], p2 = c.p2[0] + 2 * c.p2[1] + 4 * c.p2[2];
        const Rgb o = sample(lut, c.fr, c.fg, c.fb);
        const float got[3] = {o.r, o.g, o.b};
        for (int ch = 0; ch < 3; ++ch) {
            const double want =
                w[0] * corner[0][ch] + w[1] * corner[p1][ch] + w[2] * corner[p2][ch] + w[3] * corner[7][ch];
            EXPECT_NEAR(got[ch], want, 1e-5) << "fractions " << c.fr << " " << c.fg << " " << c.fb << " channel " << ch;
        }
    }
}

TEST(SampleTetrahedral, EqualFractionsInterpolateAlongTheDiagonal)
{
    const CubeLut3D lut = makeLut(6, kUnitLo, kUnitHi, curved);
    // Cell (2, 2, 2), fraction 0.375 on every axis.
    const float v = (2.0f + 0.375f) / 5.0f;
    const Rgb o = sample(lut, v, v, v);
    // Entry (2, 2, 2) is number 86 and (3, 3, 3) number 129, counted in groups of four floats.
    const float* c000 = &lut.data[4 * ((2 * 6 + 2) * 6 + 2)];
    const float* c111 = &lut.data[4 * ((3 * 6 + 3) * 6 + 3)];
    // Taken back from the rounded v instead of using 0.375, so the expected blend carries the
    // rounding of the input.
    const float t = v * 5.0f - 2.0f;
    EXPECT_NEAR(o.r, (1 - t) * c000[0] + t * c111[0], 1e-6f);
    EXPECT_NEAR(o.g, (1 - t) * c000[1] + t * c111[1], 1e-6f);
    EXPECT_NEAR(o.b, (1 - t) * c000[2] + t * c111[2], 1e-6f);
}

TEST(SampleTetrahedral, TablesWithoutALatticePassThrough)
{
    CubeLut3D empty;
    // Values outside 0 to 1 and NaN must come back unclamped, unlike with a real lattice.
    const Rgb a = sample(empty, 0.2f, -3.0f, NAN);
    EXPECT_EQ(a.r, 0.2f);
    EXPECT_EQ(a.g, -3.0f);
    EXPECT_TRUE(std::isnan(a.b));
    // Claims 4 points but holds only a 2-point lattice: never read beyond what it holds.
    CubeLut3D shortData = makeLut(2, kUnitLo, kUnitHi, curved);
    // Size 4 calls for 4 * 64 = 256 floats, while the data holds 32.
    shortData.size = 4;
    const Rgb b = sample(shortData, 0.9f, 0.9f, 0.9f);
    // Blending the 2-point data would give 0.9 * 1.3 = 1.17 in red, so 0.9 shows that the input
    // passed through.
    EXPECT_EQ(b.r, 0.9f);
}

}  // namespace
