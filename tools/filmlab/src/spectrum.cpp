/*
 * Brings measured curves onto the common band grid and does the band-by-band arithmetic on the
 * result. Digitised points are merged and sorted, interpolated at 1 nm, optionally smoothed, and
 * then read at every fifth nanometre. Regularly spaced data skips the fine grid and is
 * interpolated directly at the bands.
 */
#include "spectrum.h"

#include <algorithm>
#include <cmath>

namespace filmlab {

namespace {

// Averages points at equal wavelength and sorts, so that vertical steps in the
// digitisation become one point and interpolation is well defined.
Samples mergeDuplicates(const Samples& s)
{
    std::vector<std::pair<double, double>> pts;
    for (size_t i = 0; i < s.x.size(); ++i)
        pts.emplace_back(s.x[i], s.y[i]);
    std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Samples out;
    for (size_t i = 0; i < pts.size();) {
        size_t j = i;
        double acc = 0.0;
        // Only exactly equal wavelengths are merged: values 1 and 3 at 500 nm become a single 2.
        // This leaves x strictly increasing, so interp never divides by zero.
        while (j < pts.size() && pts[j].first == pts[i].first)
            acc += pts[j++].second;
        out.x.push_back(pts[i].first);
        out.y.push_back(acc / static_cast<double>(j - i));
        i = j;
    }
    return out;
}

// Needs at least one point and ascending x; beyond either end it holds the end value. Between 400
// nm at 1 and 410 nm at 3, 405 nm gives 2.
double interp(const Samples& s, double x)
{
    if (x <= s.x.front())
        return s.y.front();
    if (x >= s.x.back())
        return s.y.back();
    // The early returns above keep k between 1 and size - 1, so both neighbours exist.
    size_t k = static_cast<size_t>(std::upper_bound(s.x.begin(), s.x.end(), x) - s.x.begin());
    double x0 = s.x[k - 1], x1 = s.x[k];
    double t = (x - x0) / (x1 - x0);
    return s.y[k - 1] + (s.y[k] - s.y[k - 1]) * t;
}

// Fine grid 1 nm from 350 to 790 nm so that smoothing near the band edges sees real data.
constexpr double kFineStart = 350.0;
constexpr int kFineCount = 441;

// y is filled at every grid point, with the end values beyond the data; inside marks the points
// within the measured range, so each caller can decide what the rest means.
struct Fine {
    std::vector<double> y;
    std::vector<bool> inside;
};

// `raw` holds at least two points.
Fine fineCurve(const Samples& raw, double smoothNm)
{
    Samples s = mergeDuplicates(raw);
    Fine f;
    f.y.resize(kFineCount);
    f.inside.resize(kFineCount);
    for (int i = 0; i < kFineCount; ++i) {
        double nm = kFineStart + i;
        f.inside[i] = nm >= s.x.front() && nm <= s.x.back();
        f.y[i] = interp(s, nm);
    }
    if (smoothNm > 0.0) {
        // A separate buffer, so each average reads unsmoothed neighbours.
        std::vector<double> out(kFineCount);
        // The Gaussian is cut at three sigma: 2.5 nm gives 8 samples on each side.
        int half = static_cast<int>(std::ceil(3.0 * smoothNm));
        for (int i = 0; i < kFineCount; ++i) {
            if (!f.inside[i]) {
                out[i] = f.y[i];
                continue;
            }
            double acc = 0.0, wsum = 0.0;
            for (int d = -half; d <= half; ++d) {
                int j = i + d;
                // Held end values must not weigh on the average near an edge. Dividing by the
                // weights actually used makes up for those skipped, and wsum is at least 1 from
                // the centre point.
                if (j < 0 || j >= kFineCount || !f.inside[j])
                    continue;
                double w = std::exp(-0.5 * d * d / (smoothNm * smoothNm));
                acc += w * f.y[j];
                wsum += w;
            }
            out[i] = acc / wsum;
        }
        f.y = out;
    }
    return f;
}

bool enoughPoints(const Samples& s, std::string& error)
{
    if (s.x.size() >= 2)
        return true;
    error = "a spectral curve needs at least two points";
    return false;
}

}  // namespace

std::optional<Spectrum> resampleSamples(const Samples& s, Outside outside, double smoothNm, std::string& error)
{
    if (!enoughPoints(s, error))
        return std::nullopt;
    Fine f = fineCurve(s, smoothNm);
    Spectrum out;
    for (int b = 0; b < kBands; ++b) {
        // Band 0 reads index 10 and band 84 index 430, both exact grid points.
        int i = static_cast<int>(bandNm(b) - kFineStart);
        out[b] = (!f.inside[i] && outside == Outside::Zero) ? 0.0 : f.y[i];
    }
    return out;
}

std::optional<Spectrum> resampleLog10Samples(const Samples& s, double smoothNm, std::string& error)
{
    if (!enoughPoints(s, error))
        return std::nullopt;
    Fine f = fineCurve(s, smoothNm);
    Spectrum out;
    for (int b = 0; b < kBands; ++b) {
        int i = static_cast<int>(bandNm(b) - kFineStart);
        // Zero has no logarithm, so "no response" is set here, after the return to linear; the
        // held end value would give a false response instead.
        out[b] = f.inside[i] ? std::pow(10.0, f.y[i]) : 0.0;
    }
    return out;
}

Spectrum resampleRegular(double startNm, double stepNm, const std::vector<double>& values)
{
    Samples s;
    for (size_t i = 0; i < values.size(); ++i) {
        s.x.push_back(startNm + stepNm * static_cast<double>(i));
        s.y.push_back(values[i]);
    }
    Spectrum out;
    for (int b = 0; b < kBands; ++b)
        out[b] = interp(s, bandNm(b));
    return out;
}

Spectrum multiply(const Spectrum& a, const Spectrum& b)
{
    Spectrum r;
    for (int i = 0; i < kBands; ++i)
        r[i] = a[i] * b[i];
    return r;
}

Spectrum scaled(const Spectrum& a, double k)
{
    Spectrum r;
    for (int i = 0; i < kBands; ++i)
        r[i] = a[i] * k;
    return r;
}

// The 5 nm step is not multiplied in, so this and dot are proportional to integrals; the factor
// cancels in ratios.
double sum(const Spectrum& a)
{
    double s = 0.0;
    for (int i = 0; i < kBands; ++i)
        s += a[i];
    return s;
}

double dot(const Spectrum& a, const Spectrum& b)
{
    double s = 0.0;
    for (int i = 0; i < kBands; ++i)
        s += a[i] * b[i];
    return s;
}

double peak(const Spectrum& a)
{
    double p = a[0];
    for (int i = 1; i < kBands; ++i)
        p = std::max(p, a[i]);
    return p;
}

Spectrum blackbody(double kelvin)
{
    const double c2 = 1.4388e-2;  // m K
    Spectrum r;
    for (int i = 0; i < kBands; ++i) {
        double lm = bandNm(i) * 1e-9;
        r[i] = 1.0 / (std::pow(lm, 5.0) * (std::exp(c2 / (lm * kelvin)) - 1.0));
    }
    // Index 40, the 560 nm band, becomes 1. The value is saved first because the loop also
    // overwrites that band.
    double norm = r[(560 - 360) / 5];
    for (int i = 0; i < kBands; ++i)
        r[i] /= norm;
    return r;
}

}  // namespace filmlab
