#ifndef LUMBRA_FILMLAB_CURVE_FIT_H
#define LUMBRA_FILMLAB_CURVE_FIT_H
// Smooth monotone fits of digitised characteristic curves, and sampled functions.
#include <array>
#include <optional>
#include <string>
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

// Empty, with the reason in error, for fewer than four points.
std::optional<MonotoneCurve> fitMonotoneCurve(const Samples& points, double spacing, double sigma, std::string& error);

// The same for the three channels of a sheet; false at the first that cannot be fitted.
bool fitMonotoneCurves(const std::array<Samples, 3>& points, double spacing, double sigma,
                       std::array<MonotoneCurve, 3>& out, std::string& error);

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
// grid of step du over the range of u (linear interpolation between the pairs). Empty, with
// the reason in error, unless there are two pairs or more and u rises strictly.
std::optional<SampledFunction> sampleFunction(const std::vector<double>& u, const std::vector<double>& v, double du,
                                              std::string& error);

// v(u) = u from -10 to 10: the channel a neutral balance leaves as it is.
SampledFunction identityFunction();

}  // namespace filmlab

#endif
