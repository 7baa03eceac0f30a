/*
 * Sums over the wavelength bands to turn a spectral density into the density read through a
 * response, and inverts this for three dyes. The inversion builds a trial density from dye amounts
 * and lets Newton's method bring its three readings to the target.
 */
#include "densitometry.h"

#include <cmath>

namespace filmlab {

// The response must have a non-zero sum, which normalises the result: a flat density of 1 gives
// num / den = 0.1 and so 1.0.
double densityThrough(const Spectrum& r, const Spectrum& d)
{
    double num = 0.0, den = 0.0;
    for (int i = 0; i < kBands; ++i) {
        num += r[i] * std::pow(10.0, -d[i]);
        den += r[i];
    }
    return -std::log10(num / den);
}

Vec3 densitiesThrough(const Triple& r, const Spectrum& d)
{
    return {densityThrough(r[0], d), densityThrough(r[1], d), densityThrough(r[2], d)};
}

Spectrum spectralDensity(const Triple& dyes, const Spectrum& base, const Vec3& a)
{
    Spectrum s;
    for (int i = 0; i < kBands; ++i)
        s[i] = base[i] + a[0] * dyes[0][i] + a[1] * dyes[1][i] + a[2] * dyes[2][i];
    return s;
}

std::optional<Vec3> unmixDyeAmounts(const Triple& dyes, const Spectrum& base, const Triple& responses,
                                    const Vec3& target, const Vec3& start, std::string& error)
{
    auto residual = [&](const Vec3& a, Mat3& jac) {
        Spectrum d = spectralDensity(dyes, base, a);
        Spectrum t;
        for (int i = 0; i < kBands; ++i)
            t[i] = std::pow(10.0, -d[i]);
        Vec3 err{};
        for (int k = 0; k < 3; ++k) {
            double num = 0.0, den = 0.0;
            Vec3 moments{};
            for (int i = 0; i < kBands; ++i) {
                double w = responses[k][i] * t[i];
                num += w;
                den += responses[k][i];
                for (int j = 0; j < 3; ++j)
                    moments[j] += w * dyes[j][i];
            }
            err[k] = -std::log10(num / den) - target[k];
            // The ln 10 from differentiating 10^-d cancels the one from log10, and the two minus
            // signs cancel as well, so the plain ratio is the exact derivative.
            for (int j = 0; j < 3; ++j)
                jac[k][j] = moments[j] / num;
        }
        return err;
    };
    return solveNewton3(residual, start, 1e-12, 50, error);
}

}  // namespace filmlab
