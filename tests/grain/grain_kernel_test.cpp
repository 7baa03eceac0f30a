// The grain maths on its own: format geometry, draws, the smooth field, the PSF halves and the
// tonal composite, checked against the formulas evaluated independently in double precision.
#include "pipeline/kernel/grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The expected multiplier and bias of each format are written out here rather than read from the
// kernel, so a changed constant in its format table fails the test.
struct GeoCase {
    const char* name;
    int width;
    int preset;
    float size, softness;
    double sizeMul, softBias;
};

double clampd(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// The shadow and highlight amounts are fixed at 0.3 and 0.05, and the composite test repeats these
// two numbers as sh and hl for its reference. Change them in both places together.
LumbraParams grainParams(int preset, float size, float softness, float saturation, float roughness, int enable = 1,
                         float strength = 0.5f, int position = 0)
{
    // Zeroing the record first means a field not set below reads as 0, whichever test uses it.
    LumbraParams p = {};
    p.enableFilmGrain = enable;
    p.grainPreset = preset;
    p.grainStrength = strength;
    p.grainSize = size;
    p.grainSoftness = softness;
    p.grainSaturation = saturation;
    p.grainRoughness = roughness;
    p.grainShadow = 0.3f;
    p.grainHighlight = 0.05f;
    p.grainPosition = position;
    return p;
}

// The roughness and saturation defaults let the size and softness tests leave them out, since
// neither enters the cell, sigma or gain formulas.
LBGrainGeometry geometry(int width, int preset, float size, float softness, float saturation = 0.35f,
                         float roughness = 0.4f)
{
    LumbraParams p = grainParams(preset, size, softness, saturation, roughness);
    return grain_geometry(&p, width);
}

TEST(GrainGeometry, MatchesFormulaAcrossFormatsAndResolutions)
{
    // Worked case: for the 640-wide frame 640 / 1920 = 0.33 is lifted to 0.5, so its cell is 0.85
    // x 1.5 x 1.95 x 0.5 = 1.243 pixels.
    const GeoCase cases[] = {
        {"fine 1080p default", 1920, 0, 1.0f, 0.45f, 1.00, 0.00},
        {"medium 4K", 3840, 1, 1.0f, 0.45f, 1.30, 0.05},
        {"super16 small frame uses half scale", 640, 2, 1.5f, 0.6f, 1.95, 0.12},
        {"super8 2K", 2048, 3, 3.0f, 1.0f, 3.10, 0.18},
        {"65mm negative soft bias clamps to 0", 1920, 4, 0.25f, 0.05f, 0.65, -0.08},
        {"custom", 1920, 5, 2.0f, 0.7f, 1.00, 0.00},
        {"negative preset is custom", 1920, -1, 2.0f, 0.7f, 1.00, 0.00},
        {"out of range preset is custom", 1920, 17, 2.0f, 0.7f, 1.00, 0.00},
        {"halfWin capped", 16000, 3, 3.0f, 1.0f, 3.10, 0.18},
    };
    for (const GeoCase& c : cases) {
        SCOPED_TRACE(c.name);
        LBGrainGeometry g = geometry(c.width, c.preset, c.size, c.softness);
        double res = std::max(c.width / 1920.0, 0.5);
        // The 65mm case reaches this floor: 0.85 x 0.25 x 0.65 is about 0.14 and becomes 0.5.
        double cell = std::max(0.85 * c.size * c.sizeMul * res, 0.5);
        // The bias is added before the clamp, so 0.05 - 0.08 ends at 0 and 1.0 + 0.18 ends at 1.
        double soft = clampd(c.softness + c.softBias, 0, 1);
        // Grain size enters under a square root with its own floor of 0.25, while resolution
        // scales sigma linearly. The outer floor of 0.35 keeps sigma above zero, which the tap
        // weights divide by.
        double sigma = std::max(soft * 1.35 * std::sqrt(std::max(c.size * c.sizeMul, 0.25)) * res, 0.35);
        double sc = 0.5 * cell;
        // The ratio compares the squared width after the blur with that before it, taking half a
        // cell as the width of the raw field. It is a fourth root because the gain is applied once
        // in each of the two blur halves, which together give the square root. For the first case
        // sc is 0.425 and sigma 0.6075, so the gain is about 1.50.
        double gain = std::pow((sc * sc + 2 * sigma * sigma) / (sc * sc), 0.25);
        // The first case needs ceil(2.5 x 0.6075) = 2 taps on each side. The 16000-wide case has a
        // sigma near 34.3 and would need 86, so it lands on the cap of 64.
        int halfWin = (int)clampd(std::ceil(2.5 * sigma), 1, 64);
        EXPECT_NEAR(g.resScale, res, 1e-6);
        // Cell, sigma and gain are held to a relative error, because the cell alone runs from 0.5
        // to about 66 pixels over these cases.
        EXPECT_NEAR(g.baseCell, cell, 1e-5 * cell);
        EXPECT_NEAR(g.soft, soft, 1e-6);
        EXPECT_NEAR(g.sigma, sigma, 1e-5 * sigma);
        EXPECT_NEAR(g.gain, gain, 1e-5 * gain);
        // A tap count has to match exactly. A new case should keep 2.5 x sigma away from whole
        // numbers, where float and double could round up to different counts.
        EXPECT_EQ(g.halfWin, halfWin);
    }
}

TEST(GrainGeometry, ResolutionScaleAndFloors)
{
    // Below 960 pixels the frame is treated as half of 1920.
    EXPECT_FLOAT_EQ(geometry(500, 5, 1, 0.5f, 0, 0).resScale, 0.5f);
    // 960 / 1920 is exactly 0.5, so this is the width at which the floor and the plain ratio meet.
    EXPECT_FLOAT_EQ(geometry(960, 5, 1, 0.5f, 0, 0).resScale, 0.5f);
    // A 3840-wide frame doubles cell and PSF relative to 1920.
    LBGrainGeometry hd = geometry(1920, 1, 1.2f, 0.6f, 0, 0);
    // Doubling holds only while neither frame touches a floor. Here the smaller cell is 0.85 x 1.2
    // x 1.3 = 1.326 and the smaller sigma about 1.10, both well clear.
    LBGrainGeometry uhd = geometry(3840, 1, 1.2f, 0.6f, 0, 0);
    EXPECT_FLOAT_EQ(uhd.baseCell, 2 * hd.baseCell);
    EXPECT_FLOAT_EQ(uhd.sigma, 2 * hd.sigma);
    // No softness on a format without bias: the floor sigma and a 3-tap PSF.
    for (int preset : {0, 5}) {
        LBGrainGeometry g = geometry(1920, preset, 1, 0, 0, 0);
        EXPECT_FLOAT_EQ(g.sigma, 0.35f);
        // 2.5 x 0.35 = 0.875 rounds up to one tap on each side of the centre.
        EXPECT_EQ(g.halfWin, 1);
    }
    // The smallest cell on a small frame stays at its floor.
    EXPECT_FLOAT_EQ(geometry(320, 4, 0.25f, 0, 0, 0).baseCell, 0.5f);
}

TEST(GrainGeometry, OctaveWeightsSaturationAndFlags)
{
    // The values -1 and 3 lie outside the range and must behave like 0 and 1.
    for (float rough : {-1.0f, 0.0f, 0.4f, 1.0f, 3.0f}) {
        LBGrainGeometry g = geometry(1920, 0, 1, 0.5f, 0.35f, rough);
        double r = clampd(rough, 0, 1);
        // Roughness moves weight from the fine octave to the other two. The constants add up to 1
        // and the slopes -0.23, 0.11 and 0.12 to 0, so the sum holds for any r; at 0.4 the weights
        // are 0.588, 0.314 and 0.098.
        EXPECT_NEAR(g.wFine, 0.68 - 0.23 * r, 1e-6);
        EXPECT_NEAR(g.wMed, 0.27 + 0.11 * r, 1e-6);
        EXPECT_NEAR(g.wClump, 0.05 + 0.12 * r, 1e-6);
        EXPECT_NEAR(g.wFine + g.wMed + g.wClump, 1.0, 1e-6);
    }
    EXPECT_NEAR(geometry(1920, 3, 1, 0.5f, 0.35f, 0).sat, 0.35 * 1.25, 1e-6);
    // 0.95 x 1.25 = 1.1875 is cut to 1, while the line before stays below the cap at 0.4375.
    EXPECT_FLOAT_EQ(geometry(1920, 3, 1, 0.5f, 0.95f, 0).sat, 1.0f);
    EXPECT_FLOAT_EQ(geometry(1920, 3, 1, 0.5f, 0.95f, 0).strMul, 1.85f);

    // The cases pin three rules: a strength of 0.0005 still counts as off, position 0 means the
    // negative while 1 and 2 both mean the final image, and grain that is not running belongs to
    // neither placement.
    struct FlagCase {
        int enable;
        float strength;
        int position;
        bool running, negative, final;
    } flags[] = {
        {1, 0.58f, 0, true, true, false},   {1, 0.58f, 1, true, false, true},     {1, 0.58f, 2, true, false, true},
        {0, 0.58f, 0, false, false, false}, {1, 0.0005f, 1, false, false, false}, {1, 0.0006f, 0, true, true, false},
    };
    for (const FlagCase& f : flags) {
        LumbraParams p = grainParams(0, 1, 0.5f, 0.35f, 0.4f, f.enable, f.strength, f.position);
        EXPECT_EQ(grain_running(&p), f.running);
        EXPECT_EQ(grain_in_negative(&p), f.negative);
        EXPECT_EQ(grain_on_final(&p), f.final);
    }
}

TEST(GrainDraws, UniformAndGaussianAreWellFormed)
{
    double sum = 0, sum2 = 0, usum = 0;
    const int n = 200000;
    float umin = 1, umax = 0;
    for (int i = 0; i < n; ++i) {
        // The draws cover a 500 x 400 block of lattice points starting at 65536, the key of cell 0
        // in the smooth field. Keys and seed are fixed, so the statistics below come out the same
        // on every run.
        uint x = 65536u + (uint)(i % 500), y = 65536u + (uint)(i / 500);
        float u = rand_u01(x, y, 12345u);
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        usum += u;
        double g = rand_gauss(x, y, 12345u);
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sum2 += g * g;
    }
    EXPECT_GE(umin, 0.0f);
    // One must stay out of reach: the largest 24-bit draw is 16777215 / 16777216.
    EXPECT_LT(umax, 1.0f);
    EXPECT_NEAR(usum / n, 0.5, 0.005);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(sum2 / n), 1.0, 0.01);
    // The u2 draw uses its own keys and seed, not the u1 draw again.
    EXPECT_NE(rand_u01(70000u, 70000u, 5u), rand_u01(70000u + 1013u, 70000u + 1619u, 5u ^ 0x9E3779B9u));
    // Zero hash bits hit the floor on u1 instead of an infinite logarithm.
    EXPECT_NEAR(grain_gauss_from_bits(0u, 0u), std::sqrt(-2 * std::log(0.000001)), 1e-4);
}

