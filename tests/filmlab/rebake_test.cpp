// With the film data at hand: the committed LUTs are exactly what the model makes from it
// (every entry, within 1e-5), and the model reproduces the datasheets' characteristic curves.
// Without the data folder these tests skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "chain.h"
#include "evidence.h"
#include "lut/CubeLutLoader.h"
#include "pipeline/kernel/film_stock.h"
#include "recipes.h"
#include "reference_negative.h"

using namespace lumbra::lut;

namespace {

std::string dataDir()
{
    const char* shared = std::getenv("LUMBRA_SHARED_DIR");
    if (!shared)
        return "";
    std::string dir = std::string(shared) + "/filmdata";
    return std::filesystem::is_directory(dir) ? dir : "";
}

class Rebake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string dir = dataDir();
        if (!dir.empty() && std::filesystem::exists(std::string(LUMBRA_TEST_CIE_DIR) + "/cmf"))
            lab = filmlab::buildFilmLab(dir, LUMBRA_TEST_CIE_DIR, buildError).release();
    }
    static void TearDownTestSuite()
    {
        delete lab;
        lab = nullptr;
    }
    void SetUp() override
    {
        // Data that is there but does not build is a failure, not a reason to skip.
        ASSERT_EQ(buildError, "");
        if (!lab)
            GTEST_SKIP() << "film data not found (LUMBRA_SHARED_DIR/filmdata) or no CIE data: not re-baked";
    }
    static void compare(const char* key, const std::vector<float>& baked)
    {
        std::string error;
        auto lut = loadCubeLut3D(std::string(LUMBRA_TEST_LUT_DIR) + "/" + key, error);
        ASSERT_TRUE(lut) << error;
        size_t n = baked.size() / 3;
        ASSERT_EQ(lut->data.size(), 4 * n) << key;
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                double d = std::fabs(double(lut->data[4 * i + c]) - double(baked[3 * i + c]));
                if (d > worst) {
                    worst = d;
                    worstAt = i;
                }
            }
        EXPECT_LE(worst, 1e-5) << key << ": entry " << worstAt << " differs; re-bake with filmlab (see its README)";
    }
    static filmlab::FilmLab* lab;
    static std::string buildError;
};
filmlab::FilmLab* Rebake::lab = nullptr;
std::string Rebake::buildError;

}  // namespace

TEST_F(Rebake, CommittedStockLutsAreWhatTheModelMakes)
{
    for (int i = 0; i < 3; ++i)
        compare(filmlab::stockLutKey(i), filmlab::bakeStockLut(*lab, i));
}

TEST_F(Rebake, CommittedPrintLutsAreWhatTheModelMakes)
{
    for (int i = 0; i < 12; ++i)
        compare(filmlab::printLutKey(i), filmlab::bakePrintLut(*lab, i));
}

TEST_F(Rebake, NegativesReproduceTheirDatasheetCurvesWithinAFewHundredths)
{
    // A grey of each datasheet exposure, lit by the stock's design light, through the whole
    // negative model (exposure, dye amounts, spectral density), read in Status M.
    for (int row : {1, 2}) {
        const filmlab::NegativeModel& m = lab->stockModels[row];
        for (int k = 0; k < 3; ++k) {
            const filmlab::Samples& pts = m.stock.curves[k];
            double worst = 0.0;
            for (size_t i = 0; i < pts.x.size(); ++i) {
                double lin = 0.18 * std::pow(10.0, pts.x[i]);
                filmlab::Vec3 d = filmlab::densitiesThrough(lab->densitometers.statusM,
                                                            m.spectralDensityAt(m.layerLogExposure({lin, lin, lin})));
                worst = std::max(worst, std::fabs(d[k] - pts.y[i]));
            }
            EXPECT_LT(worst, 0.03) << m.stock.name << " channel " << k;
        }
    }
}

TEST_F(Rebake, InterimageKeepsTheGreyScaleOnTheSheetAndSeparatesColoursInPrintingDensity)
{
    for (int row : {1, 2}) {
        const filmlab::NegativeModel& m = lab->stockModels[row];
        // Equal layer exposures form the grey scale's dye amounts, between the grid points too.
        double worst = 0.0;
        for (double x = -5.0; x <= 4.0; x += 0.0137)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::fabs(m.dyeAmountsAt({x, x, x})[k] - m.dyeAmount[k](x)));
        EXPECT_LT(worst, 1e-5) << m.stock.name;
        // The chart's colours: their spread about their own mean printing density, against the
        // ideal reference negative's for the same light.
        double real = 0.0, ideal = 0.0;
        for (const filmlab::ChartPatch& p : filmlab::colourChart()) {
            filmlab::Vec3 pd = m.timedPrintingDensity(p.awg3), pd0;
            for (int k = 0; k < 3; ++k)
                pd0[k] = filmlab::ReferenceNegative::density(p.awg3[k]);
            double mean = (pd[0] + pd[1] + pd[2]) / 3.0, mean0 = (pd0[0] + pd0[1] + pd0[2]) / 3.0;
            for (int k = 0; k < 3; ++k) {
                real += std::fabs(pd[k] - mean);
                ideal += std::fabs(pd0[k] - mean0);
            }
        }
        EXPECT_GT(real / ideal, 1.3) << m.stock.name;
    }
}

