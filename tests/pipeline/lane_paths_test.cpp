// The vector row functions of the costly passes against their per-pixel kernel definition: on
// frames of random values with NaN, infinities, negatives and huge values, the SSE2, AVX2 and
// AVX-512 paths must give the scalar path's bits, at every row width (whole blocks and a tail) and thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/DetailBlurH.h"
#include "pipeline/passes/DetailBlurV.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/LaneSimd.h"
#include "pipeline/passes/PreHalation.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// Both constants go into the test images through fillRandom and the curve test's value list. Their
// results can be compared because sameBits looks at bytes, where a NaN equals another NaN of the
// same bit pattern.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The vector paths this processor runs; the tests below say which they leave out.
std::vector<LaneSimd> vectorPaths()
{
    std::vector<LaneSimd> paths;
    // The paths run from narrowest to widest, and one the processor lacks is dropped before any of
    // its rows can run, since its instructions could not be executed there.
    for (LaneSimd path : {LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512})
        if (laneSimdAvailable(path))
            paths.push_back(path);
    return paths;
}

const char* pathName(LaneSimd p)
{
    // The default arm names the scalar path and would also take any value without a case of its
    // own, so a new path needs its case here or its failures are reported as scalar.
    switch (p) {
    case LaneSimd::Avx512: return "AVX-512";
    case LaneSimd::Avx2: return "AVX2";
    case LaneSimd::Sse2: return "SSE2";
    default: return "scalar";
    }
}

// Mostly values in and around the working range, one in eight of them special.
void fillRandom(std::vector<float>& v, std::uint32_t seed)
{
    // The seed fixes the sequence of the generator, so a failing width fails again on the next
    // run. Callers derive the seed from the image size to give each size other values.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> usual(-0.2f, 1.6f);
    // These are the values where vector and scalar code most easily part: comparisons with NaN,
    // the sign of zero, overflow to infinity. 1e-38f is below the smallest normal float, about
    // 1.18e-38, so it is subnormal. None of them is -7, the filler that marks unwritten floats.
    const float special[] = {kNaN, kInf, -kInf, -3.0f, 1e30f, -1e30f, 0.0f, -0.0f, 1.0f, 0.5f, 1e-38f};
    for (float& x : v)
        x = rng() % 8 == 0 ? special[rng() % (sizeof special / sizeof special[0])] : usual(rng);
}

// A lattice that bends every channel, so that each tetrahedron gives another value.
std::shared_ptr<const CubeLut3D> randomLut(int n, std::uint32_t seed, float lo, float hi)
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->size = n;
    // All three channels share one domain; a test that passes -0.1 to 1.4 places the outer lattice
    // points outside 0 to 1, which exercises the scaling from input to lattice position.
    for (int c = 0; c < 3; ++c) {
        lut->domainMin[c] = lo;
        lut->domainMax[c] = hi;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.1f, 1.3f);
    // The product starts as a size_t, so the later factors are widened too. A lattice of 5 points
    // a side holds 4 * 125 = 500 floats, four for each point.
    lut->data.resize(std::size_t(4) * n * n * n);
    // The fourth float of each point is set to 1 and takes no draw. The other three reach from
    // -0.1 to 1.3, beyond the 0 to 1 range, so results are not confined to it.
    for (std::size_t i = 0; i < lut->data.size(); ++i)
        lut->data[i] = i % 4 == 3 ? 1.0f : u(rng);
    return lut;
}

// Compares bytes rather than using ==, which would reject two equal NaNs and accept 0.0 against
// -0.0. `first` is written only on a mismatch, so callers start it at 0 to have a valid index. The
// loop runs over a's size, and b must hold at least as many floats.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::size_t& first)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            first = i;
            return false;
        }
    return true;
}