// The logarithm and cosine of the draws run on the 24-bit integers; checked on every one of them.
TEST(GrainDraws, LogAndCosineAreAccurateOverEveryInput)
{
    double worstLogUlp = 0, worstCos = 0;
    for (uint k = 0; k < (1u << 24); ++k) {
        // The floor is the float constant widened to double, not the double 0.000001, so that the
        // reference is cut off at the float value.
        double exact = std::log(std::max(k / 16777216.0, (double)0.000001f));
        // The error is counted in float steps at the size of the exact result. The logarithm
        // approaches 0 as k nears 2^24, where an absolute limit would hide a large relative error.
        double ulp = std::nextafter((float)std::fabs(exact), INFINITY) - (float)std::fabs(exact);
        worstLogUlp = std::max(worstLogUlp, std::fabs(grain_log_u24(k) - exact) / ulp);
        // The cosine passes through zero at a quarter turn, where a relative error means little,
        // so its error is measured absolutely.
        worstCos = std::max(worstCos, std::fabs(grain_cos_turn_u24(k) - std::cos(2 * M_PI * k / 16777216.0)));
    }
    EXPECT_LT(worstLogUlp, 2.0);
    EXPECT_LT(worstCos, 1.2e-7);
    EXPECT_EQ(grain_cos_turn_u24(0), 1.0f);
    EXPECT_EQ(grain_cos_turn_u24(1u << 23), -1.0f);
    // 16 / 2^24 is about 9.54e-7, under the floor of 1e-6, and 17 / 2^24 is about 1.013e-6, just
    // over it. These two inputs sit on either side of the cut.
    EXPECT_EQ(grain_log_u24(16), grain_log_u24(0));  // below the floor of u1
    EXPECT_LT(grain_log_u24(16), grain_log_u24(17));
}

