#ifndef LUMBRA_FILMLAB_FILM_DATA_H
#define LUMBRA_FILMLAB_FILM_DATA_H
// The datasheet figures of one film stock, read from the data folder and resampled onto
// the model's wavelength grid.
#include <array>
#include <optional>
#include <string>

#include "colour.h"
#include "curve_fit.h"
#include "densitometry.h"

namespace filmlab {

struct Densitometers {
    Triple statusA;  // red, green, blue spectral products, peak 1
    Triple statusM;
};
// The loaders return empty, with the file concerned (and the line or column) in error, when a
// file is missing or malformed.
std::optional<Densitometers> loadDensitometers(const std::string& dataDir, std::string& error);

struct NegativeStock {
    std::string name;
    Triple sensitivity;        // red, green, blue layer, linear, relative
    Triple dyes;               // cyan, magenta, yellow, peak about 1
    Spectrum dmin;             // base plus fog with the mask, absolute density
    Spectrum midscaleNeutral;  // the datasheet's grey patch, absolute density
    // Status M characteristic curves against log10 exposure relative to normal exposure.
    std::array<Samples, 3> curves;
    // A second digitisation of the same sheet, x in its own log10 units; offset unknown.
    std::array<Samples, 3> secondCurves;
};

struct PrintStock {
    std::string name;
    Triple sensitivity;
    Triple dyes;
    Spectrum base;  // zero where the data holds the base inside the curves
    Spectrum midscaleNeutral;
    // Status A characteristic curves against log10 exposure (only differences matter).
    std::array<Samples, 3> curves;
    std::array<Samples, 3> secondCurves;
    // Some sheets come as dye amounts against log exposure rather than as densities.
    bool curvesAreDyeAmounts = false;
    std::array<MonotoneCurve, 3> dyeAmountCurves;
    Vec3 aimDensity{};  // Status A laboratory aim densities of a printed grey
};

// Kodak Vision3 250D ("kodak_vision3_250d") and 500T ("kodak_vision3_500t").
std::optional<NegativeStock> loadNegativeStock(const std::string& dataDir, const std::string& folder,
                                               std::string& error);
// "kodak_2383", "kodak_2393", "fujifilm_3510".
std::optional<PrintStock> loadPrintStock(const std::string& dataDir, const std::string& folder, std::string& error);

// The printer lamp: a 3200 K tungsten source through heat-absorbing glass.
std::optional<Spectrum> loadPrinterLamp(const std::string& dataDir, std::string& error);

}  // namespace filmlab

#endif