// Runs a pass over every row on the scalar path, then on each vector path, and expects the images
// it writes (named in `outputs`) to hold the same bits each time.
template <class Run>
void expectTheScalarBitsOnEveryPath(const std::string& what, Run run,
                                    std::initializer_list<std::pair<const char*, std::vector<float>*>> outputs)
{
    // The scalar run comes first and supplies the expected bits; no stored reference values are
    // involved. `run` must do the whole job for the path it is given, including restoring any
    // image that a pass both reads and writes.
    run(LaneSimd::Scalar);
    std::vector<std::vector<float>> want;
    // The images are copied because the vector runs write into the same buffers.
    for (const auto& o : outputs)
        want.push_back(*o.second);
    for (LaneSimd path : vectorPaths()) {
        // A float that a path fails to write keeps -7 and shows up as a mismatch instead of
        // passing with the scalar run's value. This also wipes an output that serves as an input,
        // which is why some of the `run` lambdas below refill a buffer first.
        for (const auto& o : outputs)
            std::fill(o.second->begin(), o.second->end(), -7.0f);
        run(path);
        std::size_t k = 0;
        for (const auto& [name, got] : outputs) {
            std::size_t at = 0;
            // The condition is evaluated before the message is built, so `at` already holds the
            // mismatching index when the message prints it. EXPECT lets the remaining images and
            // paths be compared after a failure.
            EXPECT_TRUE(sameBits(want[k], *got, at)) << what << ", " << pathName(path) << ": " << name << " float "
                                                     << at << " is " << (*got)[at] << " not " << want[k][at];
            ++k;
        }
    }
}

class LanePathsTest : public ::testing::Test {
protected:
    // Both settings are globals that outlive a test. Resetting them here also covers a test that
    // left early through an ASSERT or a skip; otherwise its forced path or thread count would
    // carry over into the next one.
    void TearDown() override
    {
        g_LaneSimdForced = -1;
        g_ExecTestHooks.hardwareConcurrency = -1;
    }
};

// The passes take the widest path the processor has, unless the seam forces one; a path the
// processor lacks is left out of the comparisons below, and said so here.
TEST_F(LanePathsTest, TheWidestPathIsTakenAndTheSeamForcesAny)
{
    // The last arm takes SSE2 without asking, so the test expects it as the least path chosen on
    // any processor that runs it.
    const LaneSimd widest = laneSimdAvailable(LaneSimd::Avx512) ? LaneSimd::Avx512
                            : laneSimdAvailable(LaneSimd::Avx2) ? LaneSimd::Avx2
                                                                : LaneSimd::Sse2;
    // This has to come before the loop below, which forces paths; it holds only while the seam is
    // at -1.
    EXPECT_EQ(laneSimdPath(), widest);
    for (LaneSimd path : {LaneSimd::Scalar, LaneSimd::Sse2, LaneSimd::Avx2, LaneSimd::Avx512}) {
        // Paths the processor lacks are forced too. That works because only the choice is queried
        // here and no row function is run.
        g_LaneSimdForced = static_cast<int>(path);
        EXPECT_EQ(laneSimdPath(), path) << pathName(path);
    }
    // The skip leaves the test at once, so it stands after all the expectations. On a processor
    // without AVX2 and AVX-512 the message names just AVX2, the first one missing.
    for (LaneSimd path : {LaneSimd::Avx2, LaneSimd::Avx512})
        if (!laneSimdAvailable(path))
            GTEST_SKIP() << "this processor has no " << pathName(path) << ": its rows are not compared here";
}

