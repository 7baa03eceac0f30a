// The grain passes on the CPU: the vectorised rows against the per-pixel kernel definition, and
// grain through the whole driver (threads, seeds, placements, clamps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/GrainSeedHash.h"
#include "pipeline/passes/GrainBlurH.h"
#include "pipeline/passes/GrainGenerate.h"
#include "pipeline/passes/LaneMath.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/PassChecks.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// The arguments are written after the neutral record and the grain defaults, so they win over
// both.
LumbraParams grainParams(int preset, float size, float softness, float saturation, uint seedHash)
{
    LumbraParams p = lbtest::neutralRecord();
    lbtest::setGrainDefaults(p);
    p.grainPreset = preset;
    p.grainSize = size;
    p.grainSoftness = softness;
    p.grainSaturation = saturation;
    p.grainSeedHash = seedHash;
    return p;
}

// A frame with its scratch buffers, for driving single passes.
struct PassFrame {
    // Members are built in the order they are declared, and frame is made from buffers and params,
    // so it has to stay last. It works on the storage inside this object, which is why a PassFrame
    // should stay where it was built.
    LumbraParams params;
    lbtest::PassBuffers buffers;
    CpuFrame frame;
    PassFrame(const LumbraParams& p, int w, int h) : params(p), buffers(w, h), frame(buffers.view(params))
    {
        // These tests drive single passes without the driver, so the flag is filled in here from
        // the same record.
        frame.grainRunning = grain_running(&params);
    }
};

// Tests skip a path the processor does not offer, so a pass on one machine says nothing about the
// wider paths it lacks.
const LaneSimd kPaths[] = {LaneSimd::Scalar, LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512};

struct FieldCase {
    const char* name;
    int width, height, preset;
    float size, saturation;
    uint seed;
    float pixelAspect = 1.0f, renderScale = 1.0f;
    int originX = 0, originY = 0;  // the frame's first pixel, in pixel coordinates
};

// The field is that of the pixels' own coordinates (the origin plus column and row), also left of
// and below 0, where the lattice positions are negative.
TEST(GrainGenerateRows, EqualThePerPixelFieldOnEveryPath)
{
    // With an origin of -75 the 150 columns cover pixels -75 to 74, so the sign changes in the
    // middle of a row. The case with the cell floor computes 0.85 x 0.25 x 0.65 x 0.5, about 0.07,
    // and lifts it to 0.5.
    const FieldCase cases[] = {
        {"one column", 1, 3, 0, 1.0f, 0.35f, 17u},
        {"default colour, width not a tile multiple", 300, 600, 0, 1.0f, 0.35f, 123456u},
        {"monochrome", 257, 40, 1, 1.4f, 0.0f, 99u},
        {"cell at its floor on a small frame", 333, 20, 4, 0.25f, 1.0f, 16777232u},
        {"coarse cells wider than a tile", 2000, 9, 3, 3.0f, 0.6f, 0xFFFFFFFFu},
        {"cells of a tenth of a pixel: wide pixels in a quarter-size proxy", 700, 12, 0, 1.0f, 0.35f, 4242u, 2.0f,
         0.25f},
        {"narrow pixels", 300, 8, 1, 1.0f, 0.0f, 7u, 0.9f},
        {"overscan: origin left of and below 0", 301, 9, 0, 1.0f, 0.35f, 31u, 1.0f, 1.0f, -64, -36},
        {"origin across 0 in fine cells of a proxy", 150, 6, 0, 0.25f, 0.35f, 8u, 1.0f, 0.25f, -75, -3},
        {"a region far from the origin", 97, 5, 2, 1.0f, 0.0f, 12u, 1.0f, 1.0f, 1517, 803},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record has to be complete before PassFrame is built, because PassFrame keeps its own
        // copy and prepares the frame from that.
        LumbraParams params = grainParams(c.preset, c.size, 0.45f, c.saturation, c.seed);
        params.pixelAspect = c.pixelAspect;
        params.renderScale = c.renderScale;
        params.originX = c.originX;
        params.originY = c.originY;
        PassFrame pf(params, c.width, c.height);
        const LBGrainGeometry& g = pf.frame.grain();
        for (LaneSimd path : kPaths) {
            if (!laneSimdAvailable(path))
                continue;
            SCOPED_TRACE((int)path);
            GrainGenerateSetup setup = prepareGrainGenerate(pf.frame);
            // Preparation picks a path of its own; overwriting it afterwards forces the one under
            // test.
            setup.simd = path;
            // Height / 2 + 1 is a valid row only from a height of 3 upwards, so a new case must
            // not be flatter than that.
            for (int y : {0, 1, c.height / 2 + 1, c.height - 1}) {
                runGrainGenerateRow(pf.frame, setup, y);
                for (int x = 0; x < c.width; ++x) {
                    // The reference gets the origin added by hand, while the row function receives
                    // the plain buffer row and must add the origin itself.
                    float3 e = grain_generate_pixel((float)(x + c.originX), (float)(y + c.originY), g.baseCellH,
                                                    g.baseCell, c.seed, g.wFine, g.wMed, g.wClump, g.sat);
                    const float* p = &pf.buffers.a[((size_t)y * c.width + x) * 4];
                    // Comparing bytes demands the same bits, so even 0 against -0 counts as a
                    // difference.
                    ASSERT_EQ(std::memcmp(&e.x, p + 0, 4), 0) << x << "," << y << " " << p[0] << " vs " << e.x;
                    ASSERT_EQ(std::memcmp(&e.y, p + 1, 4), 0) << x << "," << y;
                    ASSERT_EQ(std::memcmp(&e.z, p + 2, 4), 0) << x << "," << y;
                    ASSERT_EQ(p[3], 1.0f);
                }
            }
        }
    }
}

