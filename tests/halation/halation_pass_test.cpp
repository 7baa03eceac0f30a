// The halation passes: the two blur passes against a direct convolution in double precision, and the
// whole stage (mask, blur, glow) through the CPU pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/LaneSimd.h"
#include "pipeline/passes/PreHalation.h"
#include "pipeline/passes/StripLayout.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/PassChecks.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// Checks the halation blur and glow against double-precision references built here from the
// record's settings. geometryRef turns a record into four sigmas and a window, scatterRef sends a
// mask through blurRef with them, and renderRef wraps that between the mask and the glow formulas.
// The blur tests drive the passes by hand: the mask starts in b, the horizontal pass leaves its
// result in c, and the vertical pass writes the scatter back to b, so the order is fixed. The
// stage tests render whole frames instead. The last two set process-wide hooks for thread count
// and vector path and put them back to -1.
const double kExpSigmaRef[4] = {0.3000, 0.7324, 1.4305, 2.7940};
// The weights add up to 0.999999, not 1, so a flat field loses one part in a million through the
// exponential kernel.
const double kExpWeightRef[4] = {0.023982, 0.169474, 0.541643, 0.264900};

// Everything but halation off or neutral; the working image is the source itself.
LumbraParams halationOnly(int style, int blurType, float amt)
{
    // The arguments are written after the defaults, which would otherwise replace them.
    LumbraParams p = lbtest::neutralRecord();
    lbtest::setHalationDefaults(p);
    p.halationStyle = style;
    p.halationBlurType = blurType;
    p.halationBlurAmt = amt;
    return p;
}

// Sigmas are in pixels, one per blur lane; the Gaussian kernel repeats one value in all four. The
// window is shared by the lanes and sized for the widest.
struct Geometry {
    double sigma[4];
    int halfWindow;
};

// The horizontal blur's radius is the vertical one over the pixel aspect.
Geometry geometryRef(const LumbraParams& p, int width, bool horizontal)
{
    Geometry g;
    // The radius scales with frame width. Worked for 61 pixels, style 1, exponential, amount 30:
    // radius 1.83, r0 0.61, sigmas 0.25 (raised from 0.183), 0.447, 0.873 and 1.704, window
    // ceil(5.11) = 6. With a pixel aspect of 2 the horizontal radius halves to 0.915 and its
    // window drops to 3.
    double radius = double(p.halationBlurAmt) / 1000.0 * width * (p.halationStyle == 0 ? 0.836 : 1.0);
    // An aspect of zero or below skips the division and leaves the radius as it is for square
    // pixels.
    if (horizontal && p.pixelAspect > 0)
        radius /= p.pixelAspect;
    double widest = 0;
    for (int k = 0; k < 4; ++k) {
        // The exponential kernel has two floors: r0 is held at 0.25 first, then each sigma. At
        // radius 0 the narrow two lanes end at 0.25 while the wide two keep 0.358 and 0.699.
        g.sigma[k] = p.halationBlurType == 0 ? std::max(0.5 * radius, 0.25)
                                             : std::max(kExpSigmaRef[k] * std::max(radius / 3.0, 0.25), 0.25);
        widest = std::max(widest, g.sigma[k]);
    }
    // Three sigmas to each side, rounded up. The 40-pixel case at amount 1000 gives a widest sigma
    // of 37.25 and a window of 112, so taps run past both frame edges from any pixel.
    g.halfWindow = std::clamp(int(std::ceil(3.0 * widest)), 1, 2048);
    return g;
}

// One lane of a separable blur with edge-repeating taps, in double.
constexpr auto blurRef = lbtest::gaussianBlurRef;

// The scatter field the blur passes should leave in every channel of b, from a mask.
std::vector<double> scatterRef(const std::vector<double>& mask, int w, int h, const LumbraParams& p)
{
    // Both directions take the frame width, never the height; the pixel aspect is the sole
    // difference between them.
    const Geometry gh = geometryRef(p, w, true), gv = geometryRef(p, w, false);
    // All four sigmas are equal for this kernel, so lane 0 stands for the rest and no weights
    // apply.
    if (p.halationBlurType == 0)
        return blurRef(blurRef(mask, w, h, gh.sigma[0], gh.halfWindow, true), w, h, gv.sigma[0], gv.halfWindow, false);
    std::vector<double> out(mask.size(), 0.0);
    for (int k = 0; k < 4; ++k) {
        // Each lane goes through both directions before it is weighted. A sum of Gaussians does
        // not separate, so mixing the lanes after the horizontal pass would give a different
        // result.
        auto lane =
            blurRef(blurRef(mask, w, h, gh.sigma[k], gh.halfWindow, true), w, h, gv.sigma[k], gv.halfWindow, false);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += kExpWeightRef[k] * lane[i];
    }
    return out;
}

