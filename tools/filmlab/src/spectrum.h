#ifndef LUMBRA_FILMLAB_SPECTRUM_H
#define LUMBRA_FILMLAB_SPECTRUM_H
// Spectra on the model's one wavelength grid, 360 to 780 nm in 5 nm steps: every
// quantity (sensitivities, dyes, lamps, colour-matching functions) is resampled onto it
// once, so that each integral of the model is a plain sum.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "csv_table.h"

namespace filmlab {

constexpr int kBands = 85;
constexpr double kStartNm = 360.0;
constexpr double kStepNm = 5.0;

inline double bandNm(int i) { return kStartNm + kStepNm * i; }

struct Spectrum {
    std::array<double, kBands> v{};
    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
};

// What a curve is taken to be outside the wavelengths where it was measured.
enum class Outside {
    Zero,  // sensitivities and responsivities: no response where none was measured
    Edge,  // dyes and transmittances: the nearest measured value
};

// Resamples digitised points. Points sharing a wavelength are averaged; the curve is
// linearly interpolated on a 1 nm grid, smoothed with a Gaussian of smoothNm (0: none)
// inside its measured range, then read at the model's bands. Empty, with the reason in
// error, for a curve of fewer than two points.
std::optional<Spectrum> resampleSamples(const Samples& s, Outside outside, double smoothNm, std::string& error);

// A log10 curve (spectral log sensitivity): interpolated and smoothed in log10, then
// 10^value inside the measured range, 0 outside. Fails as resampleSamples does.
std::optional<Spectrum> resampleLog10Samples(const Samples& s, double smoothNm, std::string& error);

// A regularly sampled spectrum (start, step, at least one value), linearly interpolated.
Spectrum resampleRegular(double startNm, double stepNm, const std::vector<double>& values);

Spectrum multiply(const Spectrum& a, const Spectrum& b);
Spectrum scaled(const Spectrum& a, double k);
double sum(const Spectrum& a);
double dot(const Spectrum& a, const Spectrum& b);
double peak(const Spectrum& a);

// Planck's law, relative spectral radiance (any scale).
Spectrum blackbody(double kelvin);

}  // namespace filmlab

#endif