// Rows asked for out of order and interleaved between two seeds on one thread, on a frame wide
// enough that a thread's kept lattice rows are recycled on the way: every row still the per-pixel
// field, whatever rows came before it.
TEST(GrainGenerateRows, RowsInAnyOrderAndBetweenSeedsEqualThePerPixelField)
{
    const int w = 4100, h = 12;
    const uint seeds[] = {5u, 0x9E3779B9u};
    std::vector<PassFrame> frames;
    // Reserving room for both frames keeps the second emplace_back from moving the first one,
    // whose frame refers to its own buffers.
    frames.reserve(2);
    for (uint seed : seeds)
        frames.emplace_back(grainParams(0, 1.0f, 0.45f, 0.35f, seed), w, h);
    std::vector<int> order;
    for (int y = 0; y < h; ++y)
        order.push_back(y);
    // After rows 0 to 11 in order come 11, 8, 5 and 2, so some rows repeat and others step
    // backwards past lattice rows used earlier.
    for (int y = h - 1; y >= 0; y -= 3)
        order.push_back(y);
    for (LaneSimd path : kPaths) {
        if (!laneSimdAvailable(path))
            continue;
        SCOPED_TRACE((int)path);
        for (int y : order) {
            // Switching frames inside the row loop makes each row follow one of the other seed. A
            // kept lattice row matched by position alone would then give wrong values.
            for (int f = 0; f < 2; ++f) {
                PassFrame& pf = frames[f];
                GrainGenerateSetup setup = prepareGrainGenerate(pf.frame);
                setup.simd = path;
                runGrainGenerateRow(pf.frame, setup, y);
                const LBGrainGeometry& g = pf.frame.grain();
                for (int x = 0; x < w; ++x) {
                    const float3 e = grain_generate_pixel((float)x, (float)y, g.baseCellH, g.baseCell, seeds[f],
                                                          g.wFine, g.wMed, g.wClump, g.sat);
                    const float* p = &pf.buffers.a[((size_t)y * w + x) * 4];
                    ASSERT_EQ(std::memcmp(&e, p, 3 * sizeof(float)), 0)
                        << "seed " << seeds[f] << " at " << x << "," << y << ": " << p[0] << " vs " << e.x;
                }
            }
        }
    }
}

// Every 24-bit value of both words (the second a permutation of the first), on every path.
TEST(GrainGenerateRows, GaussianDrawsAreTheSameOnEveryPath)
{
    const int n = 1 << 24;
    std::vector<uint> h1(n), h2(n);
    for (int i = 0; i < n; ++i) {
        h1[i] = (uint)i | 0xAB000000u;  // the high byte must not matter
        // The multiplier is odd, so modulo 2^24 it maps the values one to one and each appears
        // exactly once. For i = 1 the word is 0x5A3779B1.
        h2[i] = (((uint)i * 2654435761u) & 0xFFFFFFu) | 0x5A000000u;
    }
    std::vector<float> ref(n), out(n);
    // The scalar path serves as the reference for the three vector paths.
    grainGaussLanes(LaneSimd::Scalar, h1.data(), h2.data(), n, ref.data());
    for (LaneSimd path : {LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512}) {
        if (!laneSimdAvailable(path))
            continue;
        // 2^24 - 3 values leave 1, 5 or 13 over after whole groups of 4, 8 or 16, so each width
        // has a remainder to handle.
        grainGaussLanes(path, h1.data(), h2.data(), n - 3, out.data());  // n - 3: the scalar tail too
        ASSERT_EQ(std::memcmp(ref.data(), out.data(), (size_t)(n - 3) * 4), 0) << (int)path;
    }
}

