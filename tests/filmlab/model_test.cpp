// The film model's numeric units: reference negative, unmixing, curve fits, colour science,
// the data readers and the .cube writer (checked with the LUT library's reader).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "cgats.h"
#include "colour.h"
#include "csv_table.h"
#include "cube_writer.h"
#include "curve_fit.h"
#include "densitometry.h"
#include "film_data.h"
#include "lut/CubeLutLoader.h"
#include "negative.h"
#include "pipeline/kernel/input_transform.h"
#include "print.h"
#include "reference_negative.h"

using namespace lumbra::lut;

using namespace filmlab;

namespace {

// The process id keeps test processes that run side by side from sharing a file. Nothing is
// created here: the caller writes and removes the path, and a name with slashes gives folders that
// need not exist.
std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("filmlab_test_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Samples a bell curve at each band's wavelength. The width is the standard deviation in nm: with
// width 40 and height 1 the value 40 nm from the centre is exp(-0.5), about 0.61.
Spectrum gaussian(double centre, double width, double height)
{
    Spectrum s;
    for (int i = 0; i < kBands; ++i)
        s[i] = height * std::exp(-0.5 * std::pow((bandNm(i) - centre) / width, 2.0));
    return s;
}

}  // namespace

TEST(ReferenceNegative, GreySitsAtItsDensityAndTheInverseRoundTripsAcrossTheWholeRange)
{
    // The soft floor moves grey by about 1e-8 only.
    EXPECT_NEAR(ReferenceNegative::density(0.18), 1.0, 1e-7);
    // Ten stops over to the slightly negative values LogC3 code 0 decodes to.
    for (double x : {-0.0173, -0.005, -1e-4, 0.0, 1e-4, 0.002, 0.0039, 0.05, 0.18, 1.0, 10.0, 55.0}) {
        double back = ReferenceNegative::linearForDensity(ReferenceNegative::density(x));
        // The absolute part of the tolerance serves the values at and near zero, the relative part
        // the highlights: at 55 the round trip may miss by about 5.6e-8.
        EXPECT_NEAR(back, x, 1e-9 + 1e-9 * std::fabs(x)) << "x = " << x;
    }
    // A decade of exposure well above the black offset is close to gamma 0.6.
    double d = ReferenceNegative::density(1.8) - ReferenceNegative::density(0.18);
    // 1.8 is ten times 0.18, so log exposure grows by exactly 1 and the density difference is the
    // mean slope itself.
    EXPECT_NEAR(d, 0.6, 0.02);
}

TEST(ReferenceNegative, DensityRisesStrictlyAndStaysFiniteThroughZeroAndBelow)
{
    // Starting far below the sweep makes its first step compare -0.05 with -1.0, so a curve that
    // had already gone flat below zero would fail there.
    double prev = ReferenceNegative::density(-1.0);
    ASSERT_TRUE(std::isfinite(prev));
    EXPECT_GT(prev, ReferenceNegative::baseDensity() - 1e-9);
    for (double x = -0.05; x <= 0.05; x += 1e-4) {
        double d = ReferenceNegative::density(x);
        // The comparison is strict because two exposures sharing one density could not be told
        // apart by the inverse. A clamp at zero would fail here.
        EXPECT_GT(d, prev) << "x = " << x;
        prev = d;
    }
    // Under its base there is no exposure: the inverse still answers with a finite value.
    EXPECT_TRUE(std::isfinite(ReferenceNegative::linearForDensity(ReferenceNegative::baseDensity() - 1.0)));
}

TEST(Colour, LogC3AgreesWithThePipelinesOwnCurve)
{
    // The LUTs are baked in double against this curve and applied by the pipeline's float one.
    for (double x : {-0.01, 0.0, 0.005, 0.010591, 0.02, 0.18, 1.0, 8.0, 50.0}) {
        // The cast rounds the argument to single precision before the pipeline's curve sees it, so
        // the tolerance covers that rounding as well as the float arithmetic. 0.010591 is the
        // linear cut between the curve's two segments.
        EXPECT_NEAR(logc3Encode(x), linear_to_logc3(static_cast<float>(x)), 2e-6) << x;
    }
    for (double c : {0.0, 0.05, 0.1496582, 0.2, 0.391, 0.7, 1.0}) {
        double lin = logc3Decode(c);
        // Decoding is exponential, so a tiny error in the code grows with the result. At code 1.0
        // the linear value is about 55 and the allowance about 1.1e-4; near black it is 2e-6.
        EXPECT_NEAR(lin, logc3_to_linear(static_cast<float>(c)), 2e-6 + 2e-6 * std::fabs(lin)) << c;
        // The curve's two segments meet to within 2e-7 at the cut.
        EXPECT_NEAR(logc3Encode(lin), c, 3e-7);
    }
}

TEST(Colour, LabOfKnownColoursAndBradfordMapsWhiteToWhite)
{
    Vec3 d65 = d65WhiteXyz();
    // X and Z are scaled by the white like Y, so all three ratios are 0.18 and a* and b* vanish.
    // L* is then 116 * cbrt(0.18) - 16 = 49.496.
    Vec3 lab = xyzToLab({0.18 * d65[0], 0.18, 0.18 * d65[2]}, d65);
    EXPECT_NEAR(lab[0], 49.496, 1e-3);  // L* of 18 % grey
    EXPECT_NEAR(labChroma(lab), 0.0, 1e-9);
    // A positive a* with a negative b* makes the round trip notice a lost sign or swapped opponent
    // axes.
    Vec3 back = labToXyz({62.0, 30.0, -20.0}, d65);
    Vec3 again = xyzToLab(back, d65);
    EXPECT_NEAR(again[0], 62.0, 1e-9);
    EXPECT_NEAR(again[1], 30.0, 1e-9);
    EXPECT_NEAR(again[2], -20.0, 1e-9);
    Vec3 d55 = xyzFromChromaticity(0.3324, 0.3474);
    // The source white comes first and the target second. Both have Y = 1, so the adapted white
    // must match in all three components, not just in chromaticity.
    Vec3 w = mul(bradford(d55, d65), d55);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(w[i], d65[i], 1e-9);
    // Rec.709 white is D65 with Y = 1.
    Vec3 white = mul(rec709ToXyz(), Vec3{1.0, 1.0, 1.0});
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(white[i], d65[i], 1e-9);
}

TEST(Colour, DaylightFromTheBasisMatchesTheTabulatedIlluminantsAndTheObserverFindsD65)
{
    const std::string dir = LUMBRA_TEST_CIE_DIR;
    // Only absent data skips the test. Data that is there but does not load fails at the assertion
    // below.
    if (!std::filesystem::exists(dir + "/cmf/CIE1931-2deg-XYZ.cmf"))
        GTEST_SKIP() << "no CIE data in " << dir;
    std::string error;
    std::optional<CieData> loaded = loadCieData(dir, error);
    ASSERT_TRUE(loaded) << error;
    const CieData& cie = *loaded;
    // The nominal 6500 K and 5500 K of these illuminants become about 6504 K and 5503 K with the
    // present radiation constant: 6500 * 1.4388 / 1.438 = 6503.6.
    for (auto [cct, table] : {std::pair{6504.0, &cie.d65}, std::pair{5503.0, &cie.d55}}) {
        Spectrum d = filmlab::daylight(cie, cct);
        const int at560 = (560 - 360) / 5;
        // Only the shapes are compared, so the computed spectrum is scaled to meet the table at
        // 560 nm. The bands start at 360 nm and lie 5 nm apart, which puts 560 nm at index 40.
        double k = (*table)[at560] / d[at560];
        for (int i = 4; i < kBands; ++i)  // 380 nm up, where the tables are defined
            EXPECT_NEAR(d[i] * k, (*table)[i], 0.01 * (*table)[i] + 0.005) << cct << " K at " << bandNm(i) << " nm";
    }
    Vec3 c = chromaticity(spectrumToXyz(cie, cie.d65, cie.d65));
    EXPECT_NEAR(c[0], 0.3127, 3e-4);
    EXPECT_NEAR(c[1], 0.3290, 3e-4);
    // Illuminant A stands for a black body near 2856 K, so the 15 K allowed are about half a
    // percent.
    EXPECT_NEAR(correlatedColourTemperature(spectrumToXyz(cie, cie.a, cie.a)), 2856.0, 15.0);
}

TEST(Densitometry, UnmixingRecoversTheDyeAmountsOfOverlappingDyes)
{
    Triple dyes = {gaussian(650, 45, 1.0), gaussian(545, 40, 1.0), gaussian(445, 35, 1.0)};
    // The responses are narrower than the dyes and peak slightly beside them, so each reads
    // something of all three dyes and no density can pass for an amount.
    Triple responses = {gaussian(640, 20, 1.0), gaussian(540, 20, 1.0), gaussian(450, 20, 1.0)};
    Spectrum base = gaussian(420, 60, 0.3);
    // The cases run from the bare base to heavy dye. The last has a negative amount, which a
    // solver that clamps at zero would not recover.
    const Vec3 cases[] = {{0.0, 0.0, 0.0}, {0.3, 1.2, 2.0}, {2.5, 0.1, 0.8}, {-0.05, 0.02, 3.5}};
    for (const Vec3& amounts : cases) {
        // The target is made by the forward model from known amounts, so the expected answer is
        // exact and the tolerance only covers the solver.
        Vec3 target = densitiesThrough(responses, spectralDensity(dyes, base, amounts));
        std::string error;
        std::optional<Vec3> got = unmixDyeAmounts(dyes, base, responses, target, {0.5, 0.5, 0.5}, error);
        ASSERT_TRUE(got) << error;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((*got)[k], amounts[k], 1e-9) << k;
    }
}

TEST(CurveFit, FitOfNoisyStepsIsMonotonicSmoothAndFollowsTheCurve)
{
    // A logistic curve from 0.2 to 2.2, steepest at x = 0, where its slope is 2 * 3 / 4 = 1.5.
    auto truth = [](double x) { return 0.2 + 2.0 / (1.0 + std::exp(-3.0 * x)); };
    Samples pts;
    for (int i = 0; i <= 80; ++i) {
        double x = -2.0 + 0.05 * i;
        pts.x.push_back(x);
        // Deterministic digitiser jitter of +-0.01, including a duplicated x with a step.
        pts.y.push_back(truth(x) + 0.01 * std::sin(37.0 * i));
    }
    // The loop has already placed a point at x = 0 when i is 40. This one is appended after x = 2,
    // so the fit also has to cope with abscissae that are out of order.
    pts.x.push_back(0.0);
    pts.y.push_back(truth(0.0) + 0.01);
    std::string error;
    std::optional<MonotoneCurve> fitted = fitMonotoneCurve(pts, 0.15, 0.2, error);
    ASSERT_TRUE(fitted) << error;
    const MonotoneCurve& c = *fitted;
    // The sweep begins at this same x, so its first comparison is between equal values. The small
    // slack there forgives rounding, not a real fall.
    double prev = c(-5.0);
    for (double x = -5.0; x <= 5.0; x += 0.01) {
        EXPECT_GE(c(x), prev - 1e-12) << x;
        EXPECT_GE(c.slope(x), 0.0);
        prev = c(x);
        // The data end at -2 and 2 and the fit levels off beyond them, so closeness to the true
        // curve is asked only a little inside. The 0.015 is half as much again as the jitter.
        if (std::fabs(x) <= 1.8) {
            EXPECT_NEAR(c(x), truth(x), 0.015) << x;
        }
    }
    EXPECT_LT(c.slope(5.0), 1e-6);  // flat beyond the data
    // This error is measured against the jittered points, not the true curve, and takes in the
    // ends too, hence the wider bound.
    EXPECT_LT(fitError(c, pts).maxAbs, 0.03);
}

TEST(CurveFit, SampledFunctionsInterpolateAndHoldTheirEnds)
{
    std::string error;
    // The pairs are unevenly spaced but lie on multiples of the 0.5 step, so resampling loses
    // nothing. At 0.75 the grid values 15 and 20 average to 17.5, and at 2.0 the result is halfway
    // from 20 to 40.
    std::optional<SampledFunction> sampled = sampleFunction({0.0, 1.0, 3.0}, {10.0, 20.0, 40.0}, 0.5, error);
    ASSERT_TRUE(sampled) << error;
    const SampledFunction& f = *sampled;
    EXPECT_DOUBLE_EQ(f(0.0), 10.0);
    EXPECT_DOUBLE_EQ(f(0.75), 17.5);
    EXPECT_DOUBLE_EQ(f(2.0), 30.0);
    EXPECT_DOUBLE_EQ(f(-7.0), 10.0);
    EXPECT_DOUBLE_EQ(f(99.0), 40.0);
    // NaN fails every ordered comparison and could slip past a range check into an index. The
    // function has to answer with its first value instead.
    EXPECT_DOUBLE_EQ(f(std::nan("")), 10.0);
    SampledFunction identity = identityFunction();
    for (double x : {-10.0, -2.5, 0.0, 7.0, 10.0})
        EXPECT_DOUBLE_EQ(identity(x), x);
}

TEST(DisplayCurve, EveryIntentKeepsBlackAndWhiteAndPlacesGreyMonotonically)
{
    // The last keeps the printed grey where it is and steepens about it.
    const ViewingIntent intents[] = {
        {0.18, 0.70, true}, {0.0, 1.0, false}, {0.13, 1.15, true}, {0.05, 1.3, false}, {0.0, 1.25, true}};
    for (const ViewingIntent& in : intents) {
        std::string error;
        std::optional<DisplayCurve> curve = makeDisplayCurve(in, 0.10, error);
        ASSERT_TRUE(curve) << error;
        const DisplayCurve& t = *curve;
        EXPECT_DOUBLE_EQ(t(0.0), 0.0);
        EXPECT_NEAR(t(1.0), 1.0, 1e-12);
        // A greyLuminance of zero means that the printed grey stays put. The first intent moves
        // 0.10 to 0.18, while the second leaves it at 0.10.
        EXPECT_NEAR(t(0.10), in.greyLuminance > 0 ? in.greyLuminance : 0.10, 1e-12);
        // Black maps to exactly 0, so the first step also proves that the darkest tone above black
        // is lifted off it. The strict rise keeps any two sampled print tones apart.
        double prev = 0.0;
        for (double y = 0.001; y <= 1.0; y += 0.001) {
            EXPECT_GT(t(y), prev);
            prev = t(y);
        }
    }
}

TEST(Interimage, GreyPassesUnchangedColourDifferencesGrowAndInhibitionIsBounded)
{
    // In order: the low and high strength, the levels where the rise starts and ends, those where
    // the fade starts and ends, how strongly each layer receives inhibition, and the limit L of
    // the loss.
    Interimage ii{0.2, 0.5, -0.3, 0.8, 1.2, 2.2, {1.0, 1.0, 0.7}, 0.3};
    // Strength: the low value under its level, the high one between rise and fade, low again after.
    EXPECT_DOUBLE_EQ(ii.strengthAt(-1.0), 0.2);
    EXPECT_DOUBLE_EQ(ii.strengthAt(1.0), 0.5);
    EXPECT_DOUBLE_EQ(ii.strengthAt(3.0), 0.2);
    // One level below the rise, the middle of the rise (-0.3 to 0.8), the plateau and the middle
    // of the fade (1.2 to 2.2), so the checks also run at strengths between the two set values.
    for (double level : {-1.0, 0.25, 1.0, 1.7}) {
        const double s = ii.strengthAt(level);
        // Layers developed alike form the dye of their development.
        for (double d : {-0.05, 0.4, 2.5}) {
            // Inhibition acts on the differences between layers. Equal layers have none, so even a
            // negative or very high development has to come back unchanged.
            Vec3 a = ii.amounts({d, d, d}, level);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(a[k], d, 1e-15) << level;
        }
        // A small lead of one layer: its own dye grows by 1 + 2 s w, its neighbours lose s w each.
        const Vec3 base = {0.8, 0.7, 0.9};
        // The analytic derivatives are checked at unequal layers, where the limiting of the loss
        // bends the result. Entry [k][j] is the change of dye k per unit of development j.
        Mat3 jac{};
        Vec3 a0 = ii.amounts(base, level, &jac);
        for (int j = 0; j < 3; ++j) {
            Vec3 moved = base;
            // One layer at a time is moved by a step small enough that curvature hardly shows, yet
            // large enough that rounding in the difference stays far below the 1e-5 allowed.
            moved[j] += 1e-6;
            Vec3 a1 = ii.amounts(moved, level);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((a1[k] - a0[k]) / 1e-6, jac[k][j], 1e-5) << "row " << k << " column " << j;
        }
        // At equal layers the derivatives have a closed form. With s = 0.5, a layer that receives
        // 1.0 has 2.0 on the diagonal and -0.5 beside it, one that receives 0.7 has 1.7 and -0.35.
        // Each row sums to 1, which is why greys pass unchanged.
        const Vec3 even = {0.8, 0.8, 0.8};
        Mat3 j0{};
        ii.amounts(even, level, &j0);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(j0[k][j], k == j ? 1.0 + 2.0 * s * ii.received[k] : -s * ii.received[k], 1e-12);
        // However far a layer trails, it loses at most L of its dye.
        Vec3 far = ii.amounts({0.0, 3.0, 3.0}, level);
        EXPECT_LT(far[0], 0.0);
        EXPECT_GE(far[0], -ii.limit);
    }
}

TEST(CsvTable, EachCurveKeepsItsOwnSamplePointsAndBadNumbersNameTheLine)
{
    std::string path = tempPath("table.csv");
    {
        // The inner block closes the stream, so the text is on disk before the reader opens the
        // file.
        std::ofstream f(path);
        // Empty cells give no sample: red skips the first 410 row and green skips 400. The
        // repeated 410 stays twice in green. The CRLF endings would leave a stray carriage return
        // in the last cell if the reader kept them.
        f << "wavelength_nm,red,green\r\n400,0.5,\r\n410,,0.7\r\n410,0.6,0.8\r\n";
    }
    std::string error;
    std::optional<CsvTable> t = readCsvTable(path, error);
    ASSERT_TRUE(t) << error;
    const Samples* red = t->column("red", error);
    const Samples* green = t->column("green", error);
    ASSERT_TRUE(red && green) << error;
    EXPECT_EQ(red->x, (std::vector<double>{400.0, 410.0}));
    EXPECT_EQ(red->y, (std::vector<double>{0.5, 0.6}));
    EXPECT_EQ(green->x, (std::vector<double>{410.0, 410.0}));
    EXPECT_EQ(t->column("blue", error), nullptr);
    EXPECT_EQ(error, path + ": no column 'blue'");
    {
        std::ofstream f(path);
        f << "x,y\n1,2\n3,abc\n";
    }
    EXPECT_FALSE(readCsvTable(path, error)) << "a malformed number was accepted";
    EXPECT_EQ(error, path + ":3: not a number: 'abc'");
    std::remove(path.c_str());
    EXPECT_FALSE(readCsvTable(path, error));
    EXPECT_EQ(error, "cannot open " + path);
}

TEST(CubeWriter, WrittenFilesReadBackThroughTheLutReader)
{
    std::string path = tempPath("three.cube");
    const int n = 3;
    std::vector<float> rgb;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest, the order of a .cube file. Each channel follows one axis with
                // its own step, so swapped axes would show, and values from -0.25 to 3.0 reveal
                // any clamping to the unit range.
                rgb.push_back(0.5f * r - 0.25f);
                rgb.push_back(0.123456f * g);
                rgb.push_back(1.5f * b);
            }
    std::string error;
    ASSERT_TRUE(writeCubeFile(path, "test \u00B7 table", n, rgb, error)) << error;
    auto lut = loadCubeLut3D(path, error);
    ASSERT_TRUE(lut) << error;
    ASSERT_EQ(lut->size, n);
    // The reader stores four floats for each entry and the writer takes three, hence the two
    // strides. The tolerance is half a unit in the sixth decimal.
    for (int i = 0; i < n * n * n; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lut->data[4 * i + c], rgb[3 * i + c], 5e-7f) << i;
    std::remove(path.c_str());
}