// The lane form of the four corners must be the field defined by four independent draws.
TEST(GrainField, SmoothGaussIsTheInterpolatedLatticeOfDraws)
{
    const uint seed = 0xABCDu;
    for (float py : {0.0f, 0.3f, 7.75f, 123.5f}) {
        for (float px : {0.0f, 0.01f, 0.5f, 3.999f, 511.25f}) {
            int ix = (int)std::floor(px), iy = (int)std::floor(py);
            // Cell indices are shifted by 65536 before they become hash keys, which keeps cells
            // down to -65536 from wrapping as unsigned numbers. The reference has to use the same
            // shift or it draws from other lattice points.
            uint x0 = (uint)(ix + 65536), y0 = (uint)(iy + 65536);
            double g00 = rand_gauss(x0, y0, seed), g10 = rand_gauss(x0 + 1, y0, seed);
            double g01 = rand_gauss(x0, y0 + 1, seed), g11 = rand_gauss(x0 + 1, y0 + 1, seed);
            // This quintic goes from 0 to 1 with zero slope and curvature at both ends, so
            // neighbouring cells join without a visible crease. It maps 0.5 to 0.5 and 0.3 to
            // about 0.163.
            auto q = [](double f) { return f * f * f * (f * (6 * f - 15) + 10); };
            double ux = q(px - ix), uy = q(py - iy);
            double a = g00 + (g10 - g00) * ux, b = g01 + (g11 - g01) * ux;
            // Blending independent draws lowers their variance, and 1.45 scales the field back up.
            // Exactly on a lattice point the result is 1.45 times that point's draw.
            double expected = (a + (b - a) * uy) * 1.45;
            EXPECT_NEAR(sample_smooth_gauss(px, py, seed), expected, 2e-5) << px << "," << py;
        }
    }
}