TEST_F(LanePathsTest, PreHalationGivesTheBitsOfThePerPixelDefinition)
{
    struct Case {
        const char* what;
        void (*set)(LumbraParams&);
    };
    // Each case starts from the panel defaults and changes only the fields it names, so a field
    // not listed keeps its default.
    const Case cases[] = {
        {"the panel defaults", [](LumbraParams&) {}},
        {"node-style mask, half film matrix",
         [](LumbraParams& p) {
             p.enableHalation = 1;
             p.halationStyle = 0;
             p.halationThreshold = 0.05f;
             p.enableFilmMatrix = 1;
             p.filmMatrixStrength = 0.5f;
         }},
        {"physical mask, full film matrix, S-Log3, exposure",
         [](LumbraParams& p) {
             p.enableHalation = 1;
             p.halationStyle = 1;
             p.enableFilmMatrix = 1;
             p.filmMatrixStrength = 1.0f;
             p.inputSpace = LB_IDT_SONY_SLOG3_SGAMUT3;
             p.exposureStops = 1.5f;
             p.wbKelvin = 3200.0f;
         }},
        {"halation off, DWG",
         [](LumbraParams& p) {
             p.enableHalation = 0;
             p.workingLinearMode = LB_LIN_DWG;
         }},
    };
    for (const Case& c : cases) {
        LumbraParams p = lbtest::panelDefaultRecord();
        c.set(p);
        // In blocks of 4, 8 and 16 pixels, width 23 splits into five blocks and 3 pixels, two and
        // 7, or one and 7. Width 1 is all tail, 4 is one exact block of four, and 9 leaves a
        // single pixel after blocks of 4 or 8.
        for (int w : {1, 4, 9, 23}) {
            const int h = 3;
            lbtest::PassBuffers buf(w, h);
            fillRandom(buf.src, 29u * w);
            const CpuFrame frame = buf.view(p);
            // The setup is prepared once and only its path is changed between runs, so a
            // difference in the output comes from the row code and not from the preparation.
            PreHalationSetup setup = preparePreHalation(frame);
            expectTheScalarBitsOnEveryPath(std::string(c.what) + ", width " + std::to_string(w),
                                           [&](LaneSimd path) {
                                               setup.path = path;
                                               for (int y = 0; y < h; ++y)
                                                   runPreHalationRow(frame, setup, y);
                                           },
                                           {{"linear", &buf.a}, {"mask", &buf.b}});
        }
    }
}

