// The fifteen LUTs the bundle ships: each reads, is finite and rises along the neutral axis;
// and through the plug-in's chain (film matrix, pre curve, stock LUT, post curve, default
// contrast, print) greys stay grey, the white variants lean the right way, the intents order by
// contrast, the emulations span the display, colours keep most of plain video's chroma and fine
// ramps do not reverse. Colour figures are computed here independently of the model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "chain.h"
#include "evidence.h"
#include "lut/CubeLutCache.h"
#include "lut/CubeLutCatalogue.h"
#include "lut/CubeLutLoader.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/input_transform.h"

using namespace lumbra::lut;

namespace {

const std::string kLutDir = LUMBRA_TEST_LUT_DIR;

std::shared_ptr<const CubeLut3D> load(const char* key)
{
    std::string error;
    auto lut = loadCubeLut3D(kLutDir + "/" + key, error);
    EXPECT_TRUE(lut) << key << ": " << error;
    return lut;
}

struct Lab {
    double l, a, b;
    double chroma() const { return std::hypot(a, b); }
};

// Display code -> BT.1886 (gamma 2.4) light -> XYZ (Rec.709 primaries, D65) -> CIELAB (D65).
Lab displayLab(const filmlab::Vec3& code)
{
    double r = std::pow(std::max(code[0], 0.0), 2.4), g = std::pow(std::max(code[1], 0.0), 2.4),
           b = std::pow(std::max(code[2], 0.0), 2.4);
    double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// McCamy's correlated colour temperature of a display colour.
double cct(const filmlab::Vec3& code)
{
    double r = std::pow(code[0], 2.4), g = std::pow(code[1], 2.4), b = std::pow(code[2], 2.4);
    double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    double cx = x / (x + y + z), cy = y / (x + y + z);
    double n = (cx - 0.3320) / (0.1858 - cy);
    return 449.0 * n * n * n + 3525.0 * n * n + 6823.3 * n + 5520.33;
}

filmlab::Vec3 grey(double stops)
{
    double c = linear_to_logc3(static_cast<float>(0.18 * std::pow(2.0, stops)));
    return {c, c, c};
}

filmlab::Vec3 chain(const CubeLut3D* stock, const CubeLut3D* print, const filmlab::Vec3& in)
{
    return filmlab::renderChain(filmlab::defaultChainParams(), stock, print, in);
}

class BakedLuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kFilmStockCount; ++i)
            stocks[i] = load(kFilmStockRelPaths[i]);
        for (int i = 0; i < kPrintOdtCount; ++i)
            prints[i] = load(kPrintOdtRelPaths[i]);
        for (auto& l : stocks)
            ASSERT_TRUE(l);
        for (auto& l : prints)
            ASSERT_TRUE(l);
    }
    std::shared_ptr<const CubeLut3D> stocks[kFilmStockCount];
    std::shared_ptr<const CubeLut3D> prints[kPrintOdtCount];
};

// Rows of the catalogue: standard stocks, and the standard and D65 prints.
const int kStandardStocks[] = {1, 2};
const int kStandardPrints[] = {0, 3, 6, 9, 10, 11};

}  // namespace

TEST_F(BakedLuts, EveryFileIsFullSizeFiniteAndRisesAlongTheNeutralAxis)
{
    for (int i = 0; i < kFilmStockCount + kPrintOdtCount; ++i) {
        const bool stock = i < kFilmStockCount;
        const CubeLut3D& lut = stock ? *stocks[i] : *prints[i - kFilmStockCount];
        SCOPED_TRACE(lut.path);
        ASSERT_EQ(lut.size, stock ? 65 : 33);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(lut.domainMin[c], 0.0f);
            EXPECT_EQ(lut.domainMax[c], 1.0f);
        }
        int nonFinite = 0, outOfDisplay = 0;
        for (size_t k = 0; k < lut.data.size(); ++k) {
            if (k % 4 == 3)
                continue;
            if (!std::isfinite(lut.data[k]))
                ++nonFinite;
            if (!stock && (lut.data[k] < 0.0f || lut.data[k] > 1.0f))
                ++outOfDisplay;
        }
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(outOfDisplay, 0);
        const int n = lut.size;
        for (int d = 1; d < n; ++d) {
            size_t cur = 4 * ((static_cast<size_t>(d) * n + d) * n + d);
            size_t prev = 4 * ((static_cast<size_t>(d - 1) * n + (d - 1)) * n + (d - 1));
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(lut.data[cur + c], lut.data[prev + c]) << "lattice step " << d;
            // Rising strictly where there is picture: from the print's toe to its shoulder.
            if (d > n / 8 && d < n - n / 8) {
                EXPECT_GT(lut.data[cur + 1], lut.data[prev + 1]) << "lattice step " << d;
            }
        }
    }
}

