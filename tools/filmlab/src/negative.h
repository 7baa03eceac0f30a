#ifndef LUMBRA_FILMLAB_NEGATIVE_H
#define LUMBRA_FILMLAB_NEGATIVE_H
// The camera negative: scene colour -> layer exposures -> dye amounts -> spectral
// density -> printing density.
#include <optional>
#include <string>

#include "colour.h"
#include "curve_fit.h"
#include "film_data.h"

namespace filmlab {

struct NegativeModel {
    NegativeStock stock;
    std::array<MonotoneCurve, 3> fittedCurves;  // Status M, against log10 relative exposure
    std::array<SampledFunction, 3> dyeAmount;   // per layer, against its own log10 exposure
    Mat3 awg3ToBand{};                          // scene-linear AWG3 -> reflectance band weights
    Mat3 bandToExposure{};                      // band weights -> layer exposure, grey = 1
    Triple printingResponse;                    // print-stock sensitivity x printer lamp
    Vec3 timing{};                              // printing-density offsets (printer lights)
    // Red and blue timed printing density -> the green one of the same grey: keeps the
    // negative's neutral scale neutral in printing density (green is left as it is).
    std::array<SampledFunction, 3> neutralBalance;

    Vec3 layerLogExposure(const Vec3& awg3Linear) const;
    Spectrum spectralDensityAt(const Vec3& logExposure) const;
    Vec3 printingDensity(const Spectrum& spectralDensity) const;
    // The whole negative, timed: scene-linear AWG3 in, timed printing density out.
    Vec3 timedPrintingDensity(const Vec3& awg3Linear) const;
};

struct NegativeSetup {
    const NegativeStock* stock = nullptr;
    const Densitometers* densitometers = nullptr;
    const CieData* cie = nullptr;
    Spectrum sceneIlluminant;   // the light the scene is lit by
    Spectrum designIlluminant;  // the light the stock is balanced for (normal exposure)
    Triple printingResponse;
    // Timing and neutral balance of another model (the same stock under its design
    // light); when absent, this model's own are derived: its 18 % grey timed to the
    // reference negative's grey.
    const NegativeModel* timedLike = nullptr;
};

// Empty, with the reason in error, when the stock's figures do not make a model (too few
// curve points, dyes or layers that cannot be told apart).
std::optional<NegativeModel> buildNegativeModel(const NegativeSetup& setup, std::string& error);

// Smooth reflectance basis whose three members sum to one at every wavelength, so that
// a camera-neutral colour is reconstructed as a flat reflectance.
Triple reflectanceBasis();

}  // namespace filmlab

#endif