TEST_F(LanePathsTest, FilmStockGivesTheBitsOfThePerPixelDefinition)
{
    struct Case {
        const char* what;
        void (*set)(LumbraParams&);
        int lutSize;  // 0: no LUT
        float lo, hi;
    };
    const Case cases[] = {
        {"curves and a 5-point LUT", [](LumbraParams&) {}, 5, 0.0f, 1.0f},
        {"a 33-point LUT on a wider domain", [](LumbraParams&) {}, 33, -0.1f, 1.4f},
        {"no LUT", [](LumbraParams&) {}, 0, 0.0f, 1.0f},
        {"half strengths",
         [](LumbraParams& p) {
             p.filmStockStrength = 0.5f;
             p.highCurveStrength = 0.3f;
             p.filmCurveStrength = 0.7f;
         },
         5, 0.0f, 1.0f},
        {"curves off", [](LumbraParams& p) { p.highCurveStrength = p.filmCurveStrength = 0.0f; }, 5, 0.0f, 1.0f},
        {"node-style halation",
         [](LumbraParams& p) {
             p.enableHalation = 1;
             p.halationStyle = 0;
         },
         5, 0.0f, 1.0f},
        {"node-style halation, threshold 0.3, DWG working space",
         [](LumbraParams& p) {
             p.enableHalation = 1;
             p.halationStyle = 0;
             p.halationThreshold = 0.3f;
             p.workingLinearMode = LB_LIN_DWG;
         },
         5, 0.0f, 1.0f},
        {"physical halation, DWG working space",
         [](LumbraParams& p) {
             p.enableHalation = 1;
             p.halationStyle = 1;
             p.halationRedShiftMode = 2;
             p.workingLinearMode = LB_LIN_DWG;
         },
         5, 0.0f, 1.0f},
        {"stage off", [](LumbraParams& p) { p.enableFilmStock = 0; }, 5, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        LumbraParams p = lbtest::panelDefaultRecord();
        // Halation is switched off before the case is applied, so the cases that want it can
        // switch it on again; in the other order their setting would be lost.
        p.enableHalation = 0;
        c.set(p);
        // The frame receives only a raw pointer to this LUT, so the shared pointer has to stay
        // alive until the last path has run. A size of 0 gives a null pointer, the case without a
        // LUT.
        const auto lut = c.lutSize > 0 ? randomLut(c.lutSize, 7u + c.lutSize, c.lo, c.hi) : nullptr;
        for (int w : {1, 3, 8, 13, 67}) {
            const int h = 3;
            lbtest::PassBuffers buf(w, h);
            fillRandom(buf.a, 11u * w);
            // The mask is filled with random values even when halation is off, so a path that
            // wrongly mixed it in there would be likely to change the bits.
            fillRandom(buf.b, 13u * w);
            CpuFrame frame = buf.view(p);
            // The flag is set by hand to agree with the record, so that the frame and the
            // parameters tell the pass the same thing.
            frame.halationActive = p.enableHalation != 0;
            frame.stockLut = lut.get();
            FilmStockSetup setup = prepareFilmStock(frame);
            expectTheScalarBitsOnEveryPath(std::string(c.what) + ", width " + std::to_string(w),
                                           [&](LaneSimd path) {
                                               setup.path = path;
                                               for (int y = 0; y < h; ++y)
                                                   runFilmStockRow(frame, setup, y);
                                           },
                                           {{"stock", &buf.c}});
        }
    }
}

// The curves read a lane's segment by its index: every knot (which takes the segment to its left),
// the floats either side of it, the middle of every segment, both ends and what lies beyond them,
// each on every channel, straight into the curves (no encoding, no LUT).
TEST_F(LanePathsTest, FilmStockCurvesGiveTheBitsOfThePerPixelDefinitionAtEveryKnot)
{
    std::vector<float> values = {kNaN, kInf, -kInf, -0.0f, -1e-38f, 1e30f, 2.0f};
    // Knots lie 1/32 apart, and dividing by a power of two keeps them exact. Knot 16 gives 0.5,
    // the floats just below and above it, and 0.515625, the middle of the next segment. After the
    // last knot, that middle lies beyond the end of the curve.
    for (int i = 0; i < LB_STOCK_CURVE_KNOTS; ++i) {
        const float knot = float(i) / 32.0f;
        values.insert(values.end(),
                      {knot, std::nextafter(knot, -1.0f), std::nextafter(knot, 2.0f), (float(i) + 0.5f) / 32.0f});
    }
    const int w = int(values.size());
    struct Strengths {
        float high, film;
    };
    // Both curves at full strength, then each one alone at a partial strength, so a fault in one
    // curve cannot hide behind the other.
    for (const Strengths st : {Strengths{1.0f, 1.0f}, Strengths{0.6f, 0.0f}, Strengths{0.0f, 0.35f}}) {
        LumbraParams p = lbtest::panelDefaultRecord();
        p.enableHalation = 0;
        p.workingLinearMode = LB_LIN_NONE;
        p.highCurveStrength = st.high;
        p.filmCurveStrength = st.film;
        lbtest::PassBuffers buf(w, 1);
        // Each channel reads the list shifted by 5 places and wrapped around, so over the row
        // every value reaches every channel while the channels of one pixel differ. Pixel 0 gets
        // entries 0, 5, 10 and 15: NaN, 1e30, 0.015625 and 0.0625.
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                buf.a[4 * x + ch] = values[(x + 5 * ch) % w];
        CpuFrame frame = buf.view(p);
        frame.halationActive = false;
        frame.stockLut = nullptr;
        FilmStockSetup setup = prepareFilmStock(frame);
        expectTheScalarBitsOnEveryPath("high " + std::to_string(st.high) + ", film " + std::to_string(st.film),
                                       [&](LaneSimd path) {
                                           setup.path = path;
                                           runFilmStockRow(frame, setup, 0);
                                       },
                                       {{"stock", &buf.c}});
    }
}

TEST_F(LanePathsTest, ColorPrintGivesTheBitsOfThePerPixelDefinition)
{
    struct Case {
        const char* what;
        void (*set)(LumbraParams&);
        bool negativeGrain;
        // Cases that leave this out get a print LUT; only the case that ends in false runs without
        // one.
        bool printLut = true;
    };
    const Case cases[] = {
        {"the panel defaults", [](LumbraParams&) {}, false},
        {"grain in the negative", [](LumbraParams&) {}, true},
        {"print strength 1.4, contrast off",
         [](LumbraParams& p) {
             p.printStrength = 1.4f;
             p.enableContrast = 0;
         },
         false},
        {"colours off, print strength 0.3",
         [](LumbraParams& p) {
             p.enableColors = 0;
             p.printStrength = 0.3f;
         },
         false},
        {"no print LUT, grain in the negative", [](LumbraParams&) {}, true, false},
        {"saturations and CMYG gains off neutral",
         [](LumbraParams& p) {
             p.filmSaturation = 1.3f;
             p.cmygCyan = 0.7f;
             p.cmygYellow = 1.2f;
             p.cmygGreen = 0.9f;
         },
         true},
        {"technicolor, skin tone, density and split tone (per pixel in the lanes)",
         [](LumbraParams& p) {
             p.enableTechnicolor = 1;
             p.technicolorStrength = 0.6f;
             p.skinTone = 0.2f;
             p.filmDensity = 0.5f;
             p.enableSplitTone = 1;
             p.splitAmount = 0.4f;
         },
         true},
        {"HSV CMYG", [](LumbraParams& p) { p.useHsvCmyg = 1; }, false},
        {"S-curve with contrast and roll-offs (per pixel in the lanes)",
         [](LumbraParams& p) {
             p.contrastAmount = 0.4f;
             p.contrastToe = 0.7f;
             p.contrastShoulder = 0.2f;
         },
         true},
        {"linear curve with contrast",
         [](LumbraParams& p) {
             p.contrastType = 1;
             p.contrastAmount = -0.3f;
             p.contrastToe = 0.3f;
             p.contrastPivot = 0.4f;
         },
         false},
        {"linear curve, contrast 0, a softened shoulder",
         [](LumbraParams& p) {
             p.contrastType = 1;
             p.contrastShoulder = 0.8f;
         },
         false},
    };
    for (const Case& c : cases) {
        LumbraParams p = lbtest::panelDefaultRecord();
        c.set(p);
        const auto lut = c.printLut ? randomLut(17, 3u, 0.0f, 1.0f) : nullptr;
        // Width 29 is seven blocks of 4 and 1 pixel, three of 8 and 5, or one of 16 and 13, so
        // each block size meets a tail of another length.
        for (int w : {1, 5, 8, 29}) {
            const int h = 4;
            lbtest::PassBuffers buf(w, h);
            fillRandom(buf.c, 17u * w);
            fillRandom(buf.src, 19u * w);
            fillRandom(buf.d, 23u * w);
            CpuFrame frame = buf.view(p);
            frame.printLut = lut.get();
            frame.grainRunning = frame.negativeGrain = c.negativeGrain;
            ColorPrintSetup setup = prepareColorPrint(frame);
            // Guards the meaning of the case: if the setup dropped the LUT, all paths would agree
            // on the branch without it and the lookup would go uncompared.
            ASSERT_EQ(setup.print != nullptr, c.printLut);
            expectTheScalarBitsOnEveryPath(std::string(c.what) + ", width " + std::to_string(w),
                                           [&](LaneSimd path) {
                                               setup.path = path;
                                               for (int y = 0; y < h; ++y)
                                                   runColorPrintRow(frame, setup, y);
                                           },
                                           {{"print", &buf.a}, {"pre-contrast", &buf.b}});
        }
    }
}

// Both detail blurs, the groups of two-pixel vectors on AVX2 against the one-pixel loop: windows
// that reach past both ends of a row or column, rows with no room for a whole group, strips of a
// tail width, and windows of several sizes.
TEST_F(LanePathsTest, DetailBlursGiveTheSameBitsOnEveryPath)
{
    struct Case {
        float mtf, sharpen, pixelAspect, renderScale;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 2.0f, 1.0f, 4.0f},  // no MTF: the narrow window is one tap
        {2.0f, 1.0f, 2.0f, 8.0f},  // wide windows, horizontal ones half the vertical
    };
    for (const Case& c : cases) {
        LumbraParams p = lbtest::panelDefaultRecord();
        p.stockMtf = c.mtf;
        p.stockSharpen = c.sharpen;
        p.pixelAspect = c.pixelAspect;
        p.renderScale = c.renderScale;
        // Only the first pair is spelled out. The list's element type is deduced from it, and the
        // other braces convert to that type.
        for (auto [w, h] : {std::pair{1, 5}, {7, 3}, {13, 9}, {37, 4}, {75, 11}}) {
            lbtest::PassBuffers buf(w, h);
            fillRandom(buf.a, 17u * w + h);
            CpuFrame frame = buf.view(p);
            // Both setups are made before a path is forced, and the lambda changes only the global
            // seam. The comparison therefore relies on the row and strip functions picking their
            // path when they run.
            const DetailBlurHSetup hs = prepareDetailBlurH(frame);
            const DetailBlurVSetup vs = prepareDetailBlurV(frame);
            // With an empty wide window there would be no neighbours to sum, and the paths would
            // agree without the vector loops being tested.
            ASSERT_GT(hs.kernel.wideHalfWindow, 0);
            expectTheScalarBitsOnEveryPath("detail " + std::to_string(c.renderScale) + ", " + std::to_string(w) + "x" +
                                               std::to_string(h),
                                           [&](LaneSimd path) {
                                               g_LaneSimdForced = static_cast<int>(path);
                                               // buf.c is among the outputs, so it was overwritten
                                               // with -7 before each vector run; copying buf.a back
                                               // starts every path from the same random image.
                                               buf.c = buf.a;
                                               // All rows must be finished before the first strip,
                                               // because a vertical window reaches into rows above
                                               // and below the pixel it computes.
                                               for (int y = 0; y < h; ++y)
                                                   runDetailBlurHRow(frame, hs, y);
                                               for (int strip = 0; strip < vs.stripCount; ++strip)
                                                   runDetailBlurVStrip(frame, vs, strip);
                                           },
                                           {{"narrow", &buf.b}, {"wide", &buf.d}, {"detail", &buf.c}});
        }
    }
}

