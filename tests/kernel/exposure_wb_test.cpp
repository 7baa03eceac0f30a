// Film matrix, exposure, white balance and the WB indicator against their formulas evaluated in
// double precision here.
#include "pipeline/kernel/exposure_wb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct D3 {
    double r, g, b;
};

// The reference illuminant colour: a cubic in 1/T gives chromaticity x, a cubic in x gives y, and
// the pair is turned into XYZ at Y = 1 and then into linear RGB. The x fit changes at 4000 K and
// the y fit at 2222 K and 4000 K.
D3 refKelvin(double T)
{
    T = std::clamp(T, 1667.0, 25000.0);
    const double x = T <= 4000.0 ? -0.2661239e9 / (T * T * T) - 0.2343589e6 / (T * T) + 0.8776956e3 / T + 0.179910
                                 : -3.0258469e9 / (T * T * T) + 2.1070379e6 / (T * T) + 0.2226347e3 / T + 0.240390;
    double y;
    if (T <= 2222.0)
        y = -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683;
    else if (T <= 4000.0)
        y = -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483;
    const double X = x / y, Y = 1.0, Z = (1.0 - x - y) / y;
    // The floor keeps the divisions in refGains finite and positive. At 1667 K the matrix gives a
    // blue of about -0.04, which becomes 1e-6.
    return {std::fmax(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, 1e-6),
            std::fmax(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z, 1e-6),
            std::fmax(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z, 1e-6)};
}

// Gains are the 6500 K colour over the illuminant's, divided by the green ratio so that
// temperature alone leaves green at 1. Tint then scales the channels: 0.4 multiplies red and blue
// by 1.1 and sets green to 0.8.
D3 refGains(double T, double tint)
{
    const D3 ref = refKelvin(6500.0), ill = refKelvin(T);
    D3 g{ref.r / ill.r, ref.g / ill.g, ref.b / ill.b};
    g = {g.r / g.g * (1.0 + 0.25 * tint), 1.0 - 0.5 * tint, g.b / g.g * (1.0 + 0.25 * tint)};
    return g;
}

void expectNear3(float3 got, D3 want, double tol, const char* what, double at)
{
    EXPECT_NEAR(got.x, want.r, tol) << what << " " << at;
    EXPECT_NEAR(got.y, want.g, tol) << what << " " << at;
    EXPECT_NEAR(got.z, want.b, tol) << what << " " << at;
}