TEST(GrainPsfRows, HorizontalAndVerticalEqualTheKernelFunctions)
{
    struct Case {
        const char* name;
        int width, height;
        float softness, size;
        int preset;
    } cases[] = {
        {"3-tap", 50, 30, 0.0f, 1.0f, 0},
        {"default", 64, 40, 0.45f, 1.0f, 1},
        {"window wider than the frame", 21, 13, 1.0f, 3.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumbraParams p = grainParams(c.preset, c.size, c.softness, 0.35f, 5u);
        // The half-window cap needs a frame far wider than the test frame; give the geometry one.
        PassFrame pf(p, c.width, c.height);
        // Preparing for a width of 16000 drives the half window to its cap of 64, so 129 taps run
        // over a frame of 21 x 13 and most of them read repeated edges. This must come before the
        // geometry and the blur setup are taken from the frame.
        if (c.preset == 3)
            pf.buffers.prepared = prepareFrame(pf.params, 16000, c.height);
        const LBGrainGeometry& g = pf.frame.grain();
        // The fill is repeatable noise from -1 to 0.998. It covers the fourth channel too, so the
        // later check for 1 shows that the pass writes that channel itself.
        for (size_t i = 0; i < pf.buffers.a.size(); ++i)
            pf.buffers.a[i] = (float)((i * 2654435761u) % 1000) / 500.0f - 1.0f;
        GrainBlurHSetup setup = prepareGrainBlurH(pf.frame);
        // The narrowest path first: each wider one must then rewrite exactly the same bits.
        setup.path = LaneSimd::Sse2;
        for (int y = 0; y < c.height; ++y)
            runGrainBlurHRow(pf.frame, setup, y);
        const std::vector<float> narrow = pf.buffers.d;
        for (LaneSimd path : {LaneSimd::Avx2, LaneSimd::Avx512}) {
            if (!laneSimdAvailable(path))
                continue;
            setup.path = path;
            // Clearing to -7 keeps results of the previous path from passing as output of this
            // one.
            std::fill(pf.buffers.d.begin(), pf.buffers.d.end(), -7.0f);
            for (int y = 0; y < c.height; ++y)
                runGrainBlurHRow(pf.frame, setup, y);
            ASSERT_EQ(std::memcmp(narrow.data(), pf.buffers.d.data(), narrow.size() * 4), 0) << (int)path;
        }
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The horizontal half has its own window, sigma and gain, the ones ending in H,
                // and the vertical half below uses the plain ones. Mixing them up would matter
                // once pixels are not square.
                const LBGrainPsf psfH = grain_psf_of(g.halfWinH, g.sigmaH, g.gainH);
                float3 e = grain_blur_h_pixel(pf.buffers.a.data(), x, y, c.width, &psfH);
                const float* q = &pf.buffers.d[((size_t)y * c.width + x) * 4];
                ASSERT_EQ(std::memcmp(&e, q, 12), 0) << x << "," << y;
                ASSERT_EQ(q[3], 1.0f);
                // The vertical half reads whole columns of d, so it can run only after every row
                // has been through the horizontal pass. Both versions read the same buffer, which
                // limits the comparison to the vertical step.
                float3 v = grainVerticalAt(setup.psf, pf.buffers.d.data(), c.width, c.height, x, y);
                const LBGrainPsf psfV = grain_psf_of(g.halfWin, g.sigma, g.gain);
                float3 ev = grain_vertical(pf.buffers.d.data(), x, y, c.width, c.height, &psfV);
                ASSERT_EQ(std::memcmp(&v, &ev, 12), 0) << x << "," << y;
            }
    }
}