// Generates the raw field of a w x h frame through the per-pixel kernel function.
std::vector<float> rawField(int w, int h, const LBGrainGeometry& g, uint seed)
{
    std::vector<float> f((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // baseCellH goes before baseCell. Both are floats, so swapping them would still
            // compile.
            float3 v = grain_generate_pixel((float)x, (float)y, g.baseCellH, g.baseCell, seed, g.wFine, g.wMed,
                                            g.wClump, g.sat);
            float* p = &f[((size_t)y * w + x) * 4];
            p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = 1.0f;
        }
    return f;
}

TEST(GrainField, MonochromeAtOrBelowSaturationThreshold)
{
    // satMul 0.9 on the fine format: 0.0011 x 0.9 < 0.001 is monochrome, 0.0012 x 0.9 is not.
    for (float s : {0.0f, 0.0011f}) {
        LBGrainGeometry g = geometry(1920, 0, 1, 0.45f, s, 0.4f);
        std::vector<float> f = rawField(64, 16, g, 77u);
        for (size_t i = 0; i < f.size(); i += 4) {
            // Equality is exact: a monochrome pixel must repeat one value, not three that agree to
            // within rounding.
            ASSERT_EQ(f[i], f[i + 1]);
            ASSERT_EQ(f[i], f[i + 2]);
        }
    }
    LBGrainGeometry g = geometry(1920, 0, 1, 0.45f, 0.0012f, 0.4f);
    std::vector<float> f = rawField(64, 16, g, 77u);
    int differing = 0;
    for (size_t i = 0; i < f.size(); i += 4)
        differing += f[i] != f[i + 1];
    // The frame has 1024 pixels. At this tiny saturation a colour offset may round away, so only
    // about half of them have to differ.
    EXPECT_GT(differing, 500);
}

TEST(GrainField, ZeroMeanUnitScaleAndDyeOffsetsCancel)
{
    const int w = 384, h = 256;
    LBGrainGeometry mono = geometry(1920, 0, 1, 0.45f, 0, 0.4f);
    LBGrainGeometry dye = geometry(1920, 3, 1, 0.45f, 1, 0.4f);
    dye.baseCell = mono.baseCell;  // same grid, so the luminance part is the same field
    dye.baseCellH = mono.baseCellH;
    // Grid, weights and seed now match, which leaves saturation as the difference between the two
    // fields: 0 for mono, and 1 for dye after 1 x 1.25 is capped.
    dye.wFine = mono.wFine, dye.wMed = mono.wMed, dye.wClump = mono.wClump;
    std::vector<float> m = rawField(w, h, mono, 4242u);
    std::vector<float> c = rawField(w, h, dye, 4242u);
    double sum = 0, sum2 = 0, dyeSpread = 0;
    double chanSum[3] = {0, 0, 0};
    for (size_t i = 0; i < m.size(); i += 4) {
        sum += m[i];
        sum2 += (double)m[i] * m[i];
        double mean3 = ((double)c[i] + c[i + 1] + c[i + 2]) / 3;
        ASSERT_NEAR(mean3, m[i], 2e-6);  // dye colour leaves the channel mean at the luminance grain
        for (int k = 0; k < 3; ++k) {
            chanSum[k] += c[i + k] - m[i];
            dyeSpread += std::fabs(c[i + k] - m[i]);
        }
    }
    double n = (double)w * h;
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    double sd = std::sqrt(sum2 / n);
    EXPECT_GT(sd, 0.6);
    EXPECT_LT(sd, 1.3);
    // The cancelling checks would also pass if every offset were zero, and this one rules that
    // out. Three channels are summed per pixel, hence 3n.
    EXPECT_GT(dyeSpread / (3 * n), 0.1);  // the colour really is there
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(chanSum[k] / n, 0.0, 0.03);
}

TEST(GrainField, SeedChangesPatternSameSeedRepeats)
{
    LBGrainGeometry g = geometry(1920, 0, 1, 0.45f, 0.35f, 0.4f);
    EXPECT_EQ(rawField(48, 8, g, 99u), rawField(48, 8, g, 99u));
    std::vector<float> a = rawField(48, 8, g, 99u), b = rawField(48, 8, g, 100u);
    // Of 384 pixels fewer than 10 may coincide, although the two seeds differ by only one.
    int same = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        same += a[i] == b[i];
    EXPECT_LT(same, 10);
}

// ---- PSF -------------------------------------------------------------------------------------

std::vector<float> constantFrame(int w, int h, float v)
{
    std::vector<float> f((size_t)w * h * 4, v);
    return f;
}

TEST(GrainPsf, GainAppliedOncePerAxisWithTheFormulaValue)
{
    // On a constant field the normalised taps sum to one, so each half leaves exactly its gain.
    const int w = 40, h = 30;
    LBGrainGeometry g = geometry(1920, 2, 1.3f, 0.8f, 0, 0);
    double sc = 0.5 * g.baseCell;
    double gain = std::pow((sc * sc + 2.0 * g.sigma * g.sigma) / (sc * sc), 0.25);
    // The gain here is about 1.67. Close to 1 it would be impossible to tell a gain applied once
    // from one left out or applied twice.
    ASSERT_GT(gain, 1.05);
    std::vector<float> raw = constantFrame(w, h, 1.0f), gh((size_t)w * h * 4);
    const LBGrainPsf psf = grain_psf_of(g.halfWin, g.sigma, g.gain);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float3 v = grain_blur_h_pixel(raw.data(), x, y, w, &psf);
            EXPECT_NEAR(v.x, gain, 1e-5);
            float* p = &gh[((size_t)y * w + x) * 4];
            p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = 1;
        }
    // Rows 0, 1 and the last have windows that reach outside the frame, so the taps must still sum
    // to one when edge rows are repeated.
    for (int y : {0, 1, h / 2, h - 1}) {
        float3 v = grain_vertical(gh.data(), 7, y, w, h, &psf);
        EXPECT_NEAR(v.x, gain * gain, 1e-5);
        EXPECT_NEAR(v.z, gain * gain, 1e-5);
    }
}

