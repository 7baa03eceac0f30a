/*
 * Fits smooth rising curves to measured points and interpolates tabulated functions. A
 * MonotoneCurve is a floor plus Gaussian-integral steps at fixed centres, and fitMonotoneCurve
 * solves for the heights alone; as none may be negative, the curve cannot fall. A SampledFunction
 * holds values at a regular step, so evaluation finds its interval by division rather than by
 * search. sampleFunction validates its pairs before resampleRegularly, which relies on increasing
 * abscissae and a positive step.
 */
#include "curve_fit.h"

#include <algorithm>
#include <cmath>

namespace filmlab {

namespace {
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
double phiDensity(double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI); }

// sampleFunction once its pairs are known to be good.
SampledFunction resampleRegularly(const std::vector<double>& u, const std::vector<double>& v, double du)
{
    SampledFunction f;
    f.x0 = u.front();
    f.dx = du;
    // Only whole steps are kept: a span of 1.05 at du = 0.1 gives 11 samples, the last at 1.0 from
    // the start.
    size_t n = static_cast<size_t>(std::floor((u.back() - u.front()) / du)) + 1;
    f.y.resize(n);
    size_t k = 1;
    for (size_t i = 0; i < n; ++i) {
        double x = f.x0 + du * static_cast<double>(i);
        // x only grows, so k never has to go back and the whole pass is linear. The bound keeps k
        // on the last interval, where the clamp below absorbs rounding past the end.
        while (k + 1 < u.size() && u[k] < x)
            ++k;
        double t = (x - u[k - 1]) / (u[k] - u[k - 1]);
        f.y[i] = v[k - 1] + (v[k] - v[k - 1]) * std::clamp(t, 0.0, 1.0);
    }
    return f;
}
}  // namespace

double MonotoneCurve::operator()(double x) const
{
    double d = floor;
    for (size_t k = 0; k < mu.size(); ++k)
        d += amp[k] * phi((x - mu[k]) / sigma[k]);
    return d;
}

double MonotoneCurve::slope(double x) const
{
    double s = 0.0;
    // The derivative of the sum above; dividing by sigma comes from the chain rule. It is
    // non-negative as long as the amplitudes are.
    for (size_t k = 0; k < mu.size(); ++k)
        s += amp[k] * phiDensity((x - mu[k]) / sigma[k]) / sigma[k];
    return s;
}

std::optional<MonotoneCurve> fitMonotoneCurve(const Samples& pts, double spacing, double sigma, std::string& error)
{
    if (pts.x.size() < 4) {
        error = "a characteristic curve needs at least four points";
        return std::nullopt;
    }
    double lo = *std::min_element(pts.x.begin(), pts.x.end());
    double hi = *std::max_element(pts.x.begin(), pts.x.end());
    MonotoneCurve c;
    // One step per spacing across the range of the points. The small slack keeps the last centre
    // when repeated addition overshoots hi slightly: 0 to 1 at 0.25 gives five centres, so n is 6
    // with the floor. The spacing must be positive for the loop to end.
    for (double m = lo; m <= hi + 1e-9; m += spacing) {
        c.mu.push_back(m);
        c.sigma.push_back(sigma);
    }
    const size_t n = c.mu.size() + 1;  // unknown 0 is the floor
    // Normal equations of the least-squares problem, with a tiny ridge so that the
    // minimum is unique even where neighbouring steps overlap.
    std::vector<double> q(n * n, 0.0), b(n, 0.0), row(n);
    for (size_t p = 0; p < pts.x.size(); ++p) {
        row[0] = 1.0;
        // The model is linear in the floor and the heights because centres and width are fixed.
        // Each point therefore adds one row of plain coefficients.
        for (size_t k = 0; k < c.mu.size(); ++k)
            row[k + 1] = phi((pts.x[p] - c.mu[k]) / sigma);
        for (size_t i = 0; i < n; ++i) {
            b[i] += row[i] * pts.y[p];
            for (size_t j = 0; j < n; ++j)
                q[i * n + j] += row[i] * row[j];
        }
    }
    // This also keeps the diagonal above zero, which the division in the descent needs.
    for (size_t i = 0; i < n; ++i)
        q[i * n + i] += 1e-6;
    // Projected coordinate descent: converges to the unique non-negative minimum.
    std::vector<double> a(n, 0.0);
    a[0] = *std::min_element(pts.y.begin(), pts.y.end());
    for (int sweep = 0; sweep < 20000; ++sweep) {
        double change = 0.0;
        for (size_t i = 0; i < n; ++i) {
            // Half the derivative of the squared error for unknown i. Dividing it by the diagonal
            // gives the exact minimum along that unknown, and a negative result is cut to zero:
            // 0.2 - 0.3 / 1 becomes 0. The new value is stored at once, so the next unknown
            // already sees it.
            double g = -b[i];
            for (size_t j = 0; j < n; ++j)
                g += q[i * n + j] * a[j];
            double next = std::max(0.0, a[i] - g / q[i * n + i]);
            change = std::max(change, std::fabs(next - a[i]));
            a[i] = next;
        }
        // Stops when a whole sweep moves no unknown noticeably; otherwise the sweep limit ends the
        // search and the last values are used.
        if (change < 1e-13)
            break;
    }
    c.floor = a[0];
    c.amp.assign(a.begin() + 1, a.end());
    return c;
}