std::vector<double> randomMask(int w, int h, unsigned seed)
{
    // A fixed seed repeats the same mask on each run, so a failure can be reproduced. The caller
    // derives it from the size, which means all the 61x37 cases share one mask and differ only in
    // settings.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> m(size_t(w) * h);
    for (double& v : m)
        v = u(rng) < 0.15 ? 4.0 * u(rng) : 0.0;  // sparse highlights, as a real mask is
    return m;
}

// Rows that leave out pixelAspect get square pixels, where both directions use the same sigmas and
// window.
struct BlurCase {
    int w, h, style, blurType;
    float amt;
    float pixelAspect = 1.0f;
};

// Frames wider and narrower than the window, both kernels, and a size the record allows although
// the panel does not (a window far wider than the frame).
const BlurCase kBlurCases[] = {
    {61, 37, 0, 0, 30.0f},
    {61, 37, 1, 1, 30.0f},
    {200, 3, 1, 1, 30.0f},
    {200, 3, 0, 0, 30.0f},
    {40, 7, 1, 1, 1000.0f},
    {1, 9, 1, 0, 30.0f},
    {13, 1, 0, 1, 500.0f},
    {700, 4, 1, 0, 30.0f},
    {600, 5, 0, 0, 10.0f},  // rows longer than the horizontal pass's segments
    // wide and narrow pixels: horizontal sigmas and windows differ from the vertical ones
    {61, 37, 1, 1, 30.0f, 2.0f},
    {61, 37, 0, 0, 30.0f, 0.9f},
    {200, 9, 0, 1, 30.0f, 1.33f},
};

TEST(HalationBlurPasses, MatchDirectConvolutionWithEdgeRepeat)
{
    for (const BlurCase& c : kBlurCases) {
        LumbraParams p = halationOnly(c.style, c.blurType, c.amt);
        p.pixelAspect = c.pixelAspect;
        std::vector<double> mask = randomMask(c.w, c.h, unsigned(c.w * 31 + c.h));
        // A blurred mask cannot be negative, so the -1 fill makes a sample the horizontal pass
        // failed to write stand out in the comparison below.
        std::vector<float> b(size_t(c.w) * c.h * 4), cbuf(b.size(), -1.0f);
        for (size_t i = 0; i < mask.size(); ++i)
            std::fill(&b[4 * i], &b[4 * i] + 4, float(mask[i]));
        // The frame keeps pointers to this and to the two vectors, so all of them must stay alive
        // and unresized until the last strip has run.
        const PreparedFrame prepared = prepareFrame(p, c.w, c.h);
        CpuFrame frame(p);
        frame.prepared = &prepared;
        frame.width = c.w;
        frame.height = c.h;
        frame.b = b.data();
        frame.c = cbuf.data();
        frame.halationActive = true;

        // All rows have to be finished before the vertical pass starts, because its window reads
        // rows above and below the one it produces.
        HalationBlurHSetup hs = prepareHalationBlurH(frame);
        for (int y = 0; y < c.h; ++y)
            runHalationBlurHRow(frame, hs, y);
        // After the horizontal pass: one horizontally blurred Gaussian per channel (one channel for
        // the Gaussian kernel), strip by strip.
        Geometry g = geometryRef(p, c.w, true);
        // When c holds a single channel, the four rounds compare the same sample with the same
        // sigma; with four channels each round checks its own lane.
        for (int k = 0; k < 4; ++k) {
            auto want = blurRef(mask, c.w, c.h, g.sigma[c.blurType == 0 ? 0 : k], g.halfWindow, true);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    // c is laid out in strips, not in plain rows, so the position must come from
                    // the layout's pixelOffset; y * w + x would pick the wrong sample once there
                    // is more than one strip.
                    const float v = hs.layout.channels == 4 ? cbuf[hs.layout.pixelOffset(x, y) + k]
                                                            : cbuf[hs.layout.pixelOffset(x, y)];
                    const double ref = want[size_t(y) * c.w + x];
                    // The tolerance is absolute near zero and relative for bright samples: 2e-6 at
                    // 0, 8e-6 at 3.
                    ASSERT_NEAR(v, ref, 2e-6 * (1 + ref))
                        << c.w << "x" << c.h << " lane " << k << " at " << x << "," << y;
                }
        }
        HalationBlurVSetup vs = prepareHalationBlurV(frame);
        for (int i = 0; i < vs.stripCount; ++i)
            runHalationBlurVStrip(frame, vs, i);
        auto want = scatterRef(mask, c.w, c.h, p);
        // By now b holds the finished scatter in place of the mask. The tolerance is twice that of
        // the horizontal check, since rounding from both passes adds up.
        for (size_t i = 0; i < want.size(); ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(b[4 * i + k], want[i], 4e-6 * (1 + want[i])) << c.w << "x" << c.h << " px " << i;
    }
}

