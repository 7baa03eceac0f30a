#include "negative.h"

#include <algorithm>
#include <cmath>

#include "reference_negative.h"

namespace filmlab {

namespace {

// Fit grid of the negative's curves: steps 0.15 log E apart, each 0.2 wide; together
// they follow the digitised points within a few thousandths of density.
constexpr double kNegativeFitSpacing = 0.15;
constexpr double kNegativeFitSigma = 0.2;
// Dye amounts are tabulated over this log exposure range (far past the data, where the
// fitted curves are flat).
constexpr double kAmountLo = -5.0, kAmountHi = 4.0, kAmountStep = 0.005;
// Layer exposure is held off zero smoothly below this fraction of a grey exposure.
constexpr double kExposureFloor = 1e-3;
// A reflectance cannot be negative: a colour outside what the three smooth bands can make
// asks one band for less than nothing. Such colours are desaturated towards the grey of
// the same mean band weight, just enough that no band falls below this fraction of it
// (a smooth maximum of the needed factors, so the gamut edge has no crease).
constexpr double kBandFloor = 0.05;
constexpr double kBandSoftness = 12.0;
constexpr double kBandGreyFloor = 1e-4;

double logistic(double t) { return 1.0 / (1.0 + std::exp(-t)); }

// Inhibition cannot take a layer below the dye it forms unexposed. Within this much of that
// floor an amount is eased onto it (C1, exponential), above it the amount is left exact, so
// the grey scale, which never goes below its own foot, is untouched.
constexpr double kFloorEase = 0.1;

double easeOntoFloor(double amount, double floor)
{
    double d = amount - (floor - kFloorEase);
    return d >= kFloorEase ? amount : floor - kFloorEase + kFloorEase * std::exp(d / kFloorEase - 1.0);
}

}  // namespace

Triple reflectanceBasis()
{
    // Edges at 490 and 585 nm, 12 nm soft: blue, green and red thirds of the spectrum.
    Triple b;
    for (int i = 0; i < kBands; ++i) {
        double nm = bandNm(i);
        double up1 = logistic((nm - 490.0) / 12.0), up2 = logistic((nm - 585.0) / 12.0);
        b[2][i] = 1.0 - up1;
        b[1][i] = up1 - up2;
        b[0][i] = up2;
    }
    return b;
}

Vec3 NegativeModel::layerLogExposure(const Vec3& rgb) const
{
    Vec3 w = mul(awg3ToBand, rgb);
    // The grey it desaturates towards, held smoothly above zero so that a colour whose bands
    // average to nothing or less (deep under black) goes to black without a step.
    double raw = (w[0] + w[1] + w[2]) / 3.0;
    double mean = 0.5 * (raw + std::sqrt(raw * raw + kBandGreyFloor * kBandGreyFloor));
    double need = 1.0;
    for (int j = 0; j < 3; ++j) {
        double a = (mean - w[j]) / (mean * (1.0 - kBandFloor));
        if (a > 0.0)
            need += std::pow(a, kBandSoftness);
    }
    double s = std::pow(need, -1.0 / kBandSoftness);
    for (int j = 0; j < 3; ++j)
        w[j] = mean + s * (w[j] - mean);
    Vec3 e = mul(bandToExposure, w);
    Vec3 out;
    for (int k = 0; k < 3; ++k)
        out[k] = std::log10(0.5 * (e[k] + std::sqrt(e[k] * e[k] + kExposureFloor * kExposureFloor)));
    return out;
}

double Interimage::strengthAt(double level) const
{
    auto smooth = [](double a, double b, double x) {
        double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    double rise = smooth(lowLevel, highLevel, level) * (1.0 - smooth(fadeLevel, fadeEnd, level));
    return strength + (highStrength - strength) * rise;
}

Vec3 Interimage::amounts(const Vec3& dev, double level, Mat3* jacobian) const
{
    double s = strengthAt(level);
    Vec3 a;
    for (int k = 0; k < 3; ++k) {
        double lead = 0.0;
        for (int j = 0; j < 3; ++j)
            lead += dev[k] - dev[j];
        double d = s * received[k] * lead / limit;
        a[k] = dev[k] + limit * std::tanh(d);
        if (jacobian) {
            double g = s * received[k] / (std::cosh(d) * std::cosh(d));
            for (int j = 0; j < 3; ++j)
                (*jacobian)[k][j] = j == k ? 1.0 + 2.0 * g : -g;
        }
    }
    return a;
}

Vec3 NegativeModel::dyeAmountsAt(const Vec3& logE) const
{
    Vec3 dev = {development[0](logE[0]), development[1](logE[1]), development[2](logE[2])};
    Vec3 a = interimage.amounts(dev, (logE[0] + logE[1] + logE[2]) / 3.0);
    for (int k = 0; k < 3; ++k)
        a[k] = easeOntoFloor(a[k], amountFloor[k]);
    return a;
}

Spectrum NegativeModel::spectralDensityAt(const Vec3& logE) const
{
    return spectralDensity(stock.dyes, stock.dmin, dyeAmountsAt(logE));
}

Vec3 NegativeModel::printingDensity(const Spectrum& d) const { return densitiesThrough(printingResponse, d); }

Vec3 NegativeModel::timedPrintingDensity(const Vec3& rgb) const
{
    Vec3 pd = printingDensity(spectralDensityAt(layerLogExposure(rgb)));
    Vec3 t = {pd[0] - timing[0], pd[1] - timing[1], pd[2] - timing[2]};
    return {neutralBalance[0](t[0]), t[1], neutralBalance[2](t[2])};
}

std::optional<NegativeModel> buildNegativeModel(const NegativeSetup& s, std::string& error)
{
    NegativeModel m;
    m.stock = *s.stock;
    m.printingResponse = s.printingResponse;
    const Triple& statusM = s.densitometers->statusM;

    // Dye amounts along the datasheet's grey scale: at each exposure, the amounts that,
    // over the stock's spectral D-min, read the fitted curves in Status M. Where the
    // sheet's D-min reads a little above the curves' foot the amounts there are slightly
    // negative; the curves are what the model must reproduce.
    if (!fitMonotoneCurves(m.stock.curves, kNegativeFitSpacing, kNegativeFitSigma, m.fittedCurves, error))
        return std::nullopt;
    int n = static_cast<int>(std::lround((kAmountHi - kAmountLo) / kAmountStep)) + 1;
    for (int k = 0; k < 3; ++k) {
        m.dyeAmount[k].x0 = kAmountLo;
        m.dyeAmount[k].dx = kAmountStep;
        m.dyeAmount[k].y.resize(n);
    }
    Vec3 a{};
    for (int i = 0; i < n; ++i) {
        double x = kAmountLo + kAmountStep * i;
        Vec3 target;
        for (int k = 0; k < 3; ++k)
            target[k] = m.fittedCurves[k](x);
        std::optional<Vec3> next = unmixDyeAmounts(m.stock.dyes, m.stock.dmin, statusM, target, a, error);
        if (!next)
            return std::nullopt;
        a = *next;
        for (int k = 0; k < 3; ++k)
            m.dyeAmount[k].y[i] = a[k];
    }
    // Development: at each exposure of the grey scale, the layers' own development that the
    // interimage inhibition turns into the grey scale's amounts (Newton, from the neighbour's
    // answer). Sampled on the same grid, the grey scale comes back as the sheet has it.
    m.interimage = s.interimage;
    for (int k = 0; k < 3; ++k) {
        m.development[k] = m.dyeAmount[k];
        m.amountFloor[k] = *std::min_element(m.dyeAmount[k].y.begin(), m.dyeAmount[k].y.end());
    }
    Vec3 dev = {m.dyeAmount[0].y[0], m.dyeAmount[1].y[0], m.dyeAmount[2].y[0]};
    for (int i = 0; i < n; ++i) {
        Vec3 target = {m.dyeAmount[0].y[i], m.dyeAmount[1].y[i], m.dyeAmount[2].y[i]};
        double level = kAmountLo + kAmountStep * i;
        auto residual = [&](const Vec3& d, Mat3& jac) {
            Vec3 a = m.interimage.amounts(d, level, &jac);
            return Vec3{a[0] - target[0], a[1] - target[1], a[2] - target[2]};
        };
        std::optional<Vec3> solved = solveNewton3(residual, dev, 1e-12, 50, error);
        if (!solved)
            return std::nullopt;
        dev = *solved;
        for (int k = 0; k < 3; ++k)
            m.development[k].y[i] = dev[k];
    }

    // Scene colour to layer exposure. The scene-linear AWG3 colour is taken as a
    // reflectance lit by the scene illuminant, reconstructed from the smooth basis so that
    // its colour (adapted to the AWG3 white) is the input; each layer's exposure is
    // relative to 18 % grey under the design illuminant.
    const CieData& cie = *s.cie;
    Triple basis = reflectanceBasis();
    Mat3 toAwg3 = xyzToAwg3();
    Vec3 sceneWhite = spectrumToXyz(cie, s.sceneIlluminant, s.sceneIlluminant);
    Mat3 adapt = bradford(sceneWhite, d65WhiteXyz());
    Mat3 basisColour{}, basisExposure{};
    for (int j = 0; j < 3; ++j) {
        Vec3 c = mul(toAwg3, mul(adapt, spectrumToXyz(cie, multiply(basis[j], s.sceneIlluminant), s.sceneIlluminant)));
        for (int i = 0; i < 3; ++i)
            basisColour[i][j] = c[i];
    }
    double sceneY = dot(cie.yBar, s.sceneIlluminant), designY = dot(cie.yBar, s.designIlluminant);
    for (int k = 0; k < 3; ++k) {
        double grey = 0.18 * dot(m.stock.sensitivity[k], s.designIlluminant) / designY;
        for (int j = 0; j < 3; ++j)
            basisExposure[k][j] = dot(m.stock.sensitivity[k], multiply(basis[j], s.sceneIlluminant)) / sceneY / grey;
    }
    std::optional<Mat3> toBand = inverse(basisColour, error);
    if (!toBand)
        return std::nullopt;
    m.awg3ToBand = *toBand;
    m.bandToExposure = basisExposure;

    if (s.timedLike) {
        m.timing = s.timedLike->timing;
        m.neutralBalance = s.timedLike->neutralBalance;
    } else {
        // The grey card as the camera side of the look hands it over, at `stops` of log10 exposure.
        auto greyAt = [&](double logE) {
            double k = 0.18 * std::pow(10.0, logE);
            return m.layerLogExposure({k * s.timedGrey[0], k * s.timedGrey[1], k * s.timedGrey[2]});
        };
        Vec3 pd = m.printingDensity(m.spectralDensityAt(greyAt(0.0)));
        for (int k = 0; k < 3; ++k)
            m.timing[k] = pd[k] - ReferenceNegative::kGreyDensity;
        // The neutral scale from far under to far over exposure, in timed printing
        // density; red and blue are mapped onto green's density of the same exposure.
        std::array<std::vector<double>, 3> scale;
        for (double x = kAmountLo; x <= kAmountHi + 1e-9; x += 0.01) {
            Vec3 d = m.printingDensity(m.spectralDensityAt(greyAt(x)));
            for (int k = 0; k < 3; ++k) {
                double v = d[k] - m.timing[k];
                // Far beyond the data the curves are flat; keep only strictly rising points.
                if (scale[k].empty() || v > scale[k].back() + 1e-9)
                    scale[k].push_back(v);
                else
                    scale[k].push_back(std::nextafter(scale[k].back(), 1e300) + 1e-9);
            }
        }
        for (int k : {0, 2}) {
            std::optional<SampledFunction> f = sampleFunction(scale[k], scale[1], 0.002, error);
            if (!f)
                return std::nullopt;
            m.neutralBalance[k] = std::move(*f);
        }
        m.neutralBalance[1] = identityFunction();
    }
    return m;
}

}  // namespace filmlab
