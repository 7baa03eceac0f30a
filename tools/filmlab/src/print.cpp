#include "print.h"

#include <algorithm>
#include <cmath>

#include "reference_negative.h"

namespace filmlab {

namespace {

// Print curves are steep (gamma about 3): a finer fit grid than the negative's.
constexpr double kPrintFitSpacing = 0.08;
constexpr double kPrintFitSigma = 0.1;
constexpr double kAmountLo = -4.0, kAmountHi = 5.0, kAmountStep = 0.0025;

std::optional<double> solveExposureForAmount(const SampledFunction& f, double amount, std::string& error)
{
    // Dye amount rises with exposure; bisection over the tabulated range.
    double lo = f.x0, hi = f.x0 + f.dx * static_cast<double>(f.y.size() - 1);
    if (!(amount > f(lo)) || !(amount < f(hi))) {
        error = "the aim density is outside the print stock's range";
        return std::nullopt;
    }
    for (int i = 0; i < 200; ++i) {
        double mid = 0.5 * (lo + hi);
        (f(mid) < amount ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

Vec3 PrintModel::layerLogExposure(const Vec3& pd, const Vec3& shift) const
{
    return {printerLight[0] + shift[0] - pd[0], printerLight[1] + shift[1] - pd[1], printerLight[2] + shift[2] - pd[2]};
}

Vec3 PrintModel::balancedLogExposure(const Vec3& pd, const Vec3& shift) const
{
    return layerLogExposure({neutralBalance[0](pd[0]), pd[1], neutralBalance[2](pd[2])}, shift);
}

Spectrum PrintModel::spectralDensityAt(const Vec3& logH) const
{
    Vec3 a = {dyeAmount[0](logH[0]), dyeAmount[1](logH[1]), dyeAmount[2](logH[2])};
    return spectralDensity(stock.dyes, stock.base, a);
}

Vec3 PrintModel::project(const Spectrum& d) const
{
    Spectrum t;
    for (int i = 0; i < kBands; ++i)
        t[i] = lamp[i] * std::pow(10.0, -d[i]);
    return spectrumToXyz(*cie, t, lamp);
}

std::optional<PrintModel> buildPrintModel(const PrintSetup& s, std::string& error)
{
    PrintModel m;
    m.stock = *s.stock;
    m.lamp = s.lamp;
    m.cie = s.cie;
    const Triple& statusA = s.densitometers->statusA;
    int n = static_cast<int>(std::lround((kAmountHi - kAmountLo) / kAmountStep)) + 1;
    for (int k = 0; k < 3; ++k) {
        m.dyeAmount[k].x0 = kAmountLo;
        m.dyeAmount[k].dx = kAmountStep;
        m.dyeAmount[k].y.resize(n);
    }
    if (m.stock.curvesAreDyeAmounts) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                m.dyeAmount[k].y[i] = m.stock.dyeAmountCurves[k](kAmountLo + kAmountStep * i);
    } else {
        // The sheet's grey scale in Status A, unmixed into the three dye amounts at each
        // exposure step; the print's D-min is carried by the amounts at the foot.
        if (!fitMonotoneCurves(m.stock.curves, kPrintFitSpacing, kPrintFitSigma, m.fittedCurves, error))
            return std::nullopt;
        Vec3 a{0.05, 0.05, 0.05};
        for (int i = 0; i < n; ++i) {
            double x = kAmountLo + kAmountStep * i;
            Vec3 target = {m.fittedCurves[0](x), m.fittedCurves[1](x), m.fittedCurves[2](x)};
            std::optional<Vec3> next = unmixDyeAmounts(m.stock.dyes, m.stock.base, statusA, target, a, error);
            if (!next)
                return std::nullopt;
            a = *next;
            for (int k = 0; k < 3; ++k)
                m.dyeAmount[k].y[i] = a[k];
        }
    }
    // Printer lights, first as the sheet balances them: the dye amounts of a grey at the
    // aim densities, the exposure each layer needs for its amount, less the reference
    // grey's printing density.
    Vec3 start = {m.dyeAmount[0](0.0), m.dyeAmount[1](0.0), m.dyeAmount[2](0.0)};
    std::optional<Vec3> aim = unmixDyeAmounts(m.stock.dyes, m.stock.base, statusA, m.stock.aimDensity, start, error);
    if (!aim)
        return std::nullopt;
    for (int k = 0; k < 3; ++k) {
        std::optional<double> logH = solveExposureForAmount(m.dyeAmount[k], (*aim)[k], error);
        if (!logH)
            return std::nullopt;
        m.printerLight[k] = *logH + ReferenceNegative::kGreyDensity;
    }
    Vec3 dmin = {m.dyeAmount[0].y.front(), m.dyeAmount[1].y.front(), m.dyeAmount[2].y.front()};
    m.white = m.project(spectralDensity(m.stock.dyes, m.stock.base, dmin));
    m.aimPrinterLight = m.printerLight;

    // Then trimmed so that the grey is neutral on this lamp: the aim densities belong to
    // a laboratory's projector and densitometer, and through our lamp and dyes they
    // leave the grey a little blue. The trim keeps the green aim density and moves red
    // and blue until the grey has the screen white's chromaticity.
    Vec3 w = chromaticity(m.white);
    auto residual = [&](const Vec3& light) {
        Vec3 pd = {ReferenceNegative::kGreyDensity, ReferenceNegative::kGreyDensity, ReferenceNegative::kGreyDensity};
        Vec3 logH = {light[0] - pd[0], light[1] - pd[1], light[2] - pd[2]};
        Spectrum d = m.spectralDensityAt(logH);
        Vec3 c = chromaticity(m.project(d));
        return Vec3{c[0] - w[0], c[1] - w[1], densityThrough(statusA[1], d) - m.stock.aimDensity[1]};
    };
    for (int iter = 0; iter < 30; ++iter) {
        Vec3 r0 = residual(m.printerLight);
        if (std::max({std::fabs(r0[0]), std::fabs(r0[1]), std::fabs(r0[2])}) < 1e-12)
            break;
        Mat3 jac{};
        const double h = 1e-6;
        for (int j = 0; j < 3; ++j) {
            Vec3 l = m.printerLight;
            l[j] += h;
            Vec3 r1 = residual(l);
            for (int i = 0; i < 3; ++i)
                jac[i][j] = (r1[i] - r0[i]) / h;
        }
        std::optional<Mat3> inv = inverse(jac, error);
        if (!inv)
            return std::nullopt;
        Vec3 step = mul(*inv, r0);
        for (int k = 0; k < 3; ++k)
            m.printerLight[k] -= step[k];
    }

    // Grey-scale calibration: printer lights balance one grey only, and the three
    // layers' curves are not parallel, so lighter and darker greys drift in colour. At
    // each printing density of the neutral scale, the red and blue densities that print
    // the screen white's chromaticity are found (damped Newton, walking out from grey so
    // that each step starts from its neighbour's answer).
    const double lo = -0.3, hi = 2.8, step = 0.005;
    int count = static_cast<int>(std::lround((hi - lo) / step)) + 1;
    int greyIndex = static_cast<int>(std::lround((ReferenceNegative::kGreyDensity - lo) / step));
    std::vector<double> pdR(count), pdB(count);
    auto chromaResidual = [&](double p, double r, double b) {
        Vec3 c = chromaticity(m.project(m.spectralDensityAt(m.layerLogExposure({r, p, b}, {0.0, 0.0, 0.0}))));
        return std::array<double, 2>{c[0] - w[0], c[1] - w[1]};
    };
    auto solveAt = [&](int i, double r, double b) {
        double p = lo + step * i;
        for (int iter = 0; iter < 40; ++iter) {
            auto f = chromaResidual(p, r, b);
            if (std::max(std::fabs(f[0]), std::fabs(f[1])) < 1e-10)
                break;
            const double h = 1e-5;
            auto fr = chromaResidual(p, r + h, b), fb = chromaResidual(p, r, b + h);
            double j00 = (fr[0] - f[0]) / h, j01 = (fb[0] - f[0]) / h;
            double j10 = (fr[1] - f[1]) / h, j11 = (fb[1] - f[1]) / h;
            // (J^T J + lambda I) step = J^T f; lambda keeps the step small where the
            // print no longer responds (beyond D-max, into D-min).
            double lambda = 1e-9;
            double a00 = j00 * j00 + j10 * j10 + lambda, a01 = j00 * j01 + j10 * j11;
            double a11 = j01 * j01 + j11 * j11 + lambda;
            double g0 = j00 * f[0] + j10 * f[1], g1 = j01 * f[0] + j11 * f[1];
            double det = a00 * a11 - a01 * a01;
            double dr = (a11 * g0 - a01 * g1) / det, db = (a00 * g1 - a01 * g0) / det;
            dr = std::clamp(dr, -0.05, 0.05);
            db = std::clamp(db, -0.05, 0.05);
            r -= dr;
            b -= db;
        }
        // Where the print stops responding the correction is held to a sane range.
        pdR[i] = std::clamp(r, p - 0.3, p + 0.3);
        pdB[i] = std::clamp(b, p - 0.3, p + 0.3);
    };
    double g0 = ReferenceNegative::kGreyDensity;
    solveAt(greyIndex, g0, g0);
    for (int i = greyIndex + 1; i < count; ++i)
        solveAt(i, pdR[i - 1] + step, pdB[i - 1] + step);
    for (int i = greyIndex - 1; i >= 0; --i)
        solveAt(i, pdR[i + 1] - step, pdB[i + 1] - step);
    std::vector<double> grid(count);
    for (int i = 0; i < count; ++i)
        grid[i] = lo + step * i;
    for (int k : {0, 2}) {
        std::optional<SampledFunction> f = sampleFunction(grid, k == 0 ? pdR : pdB, step, error);
        if (!f)
            return std::nullopt;
        m.neutralBalance[k] = std::move(*f);
    }
    m.neutralBalance[1] = identityFunction();
    return m;
}

double DisplayCurve::operator()(double y) const
{
    y = std::max(y, 0.0);
    double yp = std::pow(y, p);
    return (1.0 + b) * yp / (1.0 + b * yp);
}

std::optional<DisplayCurve> makeDisplayCurve(const ViewingIntent& intent, double g, std::string& error)
{
    DisplayCurve c;
    c.p = intent.exponent;
    // Without a grey of its own the intent keeps the printed grey where it is.
    double gp = std::pow(g, c.p), t = intent.greyLuminance > 0.0 ? intent.greyLuminance : g;
    c.b = (t - gp) / (gp * (1.0 - t));
    if (!(c.b > -1.0)) {
        error = "viewing intent out of reach of the display curve";
        return std::nullopt;
    }
    return c;
}

std::optional<DisplayRendering> makeDisplayRendering(const PrintModel& print, const ViewingIntent& intent,
                                                     bool adaptToD65, const PrintedRange& range, std::string& error)
{
    DisplayRendering r;
    Mat3 toRec709 = xyzToRec709();
    Vec3 d65 = d65WhiteXyz();
    Vec3 w = {print.white[0] / print.white[1], 1.0, print.white[2] / print.white[1]};
    r.xyzToDisplay = mul(toRec709, bradford(w, d65));
    r.adapted = adaptToD65;
    if (!adaptToD65) {
        r.unadapt = mul(toRec709, mul(bradford(d65, w), rec709ToXyz()));
        Vec3 white = mul(r.unadapt, Vec3{1.0, 1.0, 1.0});
        double k = 1.0 / std::max({white[0], white[1], white[2]});
        for (auto& row : r.unadapt)
            for (double& v : row)
                v *= k;
    }
    // The printed reference grey sets the display curve.
    Vec3 grey = print.project(print.spectralDensityAt(print.layerLogExposure(
        {ReferenceNegative::kGreyDensity, ReferenceNegative::kGreyDensity, ReferenceNegative::kGreyDensity},
        {0.0, 0.0, 0.0})));
    double greyY = grey[1] / print.white[1];
    // Display RGB (white-relative, adapted) of the print of a grey of printing density `density`.
    auto printed = [&](double density) {
        Vec3 d = {density, density, density};
        Vec3 xyz = print.project(print.spectralDensityAt(print.balancedLogExposure(d, {0.0, 0.0, 0.0})));
        return mul(r.xyzToDisplay, Vec3{xyz[0] / print.white[1], xyz[1] / print.white[1], xyz[2] / print.white[1]});
    };
    auto luminance = [](const Vec3& rgb) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; };
    if (intent.blackToZero) {
        // The print of the thinnest negative, the most light the print takes in this chain, per
        // channel: a D-max that is not quite neutral still lands on display black.
        r.black = printed(std::isnan(range.blackDensity) ? ReferenceNegative::baseDensity() : range.blackDensity);
    }
    if (intent.whiteCode > 0.0)
        r.top = printed(ReferenceNegative::density(logc3Decode(intent.whiteCode)));
    for (int k = 0; k < 3; ++k)
        if (!(r.top[k] > r.black[k])) {
            error = "the print's white is not above its black";
            return std::nullopt;
        }
    greyY = (greyY - luminance(r.black)) / (luminance(r.top) - luminance(r.black));
    r.knee = intent.knee;
    r.toe = intent.toe;
    std::optional<DisplayCurve> curve = makeDisplayCurve(intent, greyY, error);
    if (!curve)
        return std::nullopt;
    r.curve = *curve;
    return r;
}

Vec3 displayLinear(const DisplayRendering& r, const PrintModel& print, const Vec3& xyz)
{
    Vec3 rel = {xyz[0] / print.white[1], xyz[1] / print.white[1], xyz[2] / print.white[1]};
    Vec3 rgb = mul(r.xyzToDisplay, rel);
    for (int k = 0; k < 3; ++k) {
        double& v = rgb[k];
        v = r.curve((v - r.black[k]) / (r.top[k] - r.black[k]));
        if (r.toe > 0.0 && v > 0.0)
            v = v * v / (v + r.toe);
        if (r.knee < 1.0 && v > r.knee)
            v = r.knee + (1.0 - r.knee) * std::tanh((v - r.knee) / (1.0 - r.knee));
    }
    if (!r.adapted)
        rgb = mul(r.unadapt, rgb);
    for (double& v : rgb)
        v = std::clamp(v, 0.0, 1.0);
    return rgb;
}

}  // namespace filmlab