TEST(HalationBlurPasses, UniformMaskStaysUniformUpToTheEdges)
{
    // Taps past the edge repeat the edge pixel: a uniform mask is not darkened near the border.
    for (int blurType : {0, 1}) {
        LumbraParams p = halationOnly(1, blurType, 30.0f);
        // Nine rows are fewer than the windows span: the Gaussian one is 6 here and the
        // exponential one 11, so even the middle row has taps past the top and the bottom.
        const int w = 120, h = 9;
        std::vector<float> b(size_t(w) * h * 4, 0.75f), cbuf(b.size());
        const PreparedFrame prepared = prepareFrame(p, w, h);
        CpuFrame frame(p);
        frame.prepared = &prepared;
        frame.width = w;
        frame.height = h;
        frame.b = b.data();
        frame.c = cbuf.data();
        HalationBlurHSetup hs = prepareHalationBlurH(frame);
        for (int y = 0; y < h; ++y)
            runHalationBlurHRow(frame, hs, y);
        HalationBlurVSetup vs = prepareHalationBlurV(frame);
        for (int i = 0; i < vs.stripCount; ++i)
            runHalationBlurVStrip(frame, vs, i);
        // The exponential level carries the weight sum, 0.74999925 in place of 0.75.
        const double level = blurType == 0 ? 0.75 : 0.75 * 0.999999;
        for (float v : b)
            ASSERT_NEAR(v, level, 1e-6);
    }
}

// ---- The whole stage through the pipeline ----

double maskRef(const float* px, const LumbraParams& p)
{
    // The physical style keys on red alone and ignores green and blue, however bright they are.
    if (p.halationStyle != 0)
        return std::max(double(px[0]) - p.halationThreshold, 0.0);
    // The floor keeps level above zero, which the two divisions below depend on. At threshold 0.18
    // the level is 1.570 and the knee runs from 1.256 to 1.962.
    double level = std::max(double(p.halationThreshold), 0.001) * 8.721;
    double y = std::max({double(px[0]), double(px[1]), double(px[2])});
    double t = std::clamp((y - 0.8 * level) / (0.45 * level), 0.0, 1.0);
    // Smoothstep over the knee times a highlight gain. A pixel exactly at level has t = 0.444 and
    // a mask of 0.417. The gain's lower clamp stops it from dimming anything under level, and the
    // upper one caps it at 64^0.38, about 4.86.
    return t * t * (3 - 2 * t) * std::pow(std::clamp(y / level, 1.0, 64.0), 0.38);
}