TEST_F(Rebake, EmulationsTakeTheThinnestNegativeToDisplayBlackAndTheDensestToWhite)
{
    // What the film-stock stage hands the print of LogC3 code 0 through 250D, and its ceiling.
    double base = filmlab::stockLutEntry(*lab, 1, {0.0, 0.0, 0.0})[1];
    double thinnest = filmlab::stockPostCurve(static_cast<float>(base));
    double densest = kStockPostY[LB_STOCK_CURVE_KNOTS - 1];
    for (int p : {9, 10, 11})
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(filmlab::printLutEntry(*lab, p, {thinnest, thinnest, thinnest})[c], 1e-3) << p << " " << c;
            EXPECT_GE(filmlab::printLutEntry(*lab, p, {densest, densest, densest})[c], 0.99) << p << " " << c;
        }
}

TEST_F(Rebake, TungstenStockExposedInDaylightPrintsTheGreyCardBlue)
{
    // 500T is balanced for 3200 K: under 5500 K daylight, exposed and timed as for tungsten, the
    // blue layer gets about a stop more than green and the grey card prints a strong blue. Timed
    // for its own light it is grey.
    std::string error;
    std::optional<filmlab::NegativeModel> day =
        filmlab::buildExposedUnder(*lab, filmlab::kStockRecipes[2], filmlab::daylight(lab->cie, 5500.0), error);
    ASSERT_TRUE(day) << error;
    // The grey card as the look's film matrix hands it over, which the stocks are timed for.
    const filmlab::Vec3 card = {filmlab::logc3Encode(0.18 * 0.98), filmlab::logc3Encode(0.18 * 0.99),
                                filmlab::logc3Encode(0.18)};
    for (const filmlab::NegativeModel* m : {&lab->stockModels[2], &*day}) {
        filmlab::Vec3 code = filmlab::printLutEntry(*lab, 3, filmlab::stockEntryOf(*m, card));
        filmlab::Vec3 lin = {filmlab::bt1886Decode(code[0]), filmlab::bt1886Decode(code[1]),
                             filmlab::bt1886Decode(code[2])};
        filmlab::Vec3 l = filmlab::displayLab(lin);
        if (m == &*day) {
            EXPECT_GT(filmlab::labChroma(l), 15.0);
            EXPECT_LT(l[2], -15.0);  // b*: blue
        } else {
            EXPECT_LT(filmlab::labChroma(l), 0.5);
        }
    }
}

TEST_F(Rebake, PrintsReproduceTheirDatasheetCurvesWithinAFewHundredths)
{
    for (int row : {3, 10}) {
        const filmlab::PrintModel& m = lab->printModels[row];
        for (int k = 0; k < 3; ++k) {
            const filmlab::Samples& pts = m.stock.curves[k];
            double worst = 0.0;
            for (size_t i = 0; i < pts.x.size(); ++i) {
                double x = pts.x[i];
                filmlab::Vec3 d = m.statusA(m.spectralDensityAt({x, x, x}), lab->densitometers);
                worst = std::max(worst, std::fabs(d[k] - pts.y[i]));
            }
            EXPECT_LT(worst, 0.03) << m.stock.name << " channel " << k;
        }
    }
}

TEST_F(Rebake, TheFujiPrintMeetsTheDensitiesItsSheetPrints)
{
    // 3510 comes as dye amounts; its ends in Status A are the sheet's D-min and top densities.
    const filmlab::PrintModel& m = lab->printModels[11];
    filmlab::Vec3 dmin = m.statusA(m.spectralDensityAt({-4.0, -4.0, -4.0}), lab->densitometers);
    filmlab::Vec3 top = m.statusA(m.spectralDensityAt({5.0, 5.0, 5.0}), lab->densitometers);
    const double sheetMin[3] = {0.087, 0.089, 0.153}, sheetTop[3] = {3.51, 3.77, 3.56};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(dmin[k], sheetMin[k], 0.01) << k;
        EXPECT_NEAR(top[k], sheetTop[k], 0.1) << k;
    }
}