TEST(GrainPsf, ImpulseResponseWindowAndEdgeClamp)
{
    struct Case {
        float sigma;
        int halfWin;
    } cases[] = {{0.35f, 1}, {1.7f, 5}, {30.0f, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfWin);
        // The impulse is far enough from both ends that, where the widest window does run past the
        // row, it repeats zeros and the result is unaffected.
        const int w = 2 * 64 + 80, x0 = w / 2;
        std::vector<float> row = constantFrame(w, 1, 0.0f);
        row[(size_t)x0 * 4] = 1.0f;
        const LBGrainPsf psf = grain_psf_of(c.halfWin, c.sigma, 1.0f);
        // The weights are normalised over the cut-off window, not over the whole bell curve. With
        // sigma 0.35 and one tap a side the sum is 1.0338, giving taps of about 0.0163, 0.9673 and
        // 0.0163.
        double norm = 0;
        for (int d = -c.halfWin; d <= c.halfWin; ++d)
            norm += std::exp(-(double)d * d / (2.0 * c.sigma * c.sigma));
        // Going two pixels past the window shows that the response there is zero.
        for (int d = 0; d <= c.halfWin + 2; ++d) {
            double expected = d <= c.halfWin ? std::exp(-(double)d * d / (2.0 * c.sigma * c.sigma)) / norm : 0.0;
            EXPECT_NEAR(grain_blur_h_pixel(row.data(), x0 + d, 0, w, &psf).x, expected, 1e-6);
            EXPECT_NEAR(grain_blur_h_pixel(row.data(), x0 - d, 0, w, &psf).x, expected, 1e-6);
        }
        // A column with an impulse in its first row: taps above the frame repeat row 0.
        const int h = 200;
        std::vector<float> col = constantFrame(1, h, 0.0f);
        col[0] = 1.0f;
        // Seen from row 0, the centre tap and every tap above it read the impulse, so their
        // weights add up. For sigma 0.35 that is 1.0169 / 1.0338, about 0.984.
        double above = 0;
        for (int d = -c.halfWin; d <= 0; ++d)
            above += std::exp(-(double)d * d / (2.0 * c.sigma * c.sigma));
        EXPECT_NEAR(grain_vertical(col.data(), 0, 0, 1, h, &psf).x, above / norm, 1e-6);
    }
}