// The mask is taken straight from the source, which holds because the rest of the record is
// neutral.
std::vector<float> renderRef(const std::vector<float>& src, int w, int h, const LumbraParams& p)
{
    std::vector<double> mask(size_t(w) * h);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = maskRef(&src[4 * i], p);
    auto blurred = scatterRef(mask, w, h, p);
    std::vector<float> out(src.size());
    // The losses are exponents of two: -3 passes an eighth, 0 passes everything.
    const double e = std::exp2(double(p.halationExpLost)), gl = std::exp2(double(p.halationGreenLost)),
                 bl = std::exp2(double(p.halationBlueLost));
    for (size_t i = 0; i < mask.size(); ++i) {
        const float* s = &src[4 * i];
        double r = s[0], g = s[1], b = s[2];
        double o[3];
        if (p.halationStyle == 0) {
            // Glow is what the blur brings in beyond the pixel's own key. Inside an evenly bright
            // area the two cancel, and on the bright side of an edge the negative difference is
            // cut to 0.
            double halo = std::max(blurred[i] - mask[i], 0.0);
            // The +3 offsets the exponent, so a loss of -3 gives a factor of 1 and the gain is
            // then mix * 4.259.
            double gain = p.halationMix * 4.259 * std::exp2(p.halationExpLost + 3.0);
            o[0] = r + halo * gain;
            o[1] = g + halo * gain * std::exp2(0.4375 * p.halationGreenLost);
            o[2] = b + halo * gain * std::exp2(0.5496 * (double(p.halationGreenLost) + p.halationBlueLost));
        } else {
            // Scatter is the pixel's own red plus the signed change the blur made, so it can fall
            // below r near the inner side of an edge.
            double scatter = r + (blurred[i] - mask[i]);
            double hal[3] = {r + scatter * e, g + scatter * e * gl, b + scatter * e * gl * bl};
            if (p.halationRedShiftMode == 2) {
                // On a pixel the blur leaves alone, scatter equals r, so rr comes back as r and
                // the subtractions remove exactly what was added to green and blue. rr has to be
                // taken before hal[0] is overwritten.
                double rr = hal[0] / (1 + e);
                hal[1] -= e * gl * rr;
                hal[2] -= e * gl * bl * rr;
                hal[0] = rr;
            } else if (p.halationRedShiftMode == 1) {
                // Each channel is divided by its own gain, which returns a flat grey pixel
                // unchanged but still shifts a coloured one, since green and blue received red's
                // scatter.
                hal[0] /= 1 + e;
                hal[1] /= 1 + e * gl;
                hal[2] /= 1 + e * gl * bl;
            }
            const double in[3] = {r, g, b};
            // Mix blends between input and result before the clamp, so at any mix this style turns
            // a negative channel into 0 at the lowest. The node branch above has no such clamp.
            for (int k = 0; k < 3; ++k)
                o[k] = std::max(in[k] + (hal[k] - in[k]) * p.halationMix, 0.0);
        }
        for (int k = 0; k < 3; ++k)
            out[4 * i + k] = float(o[k]);
        out[4 * i + 3] = s[3];
    }
    return out;
}

// A dim, slightly coloured scene with a few highlights of different sizes, some negatives.
std::vector<float> sceneFrame(int w, int h)
{
    std::vector<float> f(size_t(w) * h * 4);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &f[4 * (size_t(y) * w + x)];
            px[0] = 0.05f + 0.3f * u(rng) - 0.02f;
            px[1] = 0.04f + 0.25f * u(rng);
            px[2] = 0.03f + 0.2f * u(rng);
            px[3] = u(rng);
            // For 96x40 this gives a 5x7 block around (32, 20), a single pixel at (94, 1) whose
            // blur reaches past the top and right edges, and an 8x6 block starting at (49, 11).
            const bool spot = (std::abs(x - w / 3) < 3 && std::abs(y - h / 2) < 4) || (x == w - 2 && y == 1) ||
                              (x > w / 2 && x < w / 2 + 9 && y > h / 4 && y < h / 4 + 7);
            if (spot) {
                px[0] = 3.0f + 6.0f * u(rng);
                px[1] = 2.0f + 3.0f * u(rng);
                px[2] = 1.0f + 2.0f * u(rng);
            }
        }
    return f;
}

constexpr auto render = lbtest::renderFrame;

