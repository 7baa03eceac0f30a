#ifndef LUMBRA_FILMLAB_COLOUR_H
#define LUMBRA_FILMLAB_COLOUR_H
// Colour science of the model: CIE 1931 2° observer and illuminants read from the
// system's colour-management data, daylight of any correlated colour temperature,
// chromatic adaptation, CIELAB, the AWG3 and Rec.709 primaries, the LogC3 curve and
// the BT.1886 display curve.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "spectrum.h"

namespace filmlab {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<std::array<double, 3>, 3>;

Vec3 mul(const Mat3& m, const Vec3& v);
Mat3 mul(const Mat3& a, const Mat3& b);
// Empty, with the reason in error, when m has no inverse.
std::optional<Mat3> inverse(const Mat3& m, std::string& error);
Mat3 diagonal(const Vec3& d);

// Newton's method on three unknowns. `residual(x, jacobian)` returns what is to become zero and
// fills its derivatives (row: residual, column: unknown). Stops when every residual is within
// `tolerance` or after `maxSteps` steps, returning x; empty, with the reason in error, when the
// Jacobian is singular.
std::optional<Vec3> solveNewton3(const std::function<Vec3(const Vec3&, Mat3&)>& residual, Vec3 x, double tolerance,
                                 int maxSteps, std::string& error);

struct CieData {
    Spectrum xBar, yBar, zBar;
    Spectrum d65, d55, a;
    Spectrum s0, s1, s2;  // daylight basis
};

// Reads <dir>/cmf/CIE1931-2deg-XYZ.cmf, <dir>/illuminant/CIE-{D65,D55,A}.sp and
// <dir>/ref/CIE-1986-daylight-SPD.cmf. Empty, with the file concerned in error, on failure.
std::optional<CieData> loadCieData(const std::string& dir, std::string& error);

// CIE daylight of correlated colour temperature cct (4000 K to 25000 K), relative to
// 100 at 560 nm.
Spectrum daylight(const CieData& cie, double cct);

// Tristimulus values of a spectral power distribution, scaled so that `white` has Y = 1.
Vec3 spectrumToXyz(const CieData& cie, const Spectrum& power, const Spectrum& white);
// Unscaled sums (for callers that normalise themselves).
Vec3 spectrumToXyzRaw(const CieData& cie, const Spectrum& power);

Vec3 xyzFromChromaticity(double x, double y);  // Y = 1
Vec3 chromaticity(const Vec3& xyz);            // x, y, Y

// Linear Bradford adaptation taking colours seen under `fromWhite` to `toWhite`.
Mat3 bradford(const Vec3& fromWhite, const Vec3& toWhite);

Vec3 xyzToLab(const Vec3& xyz, const Vec3& white);
Vec3 labToXyz(const Vec3& lab, const Vec3& white);
double labChroma(const Vec3& lab);

// McCamy's approximation of the correlated colour temperature from chromaticity.
double correlatedColourTemperature(const Vec3& xyz);

// The working and the display primaries, both with the D65 white.
Mat3 awg3ToXyz();
Mat3 xyzToAwg3();
Mat3 rec709ToXyz();
Mat3 xyzToRec709();
Vec3 d65WhiteXyz();

// The working encoding, with the pipeline's own constants.
double logc3Encode(double linear);
double logc3Decode(double code);

// BT.1886 with a zero black level: code = L^(1/2.4), L clamped to 0..1.
double bt1886Encode(double relativeLuminance);
double bt1886Decode(double code);

}  // namespace filmlab

#endif