// ---- Composite -------------------------------------------------------------------------------

double envelopeRef(double l, double sh, double hi)
{
    auto ss = [](double e0, double e1, double x) {
        double t = clampd((x - e0) / (e1 - e0), 0, 1);
        return t * t * (3 - 2 * t);
    };
    // The first two factors fade grain out towards black and white, and the bracket adds a
    // mid-tone parabola, a shadow lift and a highlight lift. At 0.5 both fades are 1 and both
    // lifts 0, which leaves 0.45.
    return ss(0.015, 0.14, l) * (1 - ss(0.82, 0.99, l)) *
           (0.45 * 4 * l * (1 - l) + 0.35 * (1 - ss(0.10, 0.45, l)) * sh + 0.25 * ss(0.50, 0.90, l) * hi);
}

TEST(GrainComposite, EnvelopeProtectsEndsAndPeaksAtMidGrey)
{
    EXPECT_NEAR(grain_tonal_envelope(0.5f, 0, 0), 0.45f, 1e-7);
    // The shadow and highlight amounts are set high so that a lift leaking past the fades would
    // show. The result must be exactly 0, also on the edges 0.015 and 0.99 themselves.
    for (float l : {-0.5f, 0.0f, 0.01f, 0.015f, 0.99f, 0.995f, 1.0f})
        EXPECT_EQ(grain_tonal_envelope(lb_clampf(l, 0, 1), 1.3f, 2.0f), 0.0f) << l;
    for (float l : {0.05f, 0.2f, 0.4f, 0.7f, 0.9f})
        EXPECT_NEAR(grain_tonal_envelope(l, 0.3f, 0.05f), envelopeRef(l, 0.3, 0.05), 1e-6) << l;
}

