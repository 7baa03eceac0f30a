#ifndef LUMBRA_FILMLAB_PRINT_H
#define LUMBRA_FILMLAB_PRINT_H
// The print: printer light on the print stock, its dyes, projection through a lamp, and
// the display rendering (CIE XYZ, adaptation, a viewing intent, Rec.709, BT.1886).
#include <limits>
#include <optional>
#include <string>

#include "colour.h"
#include "curve_fit.h"
#include "film_data.h"

namespace filmlab {

struct PrintModel {
    PrintStock stock;
    std::array<MonotoneCurve, 3> fittedCurves;  // Status A (empty for dye-amount sheets)
    std::array<SampledFunction, 3> dyeAmount;   // per layer, against its log10 exposure
    Vec3 printerLight{};                        // log10 printer lights, grey-balanced
    Vec3 aimPrinterLight{};                     // the same at the sheet's aim densities
    Spectrum lamp;                              // projection lamp
    Vec3 white{};                               // XYZ of the lamp through the print's D-min, lamp Y = 1
    const CieData* cie = nullptr;
    // Red and blue printing density -> the density that prints the grey of the green
    // one neutral (green is left as it is): the grey-scale calibration of the print.
    std::array<SampledFunction, 3> neutralBalance;

    // Print layer log exposures for a negative of printing density pd, with the printer
    // lights moved by `lightShift` (log10 units; one printer point is 0.025).
    Vec3 layerLogExposure(const Vec3& pd, const Vec3& lightShift) const;
    // The same after the grey-scale calibration.
    Vec3 balancedLogExposure(const Vec3& pd, const Vec3& lightShift) const;
    Spectrum spectralDensityAt(const Vec3& logExposure) const;
    Vec3 statusA(const Spectrum& d, const Densitometers& dens) const { return densitiesThrough(dens.statusA, d); }
    // Projected colour, XYZ with the lamp's own Y = 1.
    Vec3 project(const Spectrum& d) const;
};

struct PrintSetup {
    const PrintStock* stock = nullptr;
    const Densitometers* densitometers = nullptr;
    const CieData* cie = nullptr;
    Spectrum lamp;
};

// Balances the printer lights so that the reference negative's 18 % grey prints to the
// stock's aim densities. Empty, with the reason in error, when the stock's figures do not
// make a model (too few curve points, dyes that cannot be told apart, aim densities the
// stock cannot reach).
std::optional<PrintModel> buildPrintModel(const PrintSetup& setup, std::string& error);

// How the projected print is shown on a Rec.709 display.
struct ViewingIntent {
    // 0: the printed 18 % grey keeps its relative luminance (screen white = display white).
    // Otherwise the display luminance that it is brought to.
    double greyLuminance = 0.0;
    // Mid-tone contrast factor (exponent on relative luminance about grey).
    double exponent = 1.0;
    // The print's deepest black (its D-max on the screen) brought to display black.
    bool blackToZero = false;
    // Above 0: the LogC3 code value whose print is brought to display white (the densest negative
    // the chain hands the print), instead of the print's D-min. A print-film emulation for a video
    // deliverable spans the display's whole range, from the print's black to its brightest white.
    double whiteCode = 0.0;
    // Above this display level (0..1) the intent rolls smoothly onto white rather than clipping:
    // y -> k + (1 - k) tanh((y - k) / (1 - k)). 1: no roll-off.
    double knee = 1.0;
    // Above 0: display light under about this level is eased onto black, y -> y^2 / (y + t), so
    // that the steep dark code values between the print lattice's node at black and the next one
    // interpolate onto black too. 0: none.
    double toe = 0.0;
};

// What a rendering needs of the negatives it will print: the timed printing density of the
// thinnest negative the chain hands over (a stock's base). Without it (NaN) the deepest black is the
// print of the reference negative's base.
struct PrintedRange {
    double blackDensity = std::numeric_limits<double>::quiet_NaN();
};

// The display tone curve of an intent, per channel on white-relative linear light:
//   T(y) = (1 + B) y^p / (1 + B y^p),  T(0) = 0, T(1) = 1,
// with B chosen so that T(printGrey) = greyLuminance. Monotonic for B > -1; empty, with the
// reason in error, for an intent that would need B <= -1.
struct DisplayCurve {
    double p = 1.0;
    double b = 0.0;
    double operator()(double y) const;
};
std::optional<DisplayCurve> makeDisplayCurve(const ViewingIntent& intent, double printGreyLuminance,
                                             std::string& error);

struct DisplayRendering {
    Mat3 xyzToDisplay{};  // white-relative XYZ -> adapted linear Rec.709
    DisplayCurve curve;
    Vec3 black{0.0, 0.0, 0.0};  // white-relative display light taken as display black
    Vec3 top{1.0, 1.0, 1.0};    // and as display white
    double knee = 1.0;          // the intent's roll-off onto white
    double toe = 0.0;           // and its easing onto black
    bool adapted = true;        // false: the projection white is shown as it is
    Mat3 unadapt{};             // adapted Rec.709 -> unadapted Rec.709, white's largest channel 1
};
// Empty, with the reason in error, when the intent's curve cannot be made for this print.
std::optional<DisplayRendering> makeDisplayRendering(const PrintModel& print, const ViewingIntent& intent,
                                                     bool adaptToD65, const PrintedRange& range, std::string& error);

// Linear display RGB (0..1 after clipping) of a projected XYZ (lamp Y = 1).
Vec3 displayLinear(const DisplayRendering& r, const PrintModel& print, const Vec3& xyz);

}  // namespace filmlab

#endif