bool fitMonotoneCurves(const std::array<Samples, 3>& points, double spacing, double sigma,
                       std::array<MonotoneCurve, 3>& out, std::string& error)
{
    for (int k = 0; k < 3; ++k) {
        std::optional<MonotoneCurve> c = fitMonotoneCurve(points[k], spacing, sigma, error);
        if (!c)
            return false;
        // Curves are stored as they succeed, so after a failure out may already hold new values
        // for earlier channels.
        out[k] = std::move(*c);
    }
    return true;
}

FitError fitError(const MonotoneCurve& c, const Samples& pts, double xShift)
{
    FitError e;
    double acc = 0.0;
    for (size_t i = 0; i < pts.x.size(); ++i) {
        // The shift is added to the point's abscissa before evaluation, so the fitted curve itself
        // is left alone.
        double d = c(pts.x[i] + xShift) - pts.y[i];
        acc += d * d;
        e.maxAbs = std::max(e.maxAbs, std::fabs(d));
    }
    e.count = static_cast<int>(pts.x.size());
    // Without points the error is reported as zero instead of dividing by zero.
    e.rms = e.count ? std::sqrt(acc / e.count) : 0.0;
    return e;
}

double SampledFunction::operator()(double x) const
{
    double t = (x - x0) / dx;
    // Written as a negation so that NaN also ends here and never reaches the conversion to an
    // index. Left of the first sample the first value holds.
    if (!(t > 0.0))
        return y.front();
    double last = static_cast<double>(y.size() - 1);
    // Holds the last value to the right and guarantees that y[i + 1] exists below. With three
    // samples, t = 1.25 gives i = 1 and f = 0.25.
    if (t >= last)
        return y.back();
    size_t i = static_cast<size_t>(t);
    double f = t - static_cast<double>(i);
    return y[i] + (y[i + 1] - y[i]) * f;
}

std::optional<SampledFunction> sampleFunction(const std::vector<double>& u, const std::vector<double>& v, double du,
                                              std::string& error)
{
    if (u.size() < 2 || u.size() != v.size()) {
        error = "sampleFunction needs matching pairs";
        return std::nullopt;
    }
    if (!(du > 0.0)) {
        error = "sampleFunction needs a positive step";
        return std::nullopt;
    }
    // Equal neighbours are refused as well, since the interpolation divides by their difference;
    // the negated test also catches NaN.
    for (size_t i = 1; i < u.size(); ++i)
        if (!(u[i] > u[i - 1])) {
            error = "sampleFunction needs increasing abscissae";
            return std::nullopt;
        }
    return resampleRegularly(u, v, du);
}

// Holds 21 samples from -10 to 10. Outside that range it returns the end value, so an input of 12
// gives 10.
SampledFunction identityFunction() { return resampleRegularly({-10.0, 10.0}, {-10.0, 10.0}, 1.0); }

}  // namespace filmlab
