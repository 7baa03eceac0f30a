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

// Interimage colour enhancement: each layer's dye formation is inhibited by its neighbours'
// development (the DIR couplers of a colour negative), and a layer that leads its neighbours
// forms more dye:
//   amount_k = dev_k + L tanh(s w_k sum_j (dev_k - dev_j) / L)
// where dev is each layer's own development, a function of its own exposure alone. Small
// differences between layers grow by 1 + 3 s w; the tanh keeps the inhibition within L dye units,
// as the inhibitor a layer can release is limited, so a layer far behind its neighbours is not
// driven to nothing. The development is solved along the grey scale so that grey gives the
// datasheet's amounts.
struct Interimage {
    double strength = 0.0;      // s at and under `lowLevel`, and again from `fadeEnd` on
    double highStrength = 0.0;  // s from `highLevel` to `fadeLevel`
    // Mean layer log exposure (relative to normal) where s rises, and where it falls back as
    // the layers near their top density.
    double lowLevel = 0.0, highLevel = 1.0, fadeLevel = 10.0, fadeEnd = 11.0;
    Vec3 received{1.0, 1.0, 1.0};  // w: how much of s each layer (red, green, blue) receives
    double limit = 1.0;            // L, dye amount units
    double strengthAt(double level) const;
    // Dye amounts from the layers' development at a mean log exposure `level`, and optionally
    // their derivatives (row: amount, column: development).
    Vec3 amounts(const Vec3& development, double level, Mat3* jacobian = nullptr) const;
};

struct NegativeModel {
    NegativeStock stock;
    std::array<MonotoneCurve, 3> fittedCurves;  // Status M, against log10 relative exposure
    std::array<SampledFunction, 3> dyeAmount;   // per layer, along the grey scale, against log10 exposure
    // Each layer's own development against its own log10 exposure: the grey scale's dye
    // amounts with the interimage inhibition taken out, so that it puts them back.
    std::array<SampledFunction, 3> development;
    Interimage interimage;
    Vec3 amountFloor{};       // the fewest dye a layer forms (its foot); inhibition cannot go below it
    Mat3 awg3ToBand{};        // scene-linear AWG3 -> reflectance band weights
    Mat3 bandToExposure{};    // band weights -> layer exposure, grey = 1
    Triple printingResponse;  // print-stock sensitivity x printer lamp
    Vec3 timing{};            // printing-density offsets (printer lights)
    // Red and blue timed printing density -> the green one of the same grey: keeps the
    // negative's neutral scale neutral in printing density (green is left as it is).
    std::array<SampledFunction, 3> neutralBalance;

    Vec3 layerLogExposure(const Vec3& awg3Linear) const;
    // Dye amounts of the three layers at their log exposures, interimage included.
    Vec3 dyeAmountsAt(const Vec3& logExposure) const;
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
    Interimage interimage;
    // The scene colour (relative to grey) that is timed to print as grey: the grey card as the
    // camera side of the look delivers it.
    Vec3 timedGrey{1.0, 1.0, 1.0};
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