TEST(CubeWriter, RefusesBadTablesAndLeavesNothingBehind)
{
    std::string path = tempPath("bad.cube");
    std::vector<float> rgb(3 * 8, 0.5f);
    // Index 5 is the blue of the second entry. The count of 24 floats is right for size 2, so only
    // the NaN can cause the refusal.
    rgb[5] = std::nanf("");
    std::string error;
    EXPECT_FALSE(writeCubeFile(path, "t", 2, rgb, error));
    EXPECT_EQ(error, "non-finite entry for " + path);
    EXPECT_FALSE(writeCubeFile(path, "t", 2, std::vector<float>(3 * 7, 0.0f), error));
    EXPECT_EQ(error, "wrong entry count for " + path);
    const std::string nowhere = tempPath("no/such/folder/x.cube");
    EXPECT_FALSE(writeCubeFile(nowhere, "t", 2, std::vector<float>(24, 0.0f), error));
    // Only the start of the message is compared, since the part in brackets is the system's own
    // wording.
    EXPECT_EQ(error.rfind("cannot create " + nowhere + " (", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A folder where the file should go: the written temporary cannot take its place, the reason is
    // the rename's, and the temporary is gone.
    const std::string folder = tempPath("folder.cube");
    // The entry inside keeps the folder from being removed as an empty one, so nothing can clear
    // the way for the file.
    std::filesystem::create_directories(folder + "/inside");
    EXPECT_FALSE(writeCubeFile(folder, "t", 2, std::vector<float>(24, 0.0f), error));
    // POSIX reports EISDIR when a plain file is renamed onto a directory.
    EXPECT_EQ(error, "cannot rename onto " + folder + " (" + std::strerror(EISDIR) + ")");
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
    std::filesystem::remove_all(folder);
}

TEST(ModelMaths, WhatCannotBeComputedComesBackEmptyWithItsReason)
{
    const Spectrum dye = gaussian(545, 40, 1.0);
    const Triple responses = {gaussian(640, 20, 1.0), gaussian(540, 20, 1.0), gaussian(450, 20, 1.0)};
    Samples three;
    three.x = {0.0, 1.0, 2.0};
    three.y = {0.1, 0.5, 1.0};
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so the shared inputs are
        // passed as parameters. Each lambda negates its result and so returns true when the
        // computation was refused.
        bool (*refused)(std::string& error, const Spectrum& dye, const Triple& responses, const Samples& three);
        const char* reason;
    };
    const Case cases[] = {
        {"a singular matrix",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             // The second row is twice the first, so the determinant is zero.
             return !inverse({{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.0, 1.0, 1.0}}}, e);
         },
         "singular 3x3 matrix"},
        {"two dyes that are the same dye",
         [](std::string& e, const Spectrum& d, const Triple& r, const Samples&) {
             // The same spectrum twice gives two equal columns in the system to be solved. The
             // refusal has to come through with the matrix's own reason.
             return !unmixDyeAmounts({d, d, gaussian(445, 35, 1.0)}, Spectrum{}, r, {1.0, 1.0, 1.0}, {0.5, 0.5, 0.5},
                                     e);
         },
         "singular 3x3 matrix"},
        {"a curve of three points",
         [](std::string& e, const Spectrum&, const Triple&, const Samples& s) {
             return !fitMonotoneCurve(s, 0.15, 0.2, e);
         },
         "a characteristic curve needs at least four points"},
        {"a spectral curve of one point",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             return !resampleSamples(Samples{{500.0}, {1.0}}, Outside::Edge, 0.0, e);
         },
         "a spectral curve needs at least two points"},
        {"pairs of unequal lengths",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             return !sampleFunction({0.0, 1.0, 2.0}, {1.0, 2.0}, 0.1, e);
         },
         "sampleFunction needs matching pairs"},
        {"abscissae that do not rise",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             return !sampleFunction({0.0, 0.0}, {1.0, 2.0}, 0.1, e);
         },
         "sampleFunction needs increasing abscissae"},
        {"a step of zero",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             return !sampleFunction({0.0, 1.0}, {1.0, 2.0}, 0.0, e);
         },
         "sampleFunction needs a positive step"},
        // A print grey brighter than its white cannot be placed without folding the curve.
        {"a grey above white",
         [](std::string& e, const Spectrum&, const Triple&, const Samples&) {
             return !makeDisplayCurve({0.18, 1.0, false}, 1.2, e);
         },
         "viewing intent out of reach of the display curve"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(c.refused(error, dye, responses, three)) << c.what << " was computed";
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

namespace {

// A folder of small data files for one test, removed afterwards.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder takes the running test's name, and tempPath adds the process id. It is only
        // cleared here; put creates it with the first file.
        dir = tempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void put(const std::string& rel, const std::string& text)
    {
        std::filesystem::path p = std::filesystem::path(dir) / rel;
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps the line endings as given, which the CRLF cases rely on. The temporary
        // stream closes at the end of the statement, so the file is complete when put returns.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string dir;
};

// The one print sheet given as dye amounts, as small as it can be and complete.
const char* const kFujiSensitivity = "fujifilm_3510/flx_film_lab/log_sensitivity.csv";
const char* const kFujiModel = "fujifilm_3510/flx_film_lab/characteristic_curve_model.csv";
// Two wavelengths are the fewest a spectral curve may have, and the curve model has one row for
// each channel. Cases replace single files of this set by path.
const std::pair<const char*, const char*> kFujiSheet[] = {
    {kFujiSensitivity, "wavelength_nm,red_log10_sensitivity,green_log10_sensitivity,blue_log10_sensitivity\n"
                       "400,0,0,1\n700,1,0,0\n"},
    {"fujifilm_3510/flx_film_lab/dye_density.csv",
     "wavelength_nm,cyan_channel_density,magenta_channel_density,yellow_channel_density,base_density,"
     "midscale_neutral_spectral_density\n400,0.1,0.2,1,0.05,1\n700,1,0.2,0.1,0.05,1\n"},
    {kFujiModel, "channel,sublayer,center,amplitude,sigma\nred,0,0,1,0.2\ngreen,0,0,1,0.2\nblue,0,0,1,0.2\n"},
};

}  // namespace

TEST_F(DataFolder, EveryReaderNamesTheFileAndTheLineOfWhatItRefuses)
{
    // The three readers return different types. These wrappers give them one shape: folder in,
    // reason out, true if something was read.
    auto readCsv = [](const std::string& d, std::string& e) { return readCsvTable(d + "/t.csv", e).has_value(); };
    auto readCgats = [](const std::string& d, std::string& e) { return readCgatsSpectra(d + "/s.sp", e).has_value(); };
    auto readFuji = [](const std::string& d, std::string& e) {
        return loadPrintStock(d, "fujifilm_3510", e).has_value();
    };
    const std::string range = "SPECTRAL_START_NM 380\nSPECTRAL_END_NM 400\nSPECTRAL_BANDS 3\nBEGIN_DATA\n";
    const std::string rows = "channel,sublayer,center,amplitude,sigma\n";
    struct Case {
        const char* what;
        std::string file;                 // relative to the folder, written over the complete sheet
        std::optional<std::string> text;  // empty: the file is taken away
        std::function<bool(const std::string&, std::string&)> read;
        std::string expected;  // "<path>" stands for the file's full path
    };
    // The case of the sheet as it is has to load. It shows that the refusals around it come from
    // the one changed file and not from the set itself.
    const Case cases[] = {
        {"a missing table", "t.csv", std::nullopt, readCsv, "cannot open <path>"},
        {"a table of one column", "t.csv", "x\n1\n", readCsv, "<path>: fewer than two columns"},
        {"a missing spectrum", "s.sp", std::nullopt, readCgats, "cannot open <path>"},
        {"a data set with the wrong band count", "s.sp", range + "1 2 3\n4 5\nEND_DATA\n", readCgats,
         "<path>:6: a data set has 2 values, expected 3"},
        {"a word among the values", "s.sp", range + "1 2 x\nEND_DATA\n", readCgats, "<path>:5: not a number: 'x'"},
        {"a spectrum without its range", "s.sp", "BEGIN_DATA\n1 2 3\nEND_DATA\n", readCgats,
         "<path>: spectral range missing before BEGIN_DATA"},
        {"the sheet as it is", kFujiModel, rows + "red,0,0,1,0.2\r\ngreen,0,0,1,0.2\r\nblue,0,0,1,0.2\r\n", readFuji,
         ""},
        {"a missing curve model", kFujiModel, std::nullopt, readFuji, "cannot open <path>"},
        {"a malformed row", kFujiModel, rows + "red,0,0.1,1.0,0.2\nviolet,0,0.1,1.0,0.2\n", readFuji,
         "<path>:3: malformed row"},
        {"a malformed number", kFujiModel, rows + "red,0,0.1,1.0x,0.2\n", readFuji, "<path>:2: not a number: '1.0x'"},
        {"a missing channel", kFujiModel, rows + "red,0,0.1,1.0,0.2\ngreen,0,0.1,1.0,0.2\n", readFuji,
         "<path>: a channel has no rows"},
        {"a missing column", kFujiSensitivity,
         "wavelength_nm,red_log10_sensitivity,green_log10_sensitivity\n400,0,0\n700,1,0\n", readFuji,
         "<path>: no column 'blue_log10_sensitivity'"},
        {"a column of one point", kFujiSensitivity,
         "wavelength_nm,red_log10_sensitivity,green_log10_sensitivity,blue_log10_sensitivity\n400,0,0,1\n", readFuji,
         "<path>: column 'red_log10_sensitivity': a spectral curve needs at least two points"},
    };
    // The folder is rebuilt for each case, so damage done by one cannot leak into the next.
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        for (const auto& [rel, text] : kFujiSheet)
            put(rel, text);
        // Taking away a file that was never written is no error: remove then just returns false,
        // which the missing table and the missing spectrum use.
        if (c.text)
            put(c.file, *c.text);
        else
            std::filesystem::remove(std::filesystem::path(dir) / c.file);
        std::string error;
        const bool read = c.read(dir, error);
        std::string expected = c.expected;
        if (size_t at = expected.find("<path>"); at != std::string::npos)
            expected.replace(at, 6, (std::filesystem::path(dir) / c.file).string());
        // An empty expectation means success, and the next check then also requires that a
        // successful read leaves the error empty.
        EXPECT_EQ(read, expected.empty()) << c.what;
        EXPECT_EQ(error, expected) << c.what;
    }
}