TEST(GrainComposite, AmplitudeAndClampsOnBothPlacements)
{
    struct Case {
        const char* name;
        float3 c, g;
        float scale;
    } cases[] = {
        {"mid grey final", {0.5f, 0.5f, 0.5f}, {0.8f, -0.4f, 0.1f}, 1.0f},
        {"mid grey negative", {0.5f, 0.5f, 0.5f}, {0.8f, -0.4f, 0.1f}, kGrainNegativeScale},
        {"coloured shadows", {0.3f, 0.05f, 0.02f}, {2.5f, 2.5f, 2.5f}, 1.0f},
        {"above 1.25 on final image, envelope 0", {1.4f, 1.4f, 1.4f}, {3, 3, 3}, 1.0f},
        {"above 1.25 stays in the negative", {1.4f, 1.4f, 1.4f}, {3, 3, 3}, kGrainNegativeScale},
        {"above 1.5 in the negative", {2.0f, 1.7f, 1.6f}, {0, 0, 0}, kGrainNegativeScale},
        {"negative channel", {-0.2f, 0.6f, 0.6f}, {1, 1, 1}, 1.0f},
        {"huge grain pushed over the top", {0.9f, 0.9f, 0.2f}, {400, 400, 400}, kGrainNegativeScale},
        {"huge grain pushed below zero", {0.4f, 0.4f, 0.4f}, {-400, -400, -400}, 1.0f},
    };
    const float strength = 0.58f, strMul = 1.15f, sh = 0.3f, hl = 0.05f;
    // The record stays at position 0 for every case, since the scale argument is what tells
    // apply_grain which ceiling to use.
    LumbraParams p = grainParams(1, 1, 0.5f, 0.35f, 0.4f, 1, strength, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float3 out = apply_grain(&p, k.c, k.g, strMul, k.scale);
        double luma = clampd(0.2126 * k.c.x + 0.7152 * k.c.y + 0.0722 * k.c.z, 0, 1);
        // For mid grey on the final image the amplitude is 0.58 x 1.15 x 0.095 x 0.45 = 0.0285.
        // The red channel then becomes 0.5 + 0.8 x 0.0285 x 0.81, about 0.518.
        double amp = strength * strMul * 0.095 * envelopeRef(luma, sh, hl) * k.scale;
        double hi = k.scale == 1.0f ? 1.25 : 1.5;
        const float cs[3] = {k.c.x, k.c.y, k.c.z}, gs[3] = {k.g.x, k.g.y, k.g.z}, os[3] = {out.x, out.y, out.z};
        for (int i = 0; i < 3; ++i) {
            // The amplitude comes from the shared luma, but each channel is also weighted by its
            // own square root. The inner maximum keeps a negative channel from producing NaN; it
            // gets the smallest weight, 0.35.
            double e = clampd(cs[i] + gs[i] * amp * (0.35 + 0.65 * std::sqrt(std::max<double>(cs[i], 0))), 0, hi);
            EXPECT_NEAR(os[i], e, 2e-6) << "channel " << i;
            EXPECT_GE(os[i], 0.0f);
            EXPECT_LE(os[i], (float)hi);
        }
    }
}

}  // namespace
