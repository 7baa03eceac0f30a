#include "reference_negative.h"

#include <algorithm>
#include <cmath>

namespace filmlab {

double ReferenceNegative::density(double x)
{
    double s = 0.5 * (x + std::sqrt(x * x + kSoftness * kSoftness));
    return kGreyDensity + kGamma * std::log10((s + kBlackOffset) / (0.18 + kBlackOffset));
}

double ReferenceNegative::linearForDensity(double d)
{
    double s = (0.18 + kBlackOffset) * std::pow(10.0, (d - kGreyDensity) / kGamma) - kBlackOffset;
    // Densities at or under the floor have no exposure; they are held just above it so
    // the result stays finite (a real negative never reaches it, see the README).
    s = std::max(s, 1e-7);
    return s - kSoftness * kSoftness / (4.0 * s);
}

double ReferenceNegative::baseDensity()
{
    return kGreyDensity + kGamma * std::log10(kBlackOffset / (0.18 + kBlackOffset));
}

}  // namespace filmlab