// The vertical halation blur of the Gaussian kernel, four pixels a vector against eight: whole
// strips of 32 columns and a tail strip, windows past the top and bottom.
TEST_F(LanePathsTest, GaussianHalationBlurGivesTheSameBitsOnEveryPath)
{
    LumbraParams p = lbtest::panelDefaultRecord();
    p.enableHalation = 1;
    // Width 32 is exactly one strip, 75 is two strips and 11 columns, and 100 is three strips and
    // 4 columns.
    for (auto [w, h] : {std::pair{32, 3}, {75, 9}, {100, 40}}) {
        lbtest::PassBuffers buf(w, h);
        fillRandom(buf.c, 23u * w + h);
        CpuFrame frame = buf.view(p);
        frame.halationActive = true;
        const HalationBlurVSetup s = prepareHalationBlurV(frame);
        // The blur type comes from the panel defaults, so this stops the test if those defaults
        // ever select another kernel.
        ASSERT_TRUE(s.kernel.gaussian);
        ASSERT_GT(s.kernel.halfWindow, 0);
        expectTheScalarBitsOnEveryPath("halation " + std::to_string(w) + "x" + std::to_string(h),
                                       [&](LaneSimd path) {
                                           g_LaneSimdForced = static_cast<int>(path);
                                           for (int strip = 0; strip < s.stripCount; ++strip)
                                               runHalationBlurVStrip(frame, s, strip);
                                       },
                                       {{"halation", &buf.b}});
    }
}