TEST_F(BakedLuts, StandardStocksPrintTheGreyCardAsTheFilmMatrixHandsItOverNeutralAndAtItsLevel)
{
    // The look's film matrix leaves a grey card a little blue (its rows sum to 0.98, 0.99, 1.00);
    // the stocks are timed for that card, so it comes out as the reference negative's grey.
    float3 card = apply_film_matrix(make_float3(0.18f, 0.18f, 0.18f), 1, 1.0f);
    const float in[3] = {linear_to_logc3(card.x), linear_to_logc3(card.y), linear_to_logc3(card.z)};
    const double level = linear_to_logc3(0.18f);
    for (int s : kStandardStocks) {
        float out[3];
        CubeLutCache::sampleTetrahedral(*stocks[s], in[0], in[1], in[2], out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], level, 2e-3) << kFilmStockNames[s] << " channel " << c;
    }
}

TEST_F(BakedLuts, NeutralStaysNeutralThroughTheDefaultChain)
{
    for (int s : kStandardStocks)
        for (int p : kStandardPrints) {
            double worst = 0.0, worstAt = 0.0;
            for (double st = -2.0; st <= 2.0 + 1e-9; st += 0.0625) {
                double c = displayLab(chain(stocks[s].get(), prints[p].get(), grey(st))).chroma();
                if (c > worst) {
                    worst = c;
                    worstAt = st;
                }
            }
            EXPECT_LT(worst, 2.0) << kFilmStockNames[s] << " x " << kPrintOdtNames[p] << " at " << worstAt << " stops";
        }
}

TEST_F(BakedLuts, WarmVariantsAreWarmerAndCoolVariantsCoolerThanTheirStandard)
{
    // Rows 0, 3, 6 are the standards of the three intents; +1 is D55 Warm, +2 Tint Cool.
    for (int s : kStandardStocks)
        for (int base : {0, 3, 6}) {
            double standard = cct(chain(stocks[s].get(), prints[base].get(), grey(0.0)));
            double warm = cct(chain(stocks[s].get(), prints[base + 1].get(), grey(0.0)));
            double cool = cct(chain(stocks[s].get(), prints[base + 2].get(), grey(0.0)));
            EXPECT_LT(warm, standard - 500.0) << kPrintOdtNames[base + 1];
            EXPECT_GT(cool, standard + 500.0) << kPrintOdtNames[base + 2];
        }
    // Cold: the same 250D under cooler light, with 250D's printing balance.
    double d250 = cct(chain(stocks[1].get(), prints[3].get(), grey(0.0)));
    double cold = cct(chain(stocks[0].get(), prints[3].get(), grey(0.0)));
    EXPECT_GT(cold, d250 + 500.0);
}

TEST_F(BakedLuts, IntentsOrderByMidToneContrast)
{
    for (int s : kStandardStocks) {
        auto slope = [&](int p) {
            return (chain(stocks[s].get(), prints[p].get(), grey(0.25))[1] -
                    chain(stocks[s].get(), prints[p].get(), grey(-0.25))[1]) /
                   0.5;
        };
        double middleGray = slope(0), filmPrint = slope(3), rec709 = slope(6);
        EXPECT_LT(middleGray, filmPrint) << kFilmStockNames[s];
        EXPECT_LT(filmPrint, rec709) << kFilmStockNames[s];
        // Middle Gray brings scene grey near display grey (18 % light, code 0.49).
        double g = chain(stocks[s].get(), prints[0].get(), grey(0.0))[1];
        EXPECT_NEAR(std::pow(g, 2.4), 0.18, 0.02) << kFilmStockNames[s];
    }
}