// The vectorised composite against apply_grain, over colours spanning the envelope, its ends,
// out-of-range and NaN channels, on both placements.
// apply_grain instantiated on four, eight and sixteen lanes against the pixel function: the same bits in
// every lane, over the envelope's edges, negatives, NaN and colours beyond the ceiling.
template <int N>
LB_LANES void applyGrainLanes(const LumbraParams& p, const float3* c, const float3* g, float scale, float3* out)
{
    // The pixels are turned from one struct each into one vector per channel, the layout the lane
    // version takes, and are turned back after the call.
    typename Lanes<N>::F cr, cg, cb, gr, gg, gb;
    for (int k = 0; k < N; ++k)
        cr[k] = c[k].x, cg[k] = c[k].y, cb[k] = c[k].z, gr[k] = g[k].x, gg[k] = g[k].y, gb[k] = g[k].z;
    // The strength multiplier 1.15 is repeated in the scalar call of the test below, and the two
    // must stay equal.
    const LaneF3<N> o = lanes::apply_grain(&p, LaneF3<N>{cr, cg, cb}, LaneF3<N>{gr, gg, gb}, 1.15f, scale);
    for (int k = 0; k < N; ++k)
        out[k] = make_float3(o.x[k], o.y[k], o.z[k]);
}

// The target attribute lets this one function use AVX2 while the rest of the file is built for the
// baseline. Call it only after checking that the processor has AVX2, since it would otherwise stop
// on an illegal instruction.
__attribute__((target("avx2"))) void applyGrainAvx2(const LumbraParams& p, const float3* c, const float3* g,
                                                    float scale, float3* out)
{
    applyGrainLanes<8>(p, c, g, scale, out);
}

// The same arrangement for sixteen lanes, with the same need to check the processor first.
LB_TARGET_AVX512 void applyGrainAvx512(const LumbraParams& p, const float3* c, const float3* g, float scale,
                                       float3* out)
{
    applyGrainLanes<16>(p, c, g, scale, out);
}