TEST(HalationStage, BothStylesMatchTheChainInDouble)
{
    const int w = 96, h = 40;
    const std::vector<float> src = sceneFrame(w, h);
    // redShift matters to style 1 alone. In the threshold 0 row the level is floored to 0.008721
    // and full key starts at 0.0109; the scene's dimmest red is about 0.03, so each pixel is keyed
    // there.
    struct Case {
        int style, blurType, redShift;
        float threshold, mix;
    } cases[] = {
        {0, 0, 2, 0.18f, 0.5f}, {0, 1, 0, 0.05f, 1.0f}, {0, 0, 2, 0.0f, 0.7f},
        {1, 1, 2, 0.8f, 0.5f},  {1, 0, 1, 0.8f, 1.0f},  {1, 1, 0, 1.5f, 0.3f},
    };
    for (const Case& c : cases) {
        LumbraParams p = halationOnly(c.style, c.blurType, 30.0f);
        p.halationRedShiftMode = c.redShift;
        p.halationThreshold = c.threshold;
        p.halationMix = c.mix;
        std::vector<float> got = render(src, w, h, p), want = renderRef(src, w, h, p);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 2e-5 * (1 + std::fabs(want[i])))
                << "style " << c.style << " type " << c.blurType << " mode " << c.redShift << " at " << i / 4
                << " channel " << i % 4;
    }
}

TEST(HalationStage, InactiveSettingsLeaveTheFrameAsHalationOff)
{
    const int w = 50, h = 20;
    const std::vector<float> src = sceneFrame(w, h);
    LumbraParams off = halationOnly(0, 0, 3.0f);
    off.enableHalation = 0;
    const std::vector<float> ref = render(src, w, h, off);
    // Each round disables the stage in one way, leaving the other two conditions met, so a check
    // missing from any one of them shows up. The comparison is on bits, as a skipped stage must
    // not even round.
    for (int which = 0; which < 3; ++which) {
        for (int style : {0, 1}) {
            LumbraParams p = halationOnly(style, 1, 3.0f);
            if (which == 0)
                p.halationMix = 0.0f;
            if (which == 1)
                p.halationBlurAmt = 0.0f;
            if (which == 2)
                p.enableHalation = 0;
            std::vector<float> got = render(src, w, h, p);
            ASSERT_EQ(0, std::memcmp(got.data(), ref.data(), got.size() * sizeof(float))) << which << " " << style;
        }
    }
}

// The probes follow from the blur's reach: 160 * 0.03 * 0.836 = 4.01 gives sigma 2.006, and three
// sigmas round up to 7. At (38, 45), two pixels off the edge, the window takes in bright columns;
// at (5, 5) and (155, 85) it takes in none, and 0.1 lies below the knee, so mask and glow are
// exactly 0 and equality can be tested.
TEST(HalationStage, NodeGlowAroundABrightAreaNotInsideIt)
{
    const int w = 160, h = 90;
    std::vector<float> src(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &src[4 * (size_t(y) * w + x)];
            const bool inside = x >= 40 && x < 120 && y >= 20 && y < 70;
            px[0] = px[1] = px[2] = inside ? 8.0f : 0.1f;
            px[3] = 1.0f;
        }
    LumbraParams p = halationOnly(0, 0, 30.0f);  // radius 4 px, window 6
    std::vector<float> out = render(src, w, h, p);
    auto at = [&](int x, int y) { return &out[4 * (size_t(y) * w + x)]; };
    // Deep inside the bright area the blurred key equals the local one.
    EXPECT_NEAR(at(80, 45)[0], 8.0f, 1e-4);
    EXPECT_NEAR(at(80, 45)[2], 8.0f, 1e-4);
    // Just outside its edge: a warm glow, red above green above blue.
    const float* edge = at(38, 45);
    EXPECT_GT(edge[0], 0.2f);
    EXPECT_GT(edge[0], edge[1]);
    EXPECT_GT(edge[1], edge[2]);
    EXPECT_GT(edge[2], 0.1f);
    // Far away: untouched.
    EXPECT_EQ(at(5, 5)[0], 0.1f);
    EXPECT_EQ(at(155, 85)[2], 0.1f);
}

TEST(HalationStage, BitIdenticalWhateverTheThreadCount)
{
    const int w = 301, h = 67;
    const std::vector<float> src = sceneFrame(w, h);
    for (int style : {0, 1}) {
        LumbraParams p = halationOnly(style, 1, 30.0f);
        // With the development detail too, whose vertical pass also runs over column strips.
        p.enableFilmStock = 1;
        p.stockSharpen = 1.0f;
        p.stockMtf = 1.0f;
        // The hook must be set before each render. The single-threaded frame is the reference for
        // the other counts.
        g_ExecTestHooks.hardwareConcurrency = 1;
        std::vector<float> one = render(src, w, h, p);
        for (int threads : {3, 64}) {
            g_ExecTestHooks.hardwareConcurrency = threads;
            std::vector<float> many = render(src, w, h, p);
            EXPECT_EQ(0, std::memcmp(one.data(), many.data(), one.size() * sizeof(float))) << threads;
        }
        // The comparisons above use EXPECT, which carries on after a mismatch, so this reset is
        // still reached and later tests see the default again.
        g_ExecTestHooks.hardwareConcurrency = -1;
    }
}

