#ifndef LUMBRA_FILMLAB_RECIPES_H
#define LUMBRA_FILMLAB_RECIPES_H
// The fifteen baked LUTs: what each one is made of, and the baking itself.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "negative.h"
#include "print.h"

namespace filmlab {

constexpr int kStockLutSize = 65;
constexpr int kPrintLutSize = 33;
constexpr double kPrinterPoint = 0.025;  // log10 exposure

// Row i of each table makes the catalogue's row i (lut/CubeLutCatalogue.h gives the
// file's key and label).
struct StockRecipe {
    const char* stock;      // data folder
    double sceneKelvin;     // light the scene is lit by
    bool sceneDaylight;     // CIE daylight of that temperature, else a blackbody
    int timingFrom;         // the row whose normal exposure and timing this one uses (-1: its own)
    Interimage interimage;  // colour enhancement (negative.h)
};

struct PrintRecipe {
    const char* stock;
    double lampKelvin;  // projection lamp, CIE daylight of this temperature
    ViewingIntent intent;
    bool adaptToD65;
    Vec3 printerPoints;  // shift of the printer lights, in printer points
};

extern const StockRecipe kStockRecipes[3];
extern const PrintRecipe kPrintRecipes[12];

// The catalogue's key (path under the LUT folder) and label of a row.
const char* stockLutKey(int row);
const char* stockLutLabel(int row);
const char* printLutKey(int row);
const char* printLutLabel(int row);

// Everything the recipes are built from: the figures, the CIE data and the models.
struct FilmLab {
    CieData cie;
    Densitometers densitometers;
    Spectrum printerLamp;
    Triple printingResponse;  // the printing density every stock LUT speaks (2383's)
    std::vector<NegativeStock> negatives;
    std::vector<PrintStock> prints;
    std::vector<NegativeModel> stockModels;  // one per stock recipe
    std::vector<PrintModel> printModels;     // one per print recipe
    std::vector<DisplayRendering> renderings;

    // The stock read from a data folder; null, with the folder in error, if it was not read.
    const NegativeStock* negative(const std::string& folder, std::string& error) const;
    const PrintStock* print(const std::string& folder, std::string& error) const;
};

// Reads the film data folder and the CIE folder and builds every model. Null, with the file
// concerned (or the stock whose model failed) in error, when something is missing or
// malformed.
std::unique_ptr<FilmLab> buildFilmLab(const std::string& dataDir, const std::string& cieDir, std::string& error);

// A recipe's stock exposed under `light` instead of the recipe's own, with the normal exposure
// and timing of the recipe (what that light does to the stock as the laboratory prints it).
// Empty, with the reason in error, when a model cannot be built.
std::optional<NegativeModel> buildExposedUnder(const FilmLab& lab, const StockRecipe& recipe, const Spectrum& light,
                                               std::string& error);

// One recipe's LUT entry for a lattice input (code values 0..1).
Vec3 stockLutEntry(const FilmLab& lab, int recipe, const Vec3& logc3In);
// The same for any negative model (LogC3 in and out).
Vec3 stockEntryOf(const NegativeModel& model, const Vec3& logc3In);
Vec3 printLutEntry(const FilmLab& lab, int recipe, const Vec3& logc3In);

// Whole lattices, red index fastest, three floats an entry.
std::vector<float> bakeStockLut(const FilmLab& lab, int recipe, int size = kStockLutSize);
std::vector<float> bakePrintLut(const FilmLab& lab, int recipe, int size = kPrintLutSize);

}  // namespace filmlab

#endif
