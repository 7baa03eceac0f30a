#ifndef LUMBRA_FILMLAB_CURVE_FIT_H
#define LUMBRA_FILMLAB_CURVE_FIT_H
// Smooth monotone fits of digitised characteristic curves, and sampled functions.
#include <vector>

#include "csv_table.h"

namespace filmlab {

// D(x) = floor + sum_k amp[k] * Phi((x - mu[k]) / sigma[k]) with every amp[k] >= 0 and
// floor >= 0: non-decreasing and infinitely smooth by construction, flat beyond the
// outermost centres. The centres sit on a fixed grid over the data, so the fit is a
// non-negative linear least-squares problem with a unique answer.
struct MonotoneCurve {
    double floor = 0.0;
    std::vector<double> sigma;
    std::vector<double> mu;
    std::vector<double> amp;

    double operator()(double x) const;
    double slope(double x) const;
};

MonotoneCurve fitMonotoneCurve(const Samples& points, double spacing, double sigma);

struct FitError {
    double rms = 0.0;
    double maxAbs = 0.0;
    int count = 0;
};
FitError fitError(const MonotoneCurve& c, const Samples& points, double xShift = 0.0);

// A function sampled on a regular grid, read by linear interpolation, constant beyond
// the ends.
struct SampledFunction {
    double x0 = 0.0;
    double dx = 1.0;
    std::vector<double> y;
    double operator()(double x) const;
};

// The function v(u) given as pairs with u strictly increasing, resampled on a regular
// grid of step du over the range of u (linear interpolation between the pairs).
SampledFunction sampleFunction(const std::vector<double>& u, const std::vector<double>& v, double du);

}  // namespace filmlab

#endif