TEST_F(BakedLuts, EmulationsSpanTheDisplayWhileTheFilmPrintKeepsItsProjectedRange)
{
    // Through the default chain with 250D: the densest negative the film-stock stage hands over
    // (its ceiling, here 10 stops over grey) and the thinnest (LogC3 code 0).
    const CubeLut3D* stock = stocks[1].get();
    auto white = [&](int p) { return chain(stock, prints[p].get(), grey(10.0)); };
    auto black = [&](int p) { return chain(stock, prints[p].get(), {0.0, 0.0, 0.0}); };
    for (int p : {9, 10, 11})
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(white(p)[c], 0.99) << kPrintOdtNames[p] << " channel " << c;
            EXPECT_LE(black(p)[c], 0.005) << kPrintOdtNames[p] << " channel " << c;
        }
    // The theatrical print is projected as it is: its D-max stays a visible black, and its whites
    // are those of the densest negative, short of the print's D-min.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(black(3)[c], 0.03, 0.01) << c;
        EXPECT_LT(white(3)[c], 0.98) << c;
    }
    // 2393's deeper blacks: shadows 4 and 5 stops under grey at most 0.6 of 2383's light.
    for (double stops : {-4.0, -5.0}) {
        double y2383 = std::pow(chain(stock, prints[9].get(), grey(stops))[1], 2.4);
        double y2393 = std::pow(chain(stock, prints[10].get(), grey(stops))[1], 2.4);
        EXPECT_LE(y2393, 0.6 * y2383) << stops;
    }
}

TEST_F(BakedLuts, TheDefaultLookKeepsMostOfPlainVideosChromaOnTheChartsColours)
{
    // The chart's 18 colours as a camera hands them over, through the default chain (film matrix,
    // 250D, the Film Print), against the same light shown as plain Rec.709 video.
    const double toRec709[3][3] = {{1.617523, -0.537287, -0.080237},
                                   {-0.070573, 1.334613, -0.264040},
                                   {-0.021102, -0.226954, 1.248056}};  // AWG3 -> Rec.709 (D65)
    auto video = [](double x) {
        x = std::clamp(x, 0.0, 1.0);
        return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    };
    std::vector<filmlab::ChartPatch> chart = filmlab::colourChart();
    double sum = 0.0;
    for (int i = 0; i < 18; ++i) {
        const filmlab::Vec3& c = chart[i].awg3;
        filmlab::Vec3 look =
            chain(stocks[1].get(), prints[3].get(),
                  {linear_to_logc3(float(c[0])), linear_to_logc3(float(c[1])), linear_to_logc3(float(c[2]))});
        filmlab::Vec3 plain;
        for (int k = 0; k < 3; ++k)
            plain[k] = video(toRec709[k][0] * c[0] + toRec709[k][1] * c[1] + toRec709[k][2] * c[2]);
        sum += displayLab(look).chroma() / displayLab(plain).chroma();
    }
    EXPECT_GE(sum / 18.0, 0.85);
}

TEST_F(BakedLuts, FineRampsDoNotReverseThroughAnyStockAndPrint)
{
    // The grey scale and a few saturated and skin colours (scene-linear AWG3), brightened from
    // -8 to +8 stops in fine steps: display luminance never falls, nor does any channel of grey.
    // One display primary of a strongly coloured result may dip while it brightens (a bluer
    // colour has less red in Rec.709 terms), so the grey's channels are not held to it where
    // cold exposure makes grey a blue (250D Cold): there the blue and green layers, rising out of
    // the toe, inhibit the red one, whose print dips by a few 1e-5 some six stops under grey.
    const filmlab::Vec3 colours[] = {{0.18, 0.18, 0.18}, {0.30, 0.17, 0.11}, {0.05, 0.12, 0.35},
                                     {0.40, 0.08, 0.05}, {0.06, 0.25, 0.07}, {0.32, 0.30, 0.04}};
    for (int s = 0; s < kFilmStockCount; ++s)
        for (int p = 0; p < kPrintOdtCount; ++p) {
            int falls = 0;
            for (const auto& c : colours) {
                double prevY = -1.0;
                filmlab::Vec3 prev{};
                const bool isGrey = c[0] == c[1] && c[1] == c[2];
                for (int i = 0; i <= 1024; ++i) {
                    double k = std::pow(2.0, -8.0 + 16.0 * i / 1024.0);
                    filmlab::Vec3 in = {linear_to_logc3(float(c[0] * k)), linear_to_logc3(float(c[1] * k)),
                                        linear_to_logc3(float(c[2] * k))};
                    filmlab::Vec3 out = chain(stocks[s].get(), prints[p].get(), in);
                    double y = 0.2126 * std::pow(out[0], 2.4) + 0.7152 * std::pow(out[1], 2.4) +
                               0.0722 * std::pow(out[2], 2.4);
                    if (y < prevY - 1e-5)
                        ++falls;
                    if (isGrey && i > 0 && s != 0)
                        for (int ch = 0; ch < 3; ++ch)
                            if (out[ch] < prev[ch] - 1e-5)
                                ++falls;
                    prevY = y;
                    prev = out;
                }
            }
            EXPECT_EQ(falls, 0) << kFilmStockNames[s] << " x " << kPrintOdtNames[p];
        }
}