TEST(GrainCompositeRow, VectorCompositeEqualsApplyGrain)
{
    LumbraParams p = grainParams(1, 1, 0.45f, 0.35f, 1u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list holds both edges of each end fade, both zeros, values beyond the 1.25 and 1.5
    // ceilings, and NaN. Pairing them for red and green gives 169 colours, with blue derived from
    // red.
    const float specials[] = {0.0f, -0.0f, -0.4f, 0.015f, 0.14f, 0.5f, 0.82f, 0.99f, 1.0f, 1.3f, 1.6f, 3.0f, nan};
    std::vector<float3> colours, grains;
    for (float a : specials)
        for (float b : specials)
            colours.push_back(make_float3(a, b, 0.5f * a + 0.25f));
    // Unsigned products wrap without undefined behaviour, so the colours are the same on every
    // run. Red spans -0.1 to 1.1 and so includes some negatives.
    for (unsigned i = 0; i < 4000; ++i)
        colours.push_back(make_float3((float)((i * 7919u) % 1201u) / 1000.0f - 0.1f,
                                      (float)((i * 104729u) % 1103u) / 1000.0f,
                                      (float)((i * 1299709u) % 1009u) / 1000.0f));
    // The loop below takes blocks of 16. The 169 + 4000 colours are padded with 7 more to reach
    // 4176.
    while (colours.size() % 16 != 0)
        colours.push_back(make_float3(0.3f, 0.3f, 0.3f));
    // The periods 13, 7 and 29 share no factor, so the grain triples take long to repeat and meet
    // the colours in changing combinations.
    for (size_t k = 0; k < colours.size(); ++k)
        grains.push_back(
            make_float3((float)(k % 13) - 6.0f, 0.37f * (float)(k % 7) - 1.0f, (float)(k % 29) * 0.1f - 1.4f));
    const bool avx2 = laneSimdAvailable(LaneSimd::Avx2), avx512 = laneSimdAvailable(LaneSimd::Avx512);
    // 5 and 3 have no common factor, so 15 variants cover every pairing of the five shadow and
    // three highlight amounts. Variant 7 gives 1.0 and 0.9.
    for (int variant = 0; variant < 15; ++variant)
        for (float scale : {kGrainNegativeScale, 1.0f}) {
            p.grainShadow = (float)(variant % 5) * 0.5f;
            p.grainHighlight = (float)(variant % 3) * 0.9f;
            for (size_t i = 0; i < colours.size(); i += 16) {
                float3 four[16], eight[16], sixteen[16];
                // Every width works through the same 16 pixels, as four groups of 4, two of 8 or
                // one of 16, and is then compared with a single scalar result per pixel.
                for (int k = 0; k < 16; k += 4)
                    applyGrainLanes<4>(p, &colours[i + k], &grains[i + k], scale, four + k);
                if (avx2) {
                    applyGrainAvx2(p, &colours[i], &grains[i], scale, eight);
                    applyGrainAvx2(p, &colours[i + 8], &grains[i + 8], scale, eight + 8);
                }
                if (avx512)
                    applyGrainAvx512(p, &colours[i], &grains[i], scale, sixteen);
                for (int k = 0; k < 16; ++k) {
                    const float3 c = colours[i + k];
                    const float3 e = apply_grain(&p, c, grains[i + k], 1.15f, scale);
                    // A byte comparison also accepts matching NaN results, which would never
                    // compare equal as floats.
                    ASSERT_EQ(std::memcmp(&e, &four[k], sizeof e), 0) << c.x << "," << c.y << "," << c.z << " SSE2";
                    if (avx2) {
                        ASSERT_EQ(std::memcmp(&e, &eight[k], sizeof e), 0)
                            << c.x << "," << c.y << "," << c.z << " AVX2";
                    }
                    if (avx512) {
                        ASSERT_EQ(std::memcmp(&e, &sixteen[k], sizeof e), 0)
                            << c.x << "," << c.y << "," << c.z << " AVX-512";
                    }
                }
            }
        }
}

// ---- Through the driver ----------------------------------------------------------------------

class GrainPipeline : public ::testing::Test {
protected:
    // The thread count override is global, so it is put back here even when an assertion has ended
    // the test early.
    void TearDown() override { g_ExecTestHooks.hardwareConcurrency = -1; }

    // Red rises and blue falls across the frame while green climbs from 0.25 towards 0.75 down it,
    // so the grain meets many different luma values.
    static std::vector<float> ramp(int w, int h)
    {
        std::vector<float> src((size_t)w * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &src[((size_t)y * w + x) * 4];
                p[0] = (float)x / w;
                p[1] = 0.5f * ((float)y / h) + 0.25f;
                p[2] = 1.0f - (float)x / w;
                p[3] = 0.75f;
            }
        return src;
    }
};

TEST_F(GrainPipeline, DeterministicAcrossThreadCountsAndSeeds)
{
    // Neither side is a multiple of a lane count, so the rows leave remainders and the threads
    // cannot share the rows evenly.
    const int w = 203, h = 77;
    const std::vector<float> src = ramp(w, h);
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        LumbraParams p = grainParams(2, 1.2f, 0.6f, 0.35f, 4711u);
        p.grainPosition = position;
        // One thread and then 64 must give identical bytes, so a pixel may not depend on which
        // thread made it or on what that thread did before.
        g_ExecTestHooks.hardwareConcurrency = 1;
        std::vector<float> one = lbtest::renderFrame(src, w, h, p);
        g_ExecTestHooks.hardwareConcurrency = 64;
        std::vector<float> many = lbtest::renderFrame(src, w, h, p);
        ASSERT_EQ(std::memcmp(one.data(), many.data(), one.size() * 4), 0);
        EXPECT_EQ(lbtest::renderFrame(src, w, h, p), many);  // the same seed hash renders the same pattern
        // Without this check the comparisons above would also hold for a driver that returned its
        // input.
        EXPECT_NE(one, src);
        LumbraParams q = p;
        q.grainSeedHash = 4712u;
        std::vector<float> other = lbtest::renderFrame(src, w, h, q);
        size_t differ = 0;
        for (size_t i = 0; i < other.size(); ++i)
            differ += other[i] != one[i];
        // A third of all values is a demanding share, because the count includes alpha: if alpha
        // stays the same, it means four in nine of the colour values.
        EXPECT_GT(differ, other.size() / 3);
    }
}