// The mask and glow held once a pixel (the driver's layout) against four times (the GPU kernels'):
// the mask and the glow are channel 0 of the four-channel ones, the film stock that lays the glow
// the same bits, on every vector path, for both kernels and both styles, across widths with tails
// after the whole blocks and strips.
TEST(HalationStage, OneChannelMaskGivesTheBitsOfTheFourChannelOne)
{
    struct Look {
        int style, blurType;
    };
    for (Look look : {Look{0, 0}, Look{1, 0}, Look{0, 1}, Look{1, 1}}) {
        LumbraParams p = halationOnly(look.style, look.blurType, 20.0f);
        p.enableFilmStock = 1;
        for (auto [w, h] : {std::pair{37, 5}, {70, 9}, {301, 4}}) {
            for (LaneSimd path : {LaneSimd::Scalar, LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512}) {
                if (!laneSimdAvailable(path))
                    continue;
                // Set before any setup is prepared, so both layouts run on the same vector path
                // and differ in channel count alone.
                g_LaneSimdForced = static_cast<int>(path);
                const std::vector<float> src = sceneFrame(w, h);
                lbtest::PassBuffers four(w, h, src), one(w, h, src);
                // Runs pre-halation, both blurs and film stock on one buffer set, in the order
                // each needs the previous one's output.
                auto run = [&](lbtest::PassBuffers& buf, int channels, std::vector<float>& mask) {
                    CpuFrame f = buf.view(p);
                    f.halationActive = true;
                    f.maskChannels = channels;
                    const PreHalationSetup pre = preparePreHalation(f);
                    for (int y = 0; y < h; ++y)
                        runPreHalationRow(f, pre, y);
                    // The mask has to be copied here, because the vertical blur overwrites b with
                    // the glow.
                    mask.assign(buf.b.begin(), buf.b.end());
                    const HalationBlurHSetup hs = prepareHalationBlurH(f);
                    for (int y = 0; y < h; ++y)
                        runHalationBlurHRow(f, hs, y);
                    const HalationBlurVSetup vs = prepareHalationBlurV(f);
                    for (int i = 0; i < vs.stripCount; ++i)
                        runHalationBlurVStrip(f, vs, i);
                    const FilmStockSetup fs = prepareFilmStock(f);
                    for (int y = 0; y < h; ++y)
                        runFilmStockRow(f, fs, y);
                };
                std::vector<float> mask4, mask1;
                run(four, 4, mask4);
                run(one, 1, mask1);
                const std::string what = "style " + std::to_string(look.style) + ", blur " +
                                         std::to_string(look.blurType) + ", " + std::to_string(w) + "x" +
                                         std::to_string(h) + ", path " + std::to_string(int(path));
                std::size_t maskOff = 0, glowOff = 0;
                for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
                    // One-channel data is packed, so pixel i sits at index i, against 4 * i in the
                    // other. Mismatches are counted, which gives one message per case rather than
                    // one per pixel.
                    maskOff += std::memcmp(&mask1[i], &mask4[4 * i], sizeof(float)) != 0;
                    glowOff += std::memcmp(&one.b[i], &four.b[4 * i], sizeof(float)) != 0;
                }
                // Without a keyed pixel both masks would be all zero and the comparisons below
                // would pass without testing anything.
                ASSERT_GT(*std::max_element(mask1.begin(), mask1.end()), 0.0f) << what << ": nothing keyed";
                EXPECT_EQ(maskOff, 0u) << what << ": mask";
                EXPECT_EQ(glowOff, 0u) << what << ": glow";
                EXPECT_EQ(0, std::memcmp(one.c.data(), four.c.data(), one.c.size() * sizeof(float)))
                    << what << ": stock";
            }
        }
    }
    // Lifts the forced path, which would otherwise carry over into tests that run later in the
    // same process.
    g_LaneSimdForced = -1;
}

}  // namespace