// Compares bytes rather than values, so 0 and -0 differ and a NaN equals an identical NaN.
bool bitEqual(float3 a, float3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(KelvinWhiteBalance, BlackBodyMatchesTheLocusFitOnBothSidesOfEveryBranch)
{
    // The pairs 2222/2223 and 4000/4001 straddle the branch points, while 1000 and 40000 lie
    // outside the fit and are clamped to its ends.
    for (double T : {1000.0, 1667.0, 2000.0, 2222.0, 2223.0, 3200.0, 4000.0, 4001.0, 5600.0, 6500.0, 9000.0, 12000.0,
                     25000.0, 40000.0})
        expectNear3(kelvin_to_linear_rgb(float(T)), refKelvin(T), 2e-5, "kelvin_to_linear_rgb", T);
    // Fixed numbers, independent of refKelvin, so a mistake shared by the kernel and the reference
    // would still show here.
    expectNear3(kelvin_to_linear_rgb(6500.0f), D3{1.04263067, 0.983782411, 1.03507686}, 2e-6, "reference white", 6500);
}

TEST(KelvinWhiteBalance, GainsMatchTheirFormula)
{
    struct Case {
        double T, tint;
    };
    // At 2000 K the illuminant's blue is only about 0.02, so the blue gain is about 34. The
    // tolerance is absolute, which makes this the most demanding case for relative precision.
    for (Case c : {Case{2000, 0}, Case{3200, 0}, Case{3200, 0.4}, Case{5600, -0.3}, Case{6500, 1}, Case{6500, -1},
                   Case{9000, 0.1}, Case{12000, 0}})
        expectNear3(compute_wb_gains(float(c.T), float(c.tint)), refGains(c.T, c.tint), 5e-5, "gains", c.T);
}

TEST(KelvinWhiteBalance, DaylightWithoutTintIsExactlyUnity)
{
    // Exact equality holds when the 6500 K colour is divided by an identically computed one and a
    // tint of 0 multiplies by exactly 1.
    const float3 g = compute_wb_gains(6500.0f, 0.0f);
    EXPECT_EQ(g.x, 1.0f);
    EXPECT_EQ(g.y, 1.0f);
    EXPECT_EQ(g.z, 1.0f);
}

TEST(KelvinWhiteBalance, TemperaturesOutsideTheFitClampToItsEnds)
{
    EXPECT_TRUE(bitEqual(compute_wb_gains(1000.0f, 0.2f), compute_wb_gains(1667.0f, 0.2f)));
    // A negative temperature shows that the clamp comes before the divisions by T.
    EXPECT_TRUE(bitEqual(compute_wb_gains(-5.0f, 0.2f), compute_wb_gains(1667.0f, 0.2f)));
    EXPECT_TRUE(bitEqual(compute_wb_gains(90000.0f, 0.2f), compute_wb_gains(25000.0f, 0.2f)));
}

TEST(KelvinWhiteBalance, DirectionsOfTemperatureAndTint)
{
    // A warm (tungsten) scene illuminant is corrected by lifting blue against red.
    const float3 warm = compute_wb_gains(3200.0f, 0.0f);
    EXPECT_GT(warm.z, 1.0f);
    EXPECT_LT(warm.x, 1.0f);
    // Full positive tint halves green and raises red and blue by a quarter.
    const float3 base = compute_wb_gains(4300.0f, 0.0f);
    const float3 tinted = compute_wb_gains(4300.0f, 1.0f);
    // Green doesn't depend on temperature after the normalisation, so it is exactly 1 - 0.5 here.
    EXPECT_EQ(tinted.y, 0.5f);
    EXPECT_FLOAT_EQ(tinted.x, base.x * 1.25f);
    EXPECT_FLOAT_EQ(tinted.z, base.z * 1.25f);
}

TEST(FilmMatrix, StrengthBlendsFromUntouchedToTheProduct)
{
    const float3 lin = make_float3(0.7f, 0.0013f, -0.02f);
    // Three ways to switch the matrix off: zero strength, the enable flag at 0, and a negative
    // strength, which must not extrapolate. The input bits have to survive, including the negative
    // blue.
    EXPECT_TRUE(bitEqual(apply_film_matrix(lin, 1, 0.0f), lin));
    EXPECT_TRUE(bitEqual(apply_film_matrix(lin, 0, 1.0f), lin));
    EXPECT_TRUE(bitEqual(apply_film_matrix(lin, 1, -0.5f), lin));
    const double r = lin.x, g = lin.y, b = lin.z;
    const D3 product{0.84 * r + 0.10 * g + 0.04 * b, 0.01 * r + 0.95 * g + 0.03 * b, -0.02 * r + 0.15 * g + 0.87 * b};
    // Full strength is the float product itself, not a blend that can miss it by a rounding.
    const float3 full = apply_film_matrix(lin, 1, 1.0f);
    // Exact float equality, so the terms here have to be evaluated in the same order and precision
    // as in the kernel.
    EXPECT_EQ(full.x, 0.84f * lin.x + 0.10f * lin.y + 0.04f * lin.z);
    EXPECT_EQ(full.y, 0.01f * lin.x + 0.95f * lin.y + 0.03f * lin.z);
    EXPECT_EQ(full.z, -0.02f * lin.x + 0.15f * lin.y + 0.87f * lin.z);
    expectNear3(full, product, 1e-8, "product", 1.0);
    const double s = 0.35;
    expectNear3(apply_film_matrix(lin, 1, float(s)),
                D3{r + (product.r - r) * s, g + (product.g - g) * s, b + (product.b - b) * s}, 1e-7, "blend", s);
    // Not white-preserving: a neutral loses a little red and green.
    const float3 grey = apply_film_matrix(make_float3(1.0f, 1.0f, 1.0f), 1, 1.0f);
    // The expected values are the row sums of the matrix: 0.84 + 0.10 + 0.04 = 0.98, 0.01 + 0.95 +
    // 0.03 = 0.99 and -0.02 + 0.15 + 0.87 = 1.00.
    EXPECT_NEAR(grey.x, 0.98f, 1e-6f);
    EXPECT_NEAR(grey.y, 0.99f, 1e-6f);
    EXPECT_NEAR(grey.z, 1.00f, 1e-6f);
}

TEST(ExposureWhiteBalance, NegativesStayNegativeAndNothingClamps)
{
    const float3 lin = make_float3(-0.01f, -0.02f, -0.005f);
    float3 c = apply_film_matrix(lin, 1, 1.0f);
    // Exposure is passed as a linear factor, not in stops: two stops are exp2f(2) = 4.
    c = apply_exposure_wb(c, exp2f(2.0f), compute_wb_gains(3200.0f, 0.3f));
    EXPECT_LT(c.x, 0.0f);
    EXPECT_LT(c.y, 0.0f);
    EXPECT_LT(c.z, 0.0f);
    const float3 bright = apply_exposure_wb(make_float3(40.0f, 1.0f, 3.0f), exp2f(8.0f), make_float3(1, 1, 1));
    // Eight stops multiply by 256, a power of two, so 40 becomes 10240 and 3 becomes 768 without
    // rounding.
    EXPECT_EQ(bright.x, 10240.0f);
    EXPECT_EQ(bright.z, 768.0f);
}

// ---- The WB indicator ----

double refSmooth(double e0, double e1, double x)
{
    // The floor on the width avoids dividing by zero when both edges coincide; the ramp then
    // becomes practically a step.
    const double t = std::clamp((x - e0) / std::fmax(e1 - e0, 1e-6), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
double refLabF(double t)
{
    // Below (6/29)^3, about 0.0089, a straight line replaces the cube root, whose slope would grow
    // without limit towards 0.
    const double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3.0 * d * d) + 4.0 / 29.0;
}

// The reference overlay: a luma band and a chroma gate decide how strongly a pixel is marked, and
// the overlay runs from green for neutral towards an exaggerated colour of the cast, with diagonal
// stripes for larger casts. Pixels outside the band or the gate are returned unchanged.
D3 refIndicator(D3 c, double tol, double gate, int x, int y)
{
    const double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    const double band = refSmooth(0.35, 0.45, luma) * (1.0 - refSmooth(0.90, 0.96, luma));
    if (band <= 0.0005)
        return c;
    const double X = 0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b;
    const double Y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double Z = 0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b;
    // Dividing by the white point makes a neutral give nearly equal fx, fy and fz, hence a chroma
    // close to 0.
    const double fx = refLabF(X / 0.95047), fy = refLabF(Y), fz = refLabF(Z / 1.08883);
    const double a = 500.0 * (fx - fy), b = 200.0 * (fy - fz);
    const double chroma = std::sqrt(a * a + b * b);
    // Strong chroma is taken as a coloured object rather than a cast. With a gate of 12 the
    // marking is full up to 7.2 and gone at 12.
    const double plaus = 1.0 - refSmooth(0.6 * gate, gate, chroma);
    if (plaus <= 0.0005)
        return c;
    // With a tolerance of 2, err rises from 0 at chroma 0.6 to 1 at chroma 4.4.
    const double err = refSmooth(0.3 * tol, 2.2 * tol, chroma);
    const double in[3] = {c.r, c.g, c.b};
    const double green[3] = {0.0, 1.0, 0.0};
    double ov[3];
    for (int i = 0; i < 3; ++i) {
        // Amplifies the deviation from luma four times around mid grey: a channel 10% above luma
        // gives 0.9, one 10% below gives 0.1.
        const double cast = std::clamp(0.5 + (in[i] / std::fmax(luma, 1e-6) - 1.0) * 4.0, 0.0, 1.0);
        ov[i] = green[i] + (cast - green[i]) * err;
    }
    const double zebra = std::clamp((err - 0.5) * 2.0, 0.0, 1.0) * 0.45;
    if (zebra > 0.0) {
        // The stripes repeat every 10 pixels along x + y, five light and then five dark: a sum of
        // 33 leaves 0.3 and is light, 7 leaves 0.7 and is dark.
        const double f = (x + y) / 10.0 - std::floor((x + y) / 10.0);
        const double stripe = f < 0.5 ? 1.0 : 0.0;
        for (double& o : ov)
            o += (stripe - o) * zebra;
    }
    const double k = 0.5 * band * plaus;
    return {c.r + (ov[0] - c.r) * k, c.g + (ov[1] - c.g) * k, c.b + (ov[2] - c.b) * k};
}

TEST(WbIndicator, MatchesItsFormulaAcrossTheBandTheGateAndTheZebra)
{
    struct Case {
        D3 rgb;
        double tol, gate;
        int x, y;
    };
    const Case cases[] = {
        {{0.6, 0.6, 0.6}, 2, 12, 0, 0},       // neutral: half-way to green
        {{0.40, 0.40, 0.40}, 2, 12, 0, 0},    // lower edge of the band
        {{0.93, 0.93, 0.93}, 2, 12, 0, 0},    // upper edge of the band
        {{0.62, 0.60, 0.57}, 2, 12, 5, 5},    // small cast, no zebra yet
        {{0.65, 0.58, 0.52}, 2, 12, 0, 0},    // cast past half the range: light stripe
        {{0.65, 0.58, 0.52}, 2, 12, 7, 0},    // ... dark stripe
        {{0.65, 0.58, 0.52}, 2, 12, 13, 20},  // ... x + y = 33: light
        {{0.50, 0.58, 0.66}, 0.5, 20, 2, 1},  // cool cast, tight tolerance
        {{0.65, 0.58, 0.52}, 2, 6.5, 0, 0},   // inside the gate's soft edge
    };
    for (const Case& c : cases) {
        const float3 got = apply_wb_indicator(make_float3(float(c.rgb.r), float(c.rgb.g), float(c.rgb.b)), float(c.tol),
                                              float(c.gate), c.x, c.y);
        // The reference gets the inputs already rounded to float, so the comparison measures the
        // kernel's arithmetic and not the rounding of the literals.
        const D3 want = refIndicator({double(float(c.rgb.r)), double(float(c.rgb.g)), double(float(c.rgb.b))}, c.tol,
                                     c.gate, c.x, c.y);
        expectNear3(got, want, 2e-5, "indicator at luma", 0.2126 * c.rgb.r + 0.7152 * c.rgb.g + 0.0722 * c.rgb.b);
    }
}

TEST(WbIndicator, NeutralGreyAtMidLumaGoesHalfWayToGreen)
{
    const float3 out = apply_wb_indicator(make_float3(0.6f, 0.6f, 0.6f), 2.0f, 12.0f, 3, 9);
    // A neutral has no cast, so the overlay is pure green at half opacity: 0.6 goes to 0.3 in red
    // and blue, and to 0.8 in green.
    EXPECT_NEAR(out.x, 0.3f, 1e-6f);
    EXPECT_NEAR(out.y, 0.8f, 1e-6f);
    EXPECT_NEAR(out.z, 0.3f, 1e-6f);
}

TEST(WbIndicator, LeavesDarkBrightAndColouredPixelsBitExact)
{
    // Grey at 0.35 and 0.96 sits on the outer edges of the luma band. The last two colours have a
    // luma near 0.59 and 0.58, inside the band, so it is the chroma gate that has to reject them.
    const float3 untouched[] = {
        make_float3(0.35f, 0.35f, 0.35f), make_float3(0.2f, 0.25f, 0.3f), make_float3(-0.5f, 0.1f, 0.2f),
        make_float3(0.96f, 0.96f, 0.96f), make_float3(1.3f, 1.2f, 1.25f), make_float3(1.0f, 0.5f, 0.3f),
        make_float3(0.3f, 0.7f, 0.2f),
    };
    for (float3 c : untouched)
        for (int x : {0, 7})
            EXPECT_TRUE(bitEqual(apply_wb_indicator(c, 2.0f, 12.0f, x, 0), c)) << c.x << " " << c.y << " " << c.z;
}

TEST(WbIndicator, ZebraDependsOnlyOnTheDiagonal)
{
    const float3 c = make_float3(0.65f, 0.58f, 0.52f);
    // The pixel is far enough off neutral for stripes: light and dark differ.
    EXPECT_FALSE(bitEqual(apply_wb_indicator(c, 2.0f, 12.0f, 0, 0), apply_wb_indicator(c, 2.0f, 12.0f, 5, 0)));
    for (int s : {0, 4, 5, 9, 10, 33, 1234}) {
        const float3 ref = apply_wb_indicator(c, 2.0f, 12.0f, s, 0);
        // The step is at least 1 so that the loop advances for sums below 7. For 1234 it is 176,
        // which samples eight pixels of the diagonal.
        for (int x = 0; x <= s; x += std::max(1, s / 7))
            EXPECT_TRUE(bitEqual(apply_wb_indicator(c, 2.0f, 12.0f, x, s - x), ref)) << "x + y = " << s;
    }
}

}  // namespace
