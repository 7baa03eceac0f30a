#include "recipes.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "chain.h"
#include "lut/CubeLutCatalogue.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/film_stock.h"
#include "reference_negative.h"

namespace filmlab {

namespace {
// Interimage strengths, calibrated on the default look (see the README): colour differences in
// printing density grow by 1 + 3 s while the grey scale stays on the sheet.
constexpr Interimage kInterimage250D{0.17, 0.6, -0.3, 0.8, 1.2, 2.2, {1.0, 1.0, 0.7}, 0.3};
constexpr Interimage kInterimage500T{0.17, 0.6, -0.3, 0.8, 1.2, 2.2, {1.0, 1.0, 0.7}, 0.3};
}  // namespace

const StockRecipe kStockRecipes[3] = {
    // Standard 250D exposed under a cooler, 6400 K daylight and printed with 250D's own
    // timing: the scene goes cold as it would on set (the interimage enhancement deepens the
    // cast as it does any colour difference, so the light is a little less blue than the
    // 7000 K the look was first made with, for the same grey chroma of about 10).
    {"kodak_vision3_250d", 6400.0, true, 1, kInterimage250D},
    {"kodak_vision3_250d", 5500.0, true, -1, kInterimage250D},
    {"kodak_vision3_500t", 3200.0, false, -1, kInterimage500T},
};
// Checks the row count only; the order still has to be matched to the catalogue by hand.
static_assert(sizeof kStockRecipes / sizeof kStockRecipes[0] == lumbra::lut::kFilmStockCount);

const char* stockLutKey(int row) { return lumbra::lut::kFilmStockRelPaths[row]; }
const char* stockLutLabel(int row) { return lumbra::lut::kFilmStockNames[row]; }
const char* printLutKey(int row) { return lumbra::lut::kPrintOdtRelPaths[row]; }
const char* printLutLabel(int row) { return lumbra::lut::kPrintOdtNames[row]; }

namespace {
// Mid-tone choices of the three intents (see the README for the reasoning).
constexpr ViewingIntent kMiddleGray{0.18, 0.70, true};
constexpr ViewingIntent kFilmPrint{0.0, 1.0, false};
constexpr ViewingIntent kRec709{0.13, 1.15, true};
// Print-film emulation for a Rec.709 deliverable: the print as projected (Film Print's tone), its
// range stretched onto the display's, from the print's deepest black to the white of the densest
// negative the film-stock stage hands over (its post curve's ceiling).
const ViewingIntent kEmulation{0.0, 1.25, true, kStockPostY[LB_STOCK_CURVE_KNOTS - 1], 0.94, 2e-4};
constexpr Vec3 kNoShift{0.0, 0.0, 0.0};
constexpr int kDefaultStockRecipe = 1;  // 250D
// Towards cyan-blue: more red light (more cyan dye), less blue light (less yellow dye).
constexpr Vec3 kTintCool{1.5, 0.0, -1.5};
}  // namespace

// The 2383 set is projected with a xenon-like daylight of 5500 K; the emulations with
// D65 ("D65 white"). D55 Warm shows the projection white unadapted.
const PrintRecipe kPrintRecipes[12] = {
    {"kodak_2383", 5500.0, kMiddleGray, true, kNoShift},    // Middle Gray
    {"kodak_2383", 5500.0, kMiddleGray, false, kNoShift},   // Middle Gray, D55 Warm
    {"kodak_2383", 5500.0, kMiddleGray, true, kTintCool},   // Middle Gray, Tint Cool
    {"kodak_2383", 5500.0, kFilmPrint, true, kNoShift},     // Film Print
    {"kodak_2383", 5500.0, kFilmPrint, false, kNoShift},    // Film Print, D55 Warm
    {"kodak_2383", 5500.0, kFilmPrint, true, kTintCool},    // Film Print, Tint Cool
    {"kodak_2383", 5500.0, kRec709, true, kNoShift},        // Rec709
    {"kodak_2383", 5500.0, kRec709, false, kNoShift},       // Rec709, D55 Warm
    {"kodak_2383", 5500.0, kRec709, true, kTintCool},       // Rec709, Tint Cool
    {"kodak_2383", 6500.0, kEmulation, true, kNoShift},     // PFE 2383 D65
    {"kodak_2393", 6500.0, kEmulation, true, kNoShift},     // PFE 2393 D65
    {"fujifilm_3510", 6500.0, kEmulation, true, kNoShift},  // PFE 3510 D65
};

static_assert(sizeof kPrintRecipes / sizeof kPrintRecipes[0] == lumbra::lut::kPrintOdtCount);

// The result points into the negatives vector, so it stays valid only until that vector next
// grows. buildFilmLab loads every stock before its first lookup.
const NegativeStock* FilmLab::negative(const std::string& folder, std::string& error) const
{
    for (const NegativeStock& n : negatives)
        if (n.name == folder)
            return &n;
    error = "no negative stock " + folder;
    return nullptr;
}

const PrintStock* FilmLab::print(const std::string& folder, std::string& error) const
{
    for (const PrintStock& p : prints)
        if (p.name == folder)
            return &p;
    error = "no print stock " + folder;
    return nullptr;
}

namespace {

// The model's reason, placed in the stock (or the LUT) it was built for.
std::nullptr_t failedFor(const std::string& what, std::string& error)
{
    // Puts the name in front of the reason already in error, as in "kodak_2383: reason", and
    // returns a null that converts to the caller's empty unique_ptr.
    error = what + ": " + error;
    return nullptr;
}

}  // namespace

namespace {

Spectrum sceneLight(const CieData& cie, const StockRecipe& r)
{
    return r.sceneDaylight ? daylight(cie, r.sceneKelvin) : blackbody(r.sceneKelvin);
}

// The recipe's stock lit by `light`, normally exposed for that light, or exposed and timed as
// `timedLike` is (whose light is then the design light).
std::optional<NegativeModel> buildRecipeModel(const FilmLab& lab, const StockRecipe& r, const Spectrum& light,
                                              const NegativeModel* timedLike, std::string& error)
{
    NegativeSetup s;
    s.stock = lab.negative(r.stock, error);
    if (!s.stock)
        return std::nullopt;
    s.densitometers = &lab.densitometers;
    s.cie = &lab.cie;
    s.sceneIlluminant = light;
    s.designIlluminant = timedLike ? sceneLight(lab.cie, r) : light;
    s.printingResponse = lab.printingResponse;
    s.interimage = r.interimage;
    // The laboratory times the grey card as the look's film matrix hands it over.
    float3 card = apply_film_matrix(make_float3(1.0f, 1.0f, 1.0f), 1, 1.0f);
    s.timedGrey = {card.x, card.y, card.z};
    s.timedLike = timedLike;
    return buildNegativeModel(s, error);
}

}  // namespace

std::optional<NegativeModel> buildExposedUnder(const FilmLab& lab, const StockRecipe& r, const Spectrum& light,
                                               std::string& error)
{
    std::optional<NegativeModel> design = buildRecipeModel(lab, r, sceneLight(lab.cie, r), nullptr, error);
    if (!design)
        return std::nullopt;
    return buildRecipeModel(lab, r, light, &*design, error);
}

std::unique_ptr<FilmLab> buildFilmLab(const std::string& dataDir, const std::string& cieDir, std::string& error)
{
    auto lab = std::make_unique<FilmLab>();
    std::optional<CieData> cie = loadCieData(cieDir, error);
    if (!cie)
        return nullptr;
    lab->cie = *cie;
    std::optional<Densitometers> densitometers = loadDensitometers(dataDir, error);
    if (!densitometers)
        return nullptr;
    lab->densitometers = *densitometers;
    std::optional<Spectrum> lamp = loadPrinterLamp(dataDir, error);
    if (!lamp)
        return nullptr;
    lab->printerLamp = *lamp;
    for (const char* n : {"kodak_vision3_250d", "kodak_vision3_500t"}) {
        std::optional<NegativeStock> stock = loadNegativeStock(dataDir, n, error);
        if (!stock)
            return nullptr;
        lab->negatives.push_back(std::move(*stock));
    }
    for (const char* p : {"kodak_2383", "kodak_2393", "fujifilm_3510"}) {
        std::optional<PrintStock> stock = loadPrintStock(dataDir, p, error);
        if (!stock)
            return nullptr;
        lab->prints.push_back(std::move(*stock));
    }
    const PrintStock* reference = lab->print("kodak_2383", error);
    if (!reference)
        return nullptr;
    for (int k = 0; k < 3; ++k)
        lab->printingResponse[k] = multiply(reference->sensitivity[k], lab->printerLamp);

    for (const StockRecipe& r : kStockRecipes) {
        // A recipe timed like another is that one's stock exposed under its own light.
        std::optional<NegativeModel> model =
            r.timingFrom >= 0 ? buildExposedUnder(*lab, kStockRecipes[r.timingFrom], sceneLight(lab->cie, r), error)
                              : buildRecipeModel(*lab, r, sceneLight(lab->cie, r), nullptr, error);
        if (!model)
            return failedFor(r.stock, error);
        lab->stockModels.push_back(std::move(*model));
    }
    for (int i = 0; i < lumbra::lut::kPrintOdtCount; ++i) {
        const PrintRecipe& r = kPrintRecipes[i];
        PrintSetup s;
        s.stock = lab->print(r.stock, error);
        if (!s.stock)
            return nullptr;
        s.densitometers = &lab->densitometers;
        s.cie = &lab->cie;
        s.lamp = daylight(lab->cie, r.lampKelvin);
        std::optional<PrintModel> model = buildPrintModel(s, error);
        if (!model)
            return failedFor(r.stock, error);
        lab->printModels.push_back(std::move(*model));
        // An emulation's black is the print of the default stock's base as the film-stock stage
        // hands it over: LogC3 code 0 through the stock LUT and the post curve (250D and 500T
        // share their curves).
        PrintedRange range;
        if (r.intent.whiteCode > 0.0) {
            double base = stockLutEntry(*lab, kDefaultStockRecipe, {0.0, 0.0, 0.0})[1];
            double handed = stockPostCurve(static_cast<float>(base));
            range.blackDensity = ReferenceNegative::density(logc3Decode(handed));
        }
        std::optional<DisplayRendering> rendering =
            makeDisplayRendering(lab->printModels.back(), r.intent, r.adaptToD65, range, error);
        if (!rendering)
            return failedFor(printLutLabel(i), error);
        lab->renderings.push_back(*rendering);
    }
    return lab;
}

Vec3 stockLutEntry(const FilmLab& lab, int recipe, const Vec3& in) { return stockEntryOf(lab.stockModels[recipe], in); }

Vec3 stockEntryOf(const NegativeModel& m, const Vec3& in)
{
    Vec3 lin = {logc3Decode(in[0]), logc3Decode(in[1]), logc3Decode(in[2])};
    Vec3 pd = m.timedPrintingDensity(lin);
    Vec3 out;
    for (int k = 0; k < 3; ++k)
        out[k] = logc3Encode(ReferenceNegative::linearForDensity(pd[k]));
    return out;
}

// Reads the LogC3 input as light on the reference negative, so linear 0.18 becomes density 1.0 in
// each channel. That density is printed, projected to XYZ, rendered for the display and encoded
// with BT.1886.
Vec3 printLutEntry(const FilmLab& lab, int recipe, const Vec3& in)
{
    const PrintModel& m = lab.printModels[recipe];
    const PrintRecipe& r = kPrintRecipes[recipe];
    Vec3 pd;
    for (int k = 0; k < 3; ++k)
        pd[k] = ReferenceNegative::density(logc3Decode(in[k]));
    // Printer points become log10 exposure: the cool tint's 1.5 points give 0.0375, about 9 % more
    // red light, and its -1.5 about 8 % less blue.
    Vec3 shift = {r.printerPoints[0] * kPrinterPoint, r.printerPoints[1] * kPrinterPoint,
                  r.printerPoints[2] * kPrinterPoint};
    Vec3 xyz = m.project(m.spectralDensityAt(m.balancedLogExposure(pd, shift)));
    Vec3 lin = displayLinear(lab.renderings[recipe], m, xyz);
    return {bt1886Encode(lin[0]), bt1886Encode(lin[1]), bt1886Encode(lin[2])};
}

namespace {

// Calls entry from several threads at once, so entry may only read what it shares. The size must
// be at least 2, because the lattice step is 1 / (size - 1).
template <typename Entry>
std::vector<float> bakeLattice(int size, Entry entry)
{
    std::vector<float> out(3 * static_cast<size_t>(size) * size * size);
    // hardware_concurrency may return 0 when the count is unknown; the outer max then still leaves
    // one stripe.
    unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    // Stripe t takes every threads-th blue plane: with 16 threads and size 33, stripe 0 bakes
    // planes 0, 16 and 32. No two stripes write the same element, so no lock is needed.
    auto stripe = [&](unsigned t) {
        for (int b = static_cast<int>(t); b < size; b += static_cast<int>(threads))
            for (int g = 0; g < size; ++g)
                for (int r = 0; r < size; ++r) {
                    double s = 1.0 / (size - 1);
                    Vec3 v = entry(Vec3{r * s, g * s, b * s});
                    // Red moves fastest: at size 33, r = 1, g = 2, b = 3 is entry 3334 and starts
                    // at float 10002.
                    size_t i = 3 * ((static_cast<size_t>(b) * size + g) * size + r);
                    for (int c = 0; c < 3; ++c)
                        out[i + c] = static_cast<float>(v[c]);
                }
    };
    // Each entry is computed alone, so where a thread cannot start its stripe is baked here instead,
    // with the same values.
    std::vector<std::thread> pool;
    std::vector<unsigned> here;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(stripe, t);
        } catch (const std::system_error&) {
            here.push_back(t);
        }
    }
    for (unsigned t : here)
        stripe(t);
    // The threads write into out and hold references to locals, so all must finish before the
    // return; destroying a thread that is still joinable would also end the program.
    for (std::thread& th : pool)
        th.join();
    return out;
}

}  // namespace

std::vector<float> bakeStockLut(const FilmLab& lab, int recipe, int size)
{
    return bakeLattice(size, [&](const Vec3& in) { return stockLutEntry(lab, recipe, in); });
}

std::vector<float> bakePrintLut(const FilmLab& lab, int recipe, int size)
{
    return bakeLattice(size, [&](const Vec3& in) { return printLutEntry(lab, recipe, in); });
}

}  // namespace filmlab
