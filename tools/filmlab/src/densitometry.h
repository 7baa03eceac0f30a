#ifndef LUMBRA_FILMLAB_DENSITOMETRY_H
#define LUMBRA_FILMLAB_DENSITOMETRY_H
// Densities as a densitometer (Status A, Status M) or a print stock (printing density)
// reads them, and the inverse: the dye amounts that give a measured density triple.
#include <array>
#include <optional>
#include <string>

#include "colour.h"
#include "spectrum.h"

namespace filmlab {

using Triple = std::array<Spectrum, 3>;  // red, green, blue (or cyan, magenta, yellow)

// -log10( sum r(l) 10^-D(l) / sum r(l) ): the density of spectral density D seen through
// the spectral response r.
double densityThrough(const Spectrum& response, const Spectrum& spectralDensity);
Vec3 densitiesThrough(const Triple& responses, const Spectrum& spectralDensity);

// base(l) + sum_k amounts[k] * dyes[k](l)
Spectrum spectralDensity(const Triple& dyes, const Spectrum& base, const Vec3& amounts);

// Newton's method on the dye amounts so that the densities of the resulting spectral
// density through `responses` equal `target`. The Jacobian is exact: the derivative of
// one density with respect to one dye amount is that dye's mean over the transmitted,
// response-weighted spectrum. Starts from `start`; returns the amounts after at most
// 50 steps or when every density is within 1e-12; empty, with the reason in error, when the
// dyes cannot be told apart through the responses (a singular Jacobian).
std::optional<Vec3> unmixDyeAmounts(const Triple& dyes, const Spectrum& base, const Triple& responses,
                                    const Vec3& target, const Vec3& start, std::string& error);

}  // namespace filmlab

#endif