// The exponential halation blur, both halves: a pixel's four Gaussians in a vector of four floats
// against two and four pixels a vector, the mask held once a pixel and four times, across widths
// where groups of whole strips sit between single pixels and the windows clamped at the ends.
TEST_F(LanePathsTest, ExponentialHalationBlurGivesTheSameBitsOnEveryPath)
{
    LumbraParams p = lbtest::panelDefaultRecord();
    p.enableHalation = 1;
    p.halationBlurType = 1;
    p.halationBlurAmt = 10.0f;
    for (int channels : {1, 4}) {
        for (auto [w, h] : {std::pair{9, 3}, {75, 9}, {301, 6}}) {
            lbtest::PassBuffers buf(w, h);
            // The masks PreHalation writes: never NaN or negative, up to +inf. (A sum of NaNs of
            // either sign takes the sign of one operand, which the instruction order picks.)
            std::vector<float> mask(buf.b.size());
            fillRandom(mask, 29u * w + h + channels);
            // NaN fails the comparison and becomes 0, as do negatives and -0.0, while +inf and the
            // small positive values stay.
            for (float& m : mask)
                m = m > 0.0f ? m : 0.0f;
            CpuFrame frame = buf.view(p);
            frame.halationActive = true;
            frame.maskChannels = channels;
            const HalationBlurHSetup hs = prepareHalationBlurH(frame);
            const HalationBlurVSetup vs = prepareHalationBlurV(frame);
            ASSERT_FALSE(hs.kernel.gaussian);
            ASSERT_GT(hs.kernel.halfWindow, 0);
            // The windows take halfWindow pixels off each end of a row, and the remaining middle
            // must hold three strips of 32. At width 301 that allows a halfWindow of up to 102,
            // since 301 - 204 = 97, while 103 would leave 95.
            if (w == 301) {
                ASSERT_GE(w - 2 * hs.kernel.halfWindow, 3 * 32) << "no whole group of the widest vectors";
            }
            expectTheScalarBitsOnEveryPath("exponential halation, " + std::to_string(channels) + " channels, " +
                                               std::to_string(w) + "x" + std::to_string(h),
                                           [&](LaneSimd path) {
                                               g_LaneSimdForced = static_cast<int>(path);
                                               // The horizontal pass reads the mask from buf.b and
                                               // the vertical pass writes the glow over it, so each
                                               // run needs the mask put back. Both vectors have the
                                               // same size, so the copy reuses the storage that the
                                               // frame views.
                                               buf.b = mask;
                                               // The horizontal pass has to fill buf.c for all rows
                                               // before the vertical strips read across them.
                                               for (int y = 0; y < h; ++y)
                                                   runHalationBlurHRow(frame, hs, y);
                                               for (int strip = 0; strip < vs.stripCount; ++strip)
                                                   runHalationBlurVStrip(frame, vs, strip);
                                           },
                                           {{"horizontal", &buf.c}, {"glow", &buf.b}});
        }
    }
}