TEST_F(BakedLuts, TheJudgedChainIsWhatTheCpuPipelineRenders)
{
    // The checks above use the per-pixel chain; it must be the pipeline's own result.
    std::vector<filmlab::Vec3> in;
    for (int i = 0; i <= 64; ++i)
        in.push_back(grey(-7.0 + 14.0 * i / 64.0));
    for (int i = 0; i < 64; ++i)
        in.push_back({0.05 + 0.9 * ((i * 37) % 64) / 63.0, 0.05 + 0.9 * ((i * 11) % 64) / 63.0, 0.05 + 0.9 * i / 63.0});
    for (int s = 0; s < kFilmStockCount; ++s)
        for (int p : {0, 4, 8, 11}) {
            std::string error;
            std::optional<std::vector<filmlab::Vec3>> rendered =
                filmlab::renderPipeline(stocks[s].get(), prints[p].get(), in, error);
            ASSERT_TRUE(rendered) << error;
            const std::vector<filmlab::Vec3>& whole = *rendered;
            for (size_t i = 0; i < in.size(); ++i) {
                filmlab::Vec3 one = chain(stocks[s].get(), prints[p].get(), in[i]);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(whole[i][c], one[c], 2e-5)
                        << kFilmStockNames[s] << " x " << kPrintOdtNames[p] << " pixel " << i;
            }
        }
}

TEST_F(BakedLuts, StockLutsAreSmoothEverywhereAndEachChannelRisesWithItsOwnInput)
{
    // Out-of-gamut and negative inputs included: neighbouring lattice points differ by at most
    // a few identity steps (1/64), so no colour cuts from a lit layer to an unexposed one, and a
    // channel does not fall (beyond 1e-3) as its own input rises.
    for (int s = 0; s < kFilmStockCount; ++s) {
        const CubeLut3D& lut = *stocks[s];
        const int n = lut.size;
        auto at = [&](int r, int g, int b, int c) { return lut.data[4 * ((size_t(b) * n + g) * n + r) + c]; };
        double steepest = 0.0, worstFall = 0.0;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r)
                    for (int axis = 0; axis < 3; ++axis) {
                        int r2 = r + (axis == 0), g2 = g + (axis == 1), b2 = b + (axis == 2);
                        if (r2 >= n || g2 >= n || b2 >= n)
                            continue;
                        for (int c = 0; c < 3; ++c) {
                            double d = at(r2, g2, b2, c) - at(r, g, b, c);
                            steepest = std::max(steepest, std::fabs(d));
                            if (c == axis)
                                worstFall = std::max(worstFall, -d);
                        }
                    }
        EXPECT_LT(steepest, 4.0 / 64.0) << kFilmStockNames[s];
        EXPECT_LT(worstFall, 1e-3) << kFilmStockNames[s];
    }
}

TEST(ChainEvidence, NamesTheLutItCannotReadAndTheFileItCannotWrite)
{
    const std::string nowhere =
        (std::filesystem::temp_directory_path() / ("filmlab_nowhere_" + std::to_string(::getpid()))).string();
    std::string error;
    EXPECT_FALSE(filmlab::writeChainEvidence(nowhere, nowhere, error));
    EXPECT_NE(error.find(nowhere + "/" + kFilmStockRelPaths[0]), std::string::npos) << error;
    // The LUTs read; the folder for the tables is not there.
    EXPECT_FALSE(filmlab::writeChainEvidence(kLutDir, nowhere, error));
    EXPECT_EQ(error, "cannot write " + nowhere + "/neutral_chain.csv");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}