TEST_F(GrainPipeline, AnimateOffKeepsThePatternOverTimeAnimateOnChangesIt)
{
    const int w = 96, h = 40;
    const std::vector<float> src = ramp(w, h);
    auto at = [&](double time, bool animate) {
        // Time reaches the render only through the seed hash, so the test covers the hash and the
        // pattern made from it together.
        LumbraParams p = grainParams(0, 1, 0.45f, 0.35f, LumbraGrainSeedHash(3.0, time, animate));
        return lbtest::renderFrame(src, w, h, p);
    };
    const std::vector<float> still = at(0.0, false);
    EXPECT_EQ(at(12.5, false), still);
    EXPECT_EQ(at(1000.0, false), still);
    // The two times are an eighth of a second apart and exact in binary, so the hash does receive
    // different numbers.
    EXPECT_NE(at(12.5, true), at(12.625, true));
}

TEST_F(GrainPipeline, NotRunningLeavesTheImageAndPositionTwoIsFinal)
{
    const int w = 64, h = 32;
    const std::vector<float> src = ramp(w, h);
    LumbraParams off = grainParams(0, 1, 0.45f, 0.35f, 9u);
    off.enableFilmGrain = 0;
    const std::vector<float> clean = lbtest::renderFrame(src, w, h, off);
    LumbraParams weak = grainParams(0, 1, 0.45f, 0.35f, 9u);
    // This strength is the highest tested value that still counts as off, so the output must equal
    // the render with grain disabled.
    weak.grainStrength = 0.0005f;
    EXPECT_EQ(lbtest::renderFrame(src, w, h, weak), clean);

    // Both copies are taken before the positions are set, so negative keeps the default placement
    // and final2 differs from final1 in position alone.
    LumbraParams final1 = grainParams(0, 1, 0.45f, 0.35f, 9u), final2 = final1, negative = final1;
    final1.grainPosition = 1;
    final2.grainPosition = 2;
    const std::vector<float> a = lbtest::renderFrame(src, w, h, final1);
    EXPECT_EQ(lbtest::renderFrame(src, w, h, final2), a);
    EXPECT_NE(a, clean);
    EXPECT_NE(lbtest::renderFrame(src, w, h, negative), a);
}

TEST_F(GrainPipeline, TinyFramesCompleteWithFiniteGrain)
{
    // By the geometry formulas these settings give a sigma of about 2.06 at the lowest resolution
    // scale, and so 13 taps, more than any of these frames except the 19-pixel sides can hold.
    const int sizes[][2] = {{1, 1}, {1, 19}, {19, 1}, {3, 2}, {9, 9}};
    for (const auto& wh : sizes) {
        for (int position : {0, 1}) {
            SCOPED_TRACE(std::to_string(wh[0]) + "x" + std::to_string(wh[1]) + " position " + std::to_string(position));
            LumbraParams p = grainParams(3, 3.0f, 1.0f, 1.0f, 77u);  // the widest PSF window
            p.grainPosition = position;
            const std::vector<float> src = ramp(wh[0], wh[1]);
            std::vector<float> dst = lbtest::renderFrame(src, wh[0], wh[1], p);
            for (float v : dst)
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST_F(GrainPipeline, ClampsOfBothPlacements)
{
    // Bright and negative values: with grain on the final image every pixel is clamped to
    // [0, 1.25], envelope or not; in the negative the ceiling is 1.5.
    const int w = 16, h = 8;
    std::vector<float> src((size_t)w * h * 4);
    // Every pixel has one value in all three colours, so its luma lies below 0.015 or above 0.99,
    // where the envelope is 0. No grain is added there and only the clamp remains to be tested.
    const float values[] = {1.4f, 2.0f, -0.3f, 1.3f};
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 4 == 3) ? 1.0f : values[(i / 4) % 4];
    LumbraParams p = grainParams(0, 1, 0.45f, 0.35f, 1u);
    // The render without grain supplies the values before the clamp, so whatever else the pipeline
    // does is already included in the expectation.
    const std::vector<float> clean = [&] {
        LumbraParams off = p;
        off.enableFilmGrain = 0;
        return lbtest::renderFrame(src, w, h, off);
    }();
    for (int position : {0, 1}) {
        p.grainPosition = position;
        std::vector<float> out = lbtest::renderFrame(src, w, h, p);
        const float hi = position == 0 ? 1.5f : 1.25f;
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3)
                continue;
            // A clean value of 1.4 stays 1.4 in the negative and becomes 1.25 on the final image,
            // 2.0 becomes 1.5 or 1.25, and -0.3 becomes 0 in both.
            float expected = std::min(std::max(clean[i], 0.0f), hi);
            ASSERT_FLOAT_EQ(out[i], expected) << "position " << position << " at " << i;
        }
    }
}

}  // namespace