// The whole default look through the driver, every path forced in turn and on several thread
// counts: one frame's bits.
TEST_F(LanePathsTest, TheDefaultLookIsTheSameFrameOnEveryPathAndThreadCount)
{
    const int w = 75, h = 41;
    std::vector<float> src(std::size_t(4) * w * h);
    fillRandom(src, 5u);
    const LumbraParams p = lbtest::panelDefaultRecord();
    const auto stock = randomLut(9, 1u, 0.0f, 1.0f);
    const auto print = randomLut(7, 2u, 0.0f, 1.0f);
    // The reference frame is the scalar path on one thread, where neither vector code nor the
    // division of work among threads can affect it.
    g_LaneSimdForced = static_cast<int>(LaneSimd::Scalar);
    g_ExecTestHooks.hardwareConcurrency = 1;
    std::vector<float> want(src.size());
    ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, stock, print, src.data(), want.data(), nullptr, nullptr));
    for (LaneSimd path : vectorPaths()) {
        for (int threads : {1, 4, 16}) {
            // Path and thread count are set before each call because the driver takes no argument
            // for them; TearDown clears both afterwards.
            g_LaneSimdForced = static_cast<int>(path);
            g_ExecTestHooks.hardwareConcurrency = threads;
            std::vector<float> got(src.size(), -7.0f);
            ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, stock, print, src.data(), got.data(), nullptr, nullptr));
            std::size_t at = 0;
            // The reported float index leads back to the pixel: there are four floats a pixel and
            // 75 pixels a row, so float 706 is channel 2 of pixel 176, which is row 2, column 26.
            EXPECT_TRUE(sameBits(want, got, at)) << pathName(path) << ", " << threads << " threads: float " << at
                                                 << " is " << got[at] << " not " << want[at];
        }
    }
}

}  // namespace
