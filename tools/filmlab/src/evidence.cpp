/*
 * Measures the film model and the baked LUTs, and records the results as CSV tables and a text
 * summary. writeEvidence evaluates the model directly: characteristic curves against digitised
 * points, then greys and chart colours through computed LUT entries. writeChainEvidence reads the
 * baked LUT files and sends the same kinds of greys and colours through renderChain. Both collect
 * their summary in a string stream and return it, or return empty at the first failure.
 * writeEvidence replaces summary.txt and writeChainEvidence appends to it, so for one output
 * directory writeEvidence has to run first.
 */
#include "evidence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pipeline/kernel/exposure_wb.h"
#include "reference_negative.h"

namespace filmlab {

namespace {

// One output file: opened, written through `out`, then closed with the stream's state
// checked, so that a full disk is reported rather than leaving a short table.
struct Csv {
    std::ofstream out;
    std::string path;
};

// Stores the path before opening so that closeCsv can name the file later. The default mode
// empties an existing file; std::ios::app keeps its contents. The directory has to exist already,
// because opening a stream creates none.
bool openCsv(Csv& f, const std::string& path, std::string& error, std::ios::openmode mode = std::ios::out)
{
    f.path = path;
    f.out.open(path, mode);
    if (f.out)
        return true;
    error = "cannot write " + path;
    return false;
}

bool closeCsv(Csv& f, std::string& error)
{
    // Closing flushes what is still buffered, and a stream's error state stays set once a write
    // has failed. One test after the close therefore covers the whole table, and the row loops
    // need no checks of their own.
    f.out.close();
    if (f.out)
        return true;
    error = "cannot write " + f.path;
    return false;
}

// The format must contain exactly one conversion for a double. Results longer than 63 characters
// are cut to fit the buffer.
std::string fmt(const char* f, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Scene-linear AWG3 grey of `stops` around 18 %, as LogC3.
Vec3 greyCode(double stops)
{
    // One stop is a factor of two in linear light: 0 stops encodes 0.18, +1 stop 0.36 and -1 stop
    // 0.09.
    double c = logc3Encode(0.18 * std::pow(2.0, stops));
    return {c, c, c};
}

// The same grey card as the look's film matrix hands it to the stock (the grey the stocks are
// timed for).
Vec3 cardCode(double stops)
{
    // The film matrix is the pipeline's own kernel function and works in float, so the card is
    // narrowed here and only the encoding runs in double. The three codes can differ, unlike those
    // of greyCode.
    float g = static_cast<float>(0.18 * std::pow(2.0, stops));
    float3 c = apply_film_matrix(make_float3(g, g, g), 1, 1.0f);
    return {logc3Encode(c.x), logc3Encode(c.y), logc3Encode(c.z)};
}

Vec3 codeToLinear(const Vec3& code) { return {bt1886Decode(code[0]), bt1886Decode(code[1]), bt1886Decode(code[2])}; }

// Linear interpolation in a table whose xs rise and which is not empty. Outside the table the end
// values are held, so points beyond the model's grid are compared with its first or last density.
double interpolateCurve(const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
    if (x <= xs.front())
        return ys.front();
    if (x >= xs.back())
        return ys.back();
    // The two tests above leave x strictly inside the table, so k is at least 1 and xs[k] exists,
    // with xs[k - 1] <= x < xs[k]. For xs 0, 1 and ys 0, 2, an x of 0.25 gives k = 1, t = 0.25 and
    // the result 0.5.
    size_t k = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
    double t = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
    return ys[k - 1] + (ys[k] - ys[k - 1]) * t;
}

// Density errors per channel in the order red, green, blue. The second set and its shifts keep
// their zeros when a stock has no second digitisation.
struct CurveCheck {
    FitError primary[3];
    FitError second[3];
    double secondShift[3] = {0, 0, 0};
};

// Compares model densities (on a grid) with digitised points, optionally after finding
// the common log-exposure shift that best aligns a second digitisation.
FitError compare(const std::vector<double>& gx, const std::vector<double>& gy, const Samples& pts, double shift)
{
    FitError e;
    double acc = 0.0;
    for (size_t i = 0; i < pts.x.size(); ++i) {
        // The shift is added to the point's exposure, not to the grid: with a shift of 0.2, a
        // point at 0.5 is held against the model at 0.7. writePoints uses the same sign, so the
        // written points lie on the model's axis.
        double d = interpolateCurve(gx, gy, pts.x[i] + shift) - pts.y[i];
        acc += d * d;
        e.maxAbs = std::max(e.maxAbs, std::fabs(d));
    }
    e.count = static_cast<int>(pts.x.size());
    // A channel without points reports an rms of 0 instead of dividing by zero.
    e.rms = e.count ? std::sqrt(acc / e.count) : 0.0;
    return e;
}

// A second digitisation has its own exposure origin: one common shift for negatives
// (their sheets plot the three layers on one axis), one per channel for prints (whose
// sheets stagger the layers differently from one digitisation to the other).
CurveCheck checkCurves(const std::vector<double>& gx, const std::array<std::vector<double>, 3>& gy,
                       const std::array<Samples, 3>& primary, const std::array<Samples, 3>& second, double shiftLo,
                       double shiftHi, bool perChannel)
{
    CurveCheck c;
    for (int k = 0; k < 3; ++k)
        c.primary[k] = compare(gx, gy[k], primary[k], 0.0);
    // The red channel decides for all three whether a second digitisation exists.
    if (second[0].x.empty())
        return c;
    double shift[3] = {0, 0, 0};
    if (perChannel) {
        for (int k = 0; k < 3; ++k) {
            // A plain scan in steps of 0.002 log exposure, so the shift is found to about that
            // resolution. The large starting value lets the first candidate win, and the strict
            // comparison keeps the lowest shift on a tie.
            double best = 1e30;
            for (double s = shiftLo; s <= shiftHi; s += 0.002) {
                double e = compare(gx, gy[k], second[k], s).rms;
                if (e < best) {
                    best = e;
                    shift[k] = s;
                }
            }
        }
    } else {
        double best = 1e30;
        for (double s = shiftLo; s <= shiftHi; s += 0.002) {
            // The three rms values are added, so each layer weighs the same however many points
            // were digitised on it.
            double acc = 0.0;
            for (int k = 0; k < 3; ++k)
                acc += compare(gx, gy[k], second[k], s).rms;
            if (acc < best) {
                best = acc;
                shift[0] = shift[1] = shift[2] = s;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        c.secondShift[k] = shift[k];
        c.second[k] = compare(gx, gy[k], second[k], shift[k]);
    }
    return c;
}

// Writes digitised points in long form, one row per point. A null shift leaves the exposures as
// they are; otherwise it must point to three values, one per channel. Channels without points
// simply add no rows.
bool writePoints(const std::string& path, const std::array<Samples, 3>& pts, const double* shift, std::string& error)
{
    Csv f;
    if (!openCsv(f, path, error))
        return false;
    f.out << "channel,log10_exposure,density\n";
    const char* names[3] = {"red", "green", "blue"};
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < pts[k].x.size(); ++i)
            f.out << names[k] << "," << pts[k].x[i] + (shift ? shift[k] : 0.0) << "," << pts[k].y[i] << "\n";
    return closeCsv(f, error);
}

}  // namespace

// Takes linear Rec.709 light in which 1, 1, 1 is display white. The reference white is the white
// of those primaries, so equal channels come out with a chroma of practically zero, and chroma
// measures the cast of a grey directly.
Vec3 displayLab(const Vec3& lin)
{
    Vec3 xyz = mul(rec709ToXyz(), lin);
    return xyzToLab(xyz, d65WhiteXyz());
}

// Returns the patches as scene-linear AWG3 on a scale where Y = 1 is a perfect white. The patch
// "neutral 5" with L* 50.76 has Y = ((50.76 + 16) / 116)^3 = 0.191, so the chart sits at normal
// exposure next to the 0.18 grey used elsewhere.
std::vector<ChartPatch> colourChart()
{
    // Published CIELAB (D50) of the 24-patch chart's current formulation.
    struct Lab {
        const char* name;
        double l, a, b;
    };
    static const Lab kLab[24] = {
        {"dark skin", 37.54, 14.37, 14.92},     {"light skin", 64.66, 19.27, 17.50},
        {"blue sky", 49.32, -3.82, -22.54},     {"foliage", 43.46, -12.74, 22.72},
        {"blue flower", 54.94, 9.61, -24.79},   {"bluish green", 70.48, -32.26, -0.37},
        {"orange", 62.73, 35.83, 56.50},        {"purplish blue", 39.43, 10.75, -45.17},
        {"moderate red", 50.57, 48.64, 16.67},  {"purple", 30.10, 22.54, -20.87},
        {"yellow green", 71.77, -24.13, 58.19}, {"orange yellow", 71.51, 18.24, 67.37},
        {"blue", 28.37, 15.42, -49.80},         {"green", 54.38, -39.72, 32.27},
        {"red", 42.43, 51.05, 28.62},           {"yellow", 81.80, 2.67, 80.41},
        {"magenta", 50.63, 51.28, -14.12},      {"cyan", 49.57, -29.71, -28.32},
        {"white 9.5", 95.19, -1.03, 2.93},      {"neutral 8", 81.29, -0.57, 0.44},
        {"neutral 6.5", 66.89, -0.75, -0.06},   {"neutral 5", 50.76, -0.13, 0.14},
        {"neutral 3.5", 35.63, -0.46, -0.48},   {"black 2", 20.64, 0.07, -0.46},
    };
    Vec3 d50 = xyzFromChromaticity(0.3457, 0.3585);
    // The right-hand factor acts first: XYZ under D50 is adapted to D65, and only then expressed
    // in AWG3, whose white is D65. Without the adaptation the neutral patches would turn warm.
    Mat3 toAwg3 = mul(xyzToAwg3(), bradford(d50, d65WhiteXyz()));
    std::vector<ChartPatch> out;
    for (const Lab& p : kLab)
        out.push_back({p.name, mul(toAwg3, labToXyz({p.l, p.a, p.b}, d50))});
    return out;
}

double midToneSlope(const FilmLab& lab, int recipe)
{
    // Green display code per stop over +-1/4 stop around grey.
    Vec3 lo = printLutEntry(lab, recipe, greyCode(-0.25));
    Vec3 hi = printLutEntry(lab, recipe, greyCode(0.25));
    // The two samples lie half a stop apart, so a code difference of 0.03 means a slope of 0.06
    // per stop.
    return (hi[1] - lo[1]) / 0.5;
}

// Sections run in order, each closing its tables before the next begins. A failure returns at
// once: tables already closed stay on disk, while summary.txt is not touched until the end.
std::optional<std::string> writeEvidence(const FilmLab& lab, const std::string& dir, std::string& error)
{
    std::ostringstream sum;
    const char* names[3] = {"red", "green", "blue"};

    // 1. Characteristic curves of the negatives, through the whole model: a grey of each
    //    exposure under the design light, its layer exposures, dye amounts, spectral
    //    density, read in Status M.
    sum << "Negative characteristic curves (Status M), model against the datasheet:\n";
    for (int r : {1, 2}) {
        const NegativeModel& m = lab.stockModels[r];
        std::vector<double> gx;
        std::array<std::vector<double>, 3> gy;
        Csv f;
        if (!openCsv(f, dir + "/curve_" + m.stock.name + ".csv", error))
            return std::nullopt;
        f.out << "log10_exposure,red,green,blue\n";
        // The axis is log10 exposure relative to 18 % grey: x = 0 is 0.18 linear and x = 1 is 1.8.
        // The bound lies slightly above 3 so that rounding accumulated by the repeated 0.02 cannot
        // drop the last sample.
        for (double x = -3.0; x <= 3.0001; x += 0.02) {
            double lin = 0.18 * std::pow(10.0, x);
            Vec3 d =
                densitiesThrough(lab.densitometers.statusM, m.spectralDensityAt(m.layerLogExposure({lin, lin, lin})));
            gx.push_back(x);
            for (int k = 0; k < 3; ++k)
                gy[k].push_back(d[k]);
            f.out << x << "," << d[0] << "," << d[1] << "," << d[2] << "\n";
        }
        if (!closeCsv(f, error))
            return std::nullopt;
        // The primary points are compared without a shift, so they must already be on the model's
        // exposure axis. The second set is searched over four decades either way, with one shift
        // for the three layers.
        CurveCheck c = checkCurves(gx, gy, m.stock.curves, m.stock.secondCurves, -4.0, 4.0, false);
        if (!writePoints(dir + "/points_" + m.stock.name + ".csv", m.stock.curves, nullptr, error) ||
            !writePoints(dir + "/points2_" + m.stock.name + ".csv", m.stock.secondCurves, c.secondShift, error))
            return std::nullopt;
        sum << "  " << m.stock.name << "\n";
        // For a stock without a second digitisation the figures print as zeros, the defaults of
        // CurveCheck, and so does the alignment below.
        for (int k = 0; k < 3; ++k)
            sum << "    " << names[k] << ": rms " << fmt("%.4f", c.primary[k].rms) << " max "
                << fmt("%.4f", c.primary[k].maxAbs) << " over " << c.primary[k].count
                << " points; second digitisation rms " << fmt("%.4f", c.second[k].rms) << " max "
                << fmt("%.4f", c.second[k].maxAbs) << "\n";
        sum << "    second digitisation aligned by " << fmt("%+.3f", c.secondShift[0]) << " log10 exposure\n";
        // The sheet's mid-scale neutral is a grey patch of unstated exposure: the model's
        // grey at normal exposure, and at the exposure that matches the patch best.
        auto midscaleError = [&](double x, double* maxAbs) {
            // Equal log exposures go straight to the three layers here, bypassing layerLogExposure
            // and with it the light that the curve above was exposed under.
            Spectrum grey = m.spectralDensityAt({x, x, x});
            double acc = 0.0, mx = 0.0;
            int n = 0;
            for (int i = 0; i < kBands; ++i) {
                double nm = bandNm(i);
                // The rms and the maximum cover 400 to 700 nm, the range named in the summary. The
                // table written below still lists every band.
                if (nm < 400 || nm > 700)
                    continue;
                double d = grey[i] - m.stock.midscaleNeutral[i];
                acc += d * d;
                mx = std::max(mx, std::fabs(d));
                ++n;
            }
            if (maxAbs)
                *maxAbs = mx;
            return std::sqrt(acc / n);
        };
        double bestX = 0.0, best = 1e30;
        // Scans one decade either side of normal exposure in steps of 0.005. The maximum error is
        // not needed for the choice, hence the null pointer; it is fetched afterwards for the
        // winning exposure.
        for (double x = -1.0; x <= 1.0; x += 0.005) {
            double e = midscaleError(x, nullptr);
            if (e < best) {
                best = e;
                bestX = x;
            }
        }
        {
            Csv g;
            if (!openCsv(g, dir + "/midscale_" + m.stock.name + ".csv", error))
                return std::nullopt;
            g.out << "wavelength_nm,model_normal_exposure,model_best_exposure,datasheet\n";
            Spectrum normal = m.spectralDensityAt({0.0, 0.0, 0.0}),
                     matched = m.spectralDensityAt({bestX, bestX, bestX});
            for (int i = 0; i < kBands; ++i)
                g.out << bandNm(i) << "," << normal[i] << "," << matched[i] << "," << m.stock.midscaleNeutral[i]
                      << "\n";
            if (!closeCsv(g, error))
                return std::nullopt;
        }
        double mx0 = 0.0, mx1 = 0.0;
        double e0 = midscaleError(0.0, &mx0), e1 = midscaleError(bestX, &mx1);
        sum << "    spectral density against the datasheet's mid-scale neutral (400-700 nm): normal exposure rms "
            << fmt("%.3f", e0) << " max " << fmt("%.3f", mx0) << "; at " << fmt("%+.3f", bestX) << " log E rms "
            << fmt("%.3f", e1) << " max " << fmt("%.3f", mx1) << "\n";
    }

    // 1b. 500T is balanced for tungsten light: what a daylight exposure of it gives, timed and
    // exposed as for its own light, printed on the Film Print
    // (the stock and print LUTs alone).
    {
        // Rebuilds the 500T recipe with 5500 K daylight as the exposing light. The result is held
        // only in this block, and the lab's own model stays as it was for the sections that
        // follow.
        std::optional<NegativeModel> day = buildExposedUnder(lab, kStockRecipes[2], daylight(lab.cie, 5500.0), error);
        if (!day)
            return std::nullopt;
        const NegativeModel& own = lab.stockModels[2];
        Vec3 card = {0.18 * 0.98, 0.18 * 0.99, 0.18};  // the grey card through the film matrix
        Vec3 eOwn = own.layerLogExposure(card), eDay = day->layerLogExposure(card);
        // Differences of log10 exposure divided by log10(2) are stops: a difference of 0.301
        // prints as +1.00. Positive means that the layer receives more light from daylight than
        // from its own source.
        sum << "500T (balanced for 3200 K) exposed under 5500 K daylight, exposed and timed as for tungsten:"
               " layer exposure of the grey card against its own light, red / green / blue "
            << fmt("%+.2f", (eDay[0] - eOwn[0]) / std::log10(2.0)) << " / "
            << fmt("%+.2f", (eDay[1] - eOwn[1]) / std::log10(2.0)) << " / "
            << fmt("%+.2f", (eDay[2] - eOwn[2]) / std::log10(2.0)) << " stops\n";
        for (double st : {-2.0, 0.0, 2.0}) {
            // The factor is applied to the linear card before encoding, so the ratio 0.98 : 0.99 :
            // 1 between the channels is the same at each exposure.
            double k = std::pow(2.0, st);
            Vec3 in = {logc3Encode(card[0] * k), logc3Encode(card[1] * k), logc3Encode(card[2] * k)};
            for (int which = 0; which < 2; ++which) {
                // Both negatives go through the same print entry, so a difference between the two
                // lines comes from the exposing light alone.
                Vec3 code = printLutEntry(lab, 3, stockEntryOf(which ? *day : own, in));
                Vec3 l = displayLab(codeToLinear(code));
                // The hue comes from atan2 and runs from -180 to 180 degrees. It says little when
                // C* is close to zero, since a tiny change in a* or b* can then turn it
                // completely.
                sum << "  grey card " << fmt("%+.0f", st) << " stops, " << (which ? "daylight" : "3200 K  ") << ": L* "
                    << fmt("%.1f", l[0]) << ", C* " << fmt("%.1f", labChroma(l)) << ", hue "
                    << fmt("%.0f", std::atan2(l[2], l[1]) * 180.0 / M_PI) << " degrees\n";
            }
        }
    }

    // 2. Print characteristic curves: equal exposure on the three layers, Status A.
    sum << "Print characteristic curves (Status A), model against the datasheet:\n";
    for (int r : {3, 10, 11}) {
        const PrintModel& m = lab.printModels[r];
        std::vector<double> gx;
        std::array<std::vector<double>, 3> gy;
        Csv f;
        if (!openCsv(f, dir + "/curve_" + m.stock.name + ".csv", error))
            return std::nullopt;
        f.out << "log10_exposure,red,green,blue\n";
        // Here x is the log exposure given directly to each of the three layers, without a
        // negative or printer light in front. The bound again allows for accumulated rounding.
        for (double x = -1.5; x <= 3.0001; x += 0.01) {
            Vec3 d = m.statusA(m.spectralDensityAt({x, x, x}), lab.densitometers);
            gx.push_back(x);
            for (int k = 0; k < 3; ++k)
                gy[k].push_back(d[k]);
            f.out << x << "," << d[0] << "," << d[1] << "," << d[2] << "\n";
        }
        if (!closeCsv(f, error))
            return std::nullopt;
        // An empty red curve marks a stock with no density points to compare. The curve table has
        // been written by now; the shift search and the two point files are skipped.
        if (m.stock.curves[0].x.empty()) {
            // Given as dye amounts: compare the ends with the figures the sheet prints.
            Vec3 lo = m.statusA(m.spectralDensityAt({-4.0, -4.0, -4.0}), lab.densitometers);
            Vec3 hi = m.statusA(m.spectralDensityAt({5.0, 5.0, 5.0}), lab.densitometers);
            sum << "  " << m.stock.name << " (sheet given as dye amounts): D-min " << fmt("%.3f", lo[0]) << " / "
                << fmt("%.3f", lo[1]) << " / " << fmt("%.3f", lo[2]) << " (sheet 0.087 / 0.089 / 0.153), top "
                << fmt("%.2f", hi[0]) << " / " << fmt("%.2f", hi[1]) << " / " << fmt("%.2f", hi[2])
                << " (sheet's last plotted 3.51 / 3.77 / 3.56)\n";
            continue;
        }
        // Each channel finds its own shift, up to 1.5 either way, so an offset between the layers
        // does not count as an error of curve shape.
        CurveCheck c = checkCurves(gx, gy, m.stock.curves, m.stock.secondCurves, -1.5, 1.5, true);
        if (!writePoints(dir + "/points_" + m.stock.name + ".csv", m.stock.curves, nullptr, error) ||
            !writePoints(dir + "/points2_" + m.stock.name + ".csv", m.stock.secondCurves, c.secondShift, error))
            return std::nullopt;
        sum << "  " << m.stock.name << "\n";
        for (int k = 0; k < 3; ++k)
            sum << "    " << names[k] << ": rms " << fmt("%.4f", c.primary[k].rms) << " max "
                << fmt("%.4f", c.primary[k].maxAbs) << " over " << c.primary[k].count
                << " points; second digitisation rms " << fmt("%.4f", c.second[k].rms) << "\n";
    }

    // 3. Neutral scale through each stock and print (the LUTs alone, no pipeline curves).
    sum << "Neutral scale (the grey card as the film matrix hands it over), stock LUT then print LUT, CIELAB"
           " chroma (max over -2..+2 stops / -6..+6):\n";
    {
        Csv f;
        if (!openCsv(f, dir + "/neutral_model.csv", error))
            return std::nullopt;
        f.out << "stock,print,stops,r,g,b,L,chroma\n";
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 12; ++p) {
                double maxMid = 0.0, maxAll = 0.0;
                for (double st = -6.0; st <= 6.0001; st += 0.25) {
                    // The card is used after the film matrix because these LUT entries are
                    // evaluated without the pipeline in front of them. The stock's output code is
                    // passed to the print unchanged.
                    Vec3 code = printLutEntry(lab, p, stockLutEntry(lab, s, cardCode(st)));
                    Vec3 lab3 = displayLab(codeToLinear(code));
                    double c = labChroma(lab3);
                    // Steps of 0.25 are exact in binary, so the samples at -2 and +2 stops are
                    // reliably counted in the middle range.
                    if (std::fabs(st) <= 2.0)
                        maxMid = std::max(maxMid, c);
                    maxAll = std::max(maxAll, c);
                    f.out << stockLutLabel(s) << "," << printLutLabel(p) << "," << st << "," << code[0] << ","
                          << code[1] << "," << code[2] << "," << lab3[0] << "," << c << "\n";
                }
                sum << "  " << stockLutLabel(s) << " x " << printLutLabel(p) << ": " << fmt("%.2f", maxMid) << " / "
                    << fmt("%.2f", maxAll) << "\n";
            }
        if (!closeCsv(f, error))
            return std::nullopt;
    }

    // 4. White variants: correlated colour temperature of the printed grey.
    sum << "Correlated colour temperature of printed 18 % grey (reference negative):\n";
    for (int p = 0; p < 12; ++p) {
        // The grey enters the print with three equal codes and no stock LUT, so differences
        // between the lines come from the print recipes. The temperature depends on chromaticity,
        // not on how bright the grey is printed.
        Vec3 lin = codeToLinear(printLutEntry(lab, p, greyCode(0.0)));
        sum << "  " << printLutLabel(p) << ": " << fmt("%.0f", correlatedColourTemperature(mul(rec709ToXyz(), lin)))
            << " K\n";
    }

    // 5. Intents.
    sum << "Mid-tone slope (display code per stop at 18 % grey) and grey level:\n";
    for (int p = 0; p < 12; ++p) {
        Vec3 g = printLutEntry(lab, p, greyCode(0.0));
        // The green channel stands for the grey level. Decoding it gives display luminance: a code
        // of 0.5 is 0.5^2.4 = 0.189 and prints as 18.9 %.
        sum << "  " << printLutLabel(p) << ": slope " << fmt("%.4f", midToneSlope(lab, p)) << ", grey code "
            << fmt("%.3f", g[1]) << " (" << fmt("%.1f", 100.0 * bt1886Decode(g[1])) << " % luminance)\n";
    }

    // 6. The chart through every stock and print.
    {
        Csv f;
        if (!openCsv(f, dir + "/chart_model.csv", error))
            return std::nullopt;
        f.out << "stock,print,patch,r,g,b\n";
        std::vector<ChartPatch> chart = colourChart();
        // Index -1 means no stock: the patch's LogC3 code goes straight into the print. With 4 x
        // 12 x 24 combinations the table has 1152 rows.
        for (int s = -1; s < 3; ++s)
            for (int p = 0; p < 12; ++p)
                for (const ChartPatch& c : chart) {
                    Vec3 code = {logc3Encode(c.awg3[0]), logc3Encode(c.awg3[1]), logc3Encode(c.awg3[2])};
                    if (s >= 0)
                        code = stockLutEntry(lab, s, code);
                    code = printLutEntry(lab, p, code);
                    f.out << (s < 0 ? "none" : stockLutLabel(s)) << "," << printLutLabel(p) << "," << c.name << ","
                          << code[0] << "," << code[1] << "," << code[2] << "\n";
                }
        if (!closeCsv(f, error))
            return std::nullopt;
    }

    std::string text = sum.str();
    Csv s;
    // Opened in the default mode, which discards a summary from an earlier run. It is written
    // last, so a new summary means that the tables above were completed.
    if (!openCsv(s, dir + "/summary.txt", error))
        return std::nullopt;
    s.out << text;
    if (!closeCsv(s, error))
        return std::nullopt;
    return text;
}

namespace {
// The plain grey is used, not cardCode, because the chain applies the film matrix itself; cardCode
// would apply it twice. A null stock runs the chain without a stock LUT.
Vec3 chainGrey(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print, double stops)
{
    return renderChain(defaultChainParams(), stock, print, greyCode(stops));
}
}  // namespace

// Returns the largest chroma of the grey between lo and hi stops, both ends included, in steps of
// an eighth of a stop. The output is decoded as BT.1886 display code, so a print LUT is expected.
double chainNeutralChroma(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print, double lo,
                          double hi)
{
    double worst = 0.0;
    for (double s = lo; s <= hi + 1e-9; s += 0.125)
        worst = std::max(worst, labChroma(displayLab(codeToLinear(chainGrey(stock, print, s)))));
    return worst;
}

double chainGreyCct(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print)
{
    return correlatedColourTemperature(mul(rec709ToXyz(), codeToLinear(chainGrey(stock, print, 0.0))));
}

// The counterpart of midToneSlope for the full chain: green code at a quarter stop either side of
// grey, divided by the half stop between them.
double chainMidToneSlope(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print)
{
    return (chainGrey(stock, print, 0.25)[1] - chainGrey(stock, print, -0.25)[1]) / 0.5;
}

// Brightens the grey and each chart colour in fine steps and looks for places where the output
// gets darker. Luminance falls are counted for all colours; channel falls are counted on the grey
// but only measured by size on the others.
RampCheck chainRamps(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print)
{
    // The grey must stay first, because index 0 selects the strict channel test below.
    std::vector<Vec3> colours = {{0.18, 0.18, 0.18}};
    for (const ChartPatch& p : colourChart())
        colours.push_back(p.awg3);
    LumbraParams params = defaultChainParams();
    RampCheck r;
    for (size_t ci = 0; ci < colours.size(); ++ci) {
        const Vec3& c = colours[ci];
        Vec3 prev{};
        double prevY = 0.0;
        for (int i = 0; i <= 2048; ++i) {
            // Covers 16 stops with 128 steps per stop: i = 0 gives 2^-8, i = 1024 gives 1 and i =
            // 2048 gives 256. Computing k from i keeps rounding from building up along the ramp.
            double k = std::pow(2.0, -8.0 + 16.0 * i / 2048.0);
            Vec3 code = {logc3Encode(c[0] * k), logc3Encode(c[1] * k), logc3Encode(c[2] * k)};
            Vec3 out = renderChain(params, stock, print, code);
            // Display code is decoded before the luminance weights are applied, as they hold for
            // linear light. Without a print LUT the chain's output is weighted as it comes.
            Vec3 lin = print ? codeToLinear(out) : out;
            double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
            // The first sample of each colour has no predecessor, so nothing is compared with the
            // previous colour's end.
            if (i > 0) {
                // Falls larger than float rounding of the LUT samplers (1e-5).
                if (y < prevY - 1e-5)
                    ++r.luminanceReversals;
                for (int ch = 0; ch < 3; ++ch) {
                    // Positive when the channel drops from one step to the next. It is measured in
                    // output code, whereas the luminance above is compared in linear light.
                    double fall = prev[ch] - out[ch];
                    if (ci == 0 && fall > 1e-5)
                        ++r.greyChannelReversals;
                    if (ci > 0)
                        r.largestColourChannelFall = std::max(r.largestColourChannelFall, fall);
                }
            }
            prev = out;
            prevY = y;
        }
    }
    return r;
}

std::optional<std::string> writeChainEvidence(const std::string& lutDir, const std::string& dir, std::string& error)
{
    std::ostringstream sum;
    // These vectors own the LUTs for the whole function; the calls below borrow raw pointers from
    // them. All 15 are read before a table is opened, so an unreadable LUT leaves the output
    // directory unchanged.
    std::vector<std::shared_ptr<const lumbra::lut::CubeLut3D>> stocks, prints;
    for (int i = 0; i < 3; ++i) {
        stocks.push_back(readLut(lutDir, stockLutKey(i), error));
        if (!stocks.back())
            return std::nullopt;
    }
    for (int i = 0; i < 12; ++i) {
        prints.push_back(readLut(lutDir, printLutKey(i), error));
        if (!prints.back())
            return std::nullopt;
    }

    sum << "Through the plug-in's chain (film matrix, pre curve, stock LUT, post curve, default contrast, print"
           " LUT),"
           " baked files read by the LUT reader:\n";
    sum << "Neutral scale, max CIELAB chroma over -2..+2 stops (and -6..+6):\n";
    {
        Csv f;
        if (!openCsv(f, dir + "/neutral_chain.csv", error))
            return std::nullopt;
        f.out << "stock,print,stops,r,g,b,L,chroma\n";
        for (int s = -1; s < 3; ++s)
            for (int p = 0; p < 12; ++p) {
                const lumbra::lut::CubeLut3D* st = s < 0 ? nullptr : stocks[s].get();
                // Steps of an eighth of a stop match those of chainNeutralChroma, so the maxima in
                // the summary belong to rows that are in this table.
                for (double x = -6.0; x <= 6.0001; x += 0.125) {
                    Vec3 code = chainGrey(st, prints[p].get(), x);
                    Vec3 l = displayLab(codeToLinear(code));
                    f.out << (s < 0 ? "none" : stockLutLabel(s)) << "," << printLutLabel(p) << "," << x << ","
                          << code[0] << "," << code[1] << "," << code[2] << "," << l[0] << "," << labChroma(l) << "\n";
                }
                sum << "  " << (s < 0 ? "(no stock)" : stockLutLabel(s)) << " x " << printLutLabel(p) << ": "
                    << fmt("%.2f", chainNeutralChroma(st, prints[p].get(), -2.0, 2.0)) << " ("
                    << fmt("%.2f", chainNeutralChroma(st, prints[p].get(), -6.0, 6.0)) << ")\n";
            }
        if (!closeCsv(f, error))
            return std::nullopt;
    }
    sum << "18 % grey colour temperature and mid-tone slope (display code per stop), with 250D:\n";
    for (int p = 0; p < 12; ++p)
        sum << "  " << printLutLabel(p) << ": " << fmt("%.0f", chainGreyCct(stocks[1].get(), prints[p].get()))
            << " K, slope " << fmt("%.4f", chainMidToneSlope(stocks[1].get(), prints[p].get())) << ", grey code "
            << fmt("%.3f", chainGrey(stocks[1].get(), prints[p].get(), 0.0)[1]) << "\n";
    // Reversals are added up over the 36 pairs, while the channel fall keeps the single worst
    // case. Each pair renders 25 colours at 2049 exposures, about 1.8 million renderings in all,
    // so this dominates the chart table's 1152.
    RampCheck total;
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 12; ++p) {
            RampCheck r = chainRamps(stocks[s].get(), prints[p].get());
            total.luminanceReversals += r.luminanceReversals;
            total.greyChannelReversals += r.greyChannelReversals;
            total.largestColourChannelFall = std::max(total.largestColourChannelFall, r.largestColourChannelFall);
        }
    sum << "Fine exposure ramps (grey and the 24 chart colours, -8..+8 stops in 2048 steps) through all 36"
           " stock x print pairs: "
        << total.luminanceReversals << " falls of display luminance, " << total.greyChannelReversals
        << " falls of a channel along the grey ramp; largest fall of one channel"
           " of a brightening colour "
        << fmt("%.5f", total.largestColourChannelFall)
        << " code value (a display primary's share can shrink as a saturated colour brightens)\n";
    {
        Csv f;
        if (!openCsv(f, dir + "/chart_chain.csv", error))
            return std::nullopt;
        f.out << "stock,print,patch,r,g,b\n";
        std::vector<ChartPatch> chart = colourChart();
        LumbraParams params = defaultChainParams();
        // Same columns and row order as chart_model.csv, so the two tables can be compared row by
        // row to see what the chain and the baking add.
        for (int s = -1; s < 3; ++s)
            for (int p = 0; p < 12; ++p)
                for (const ChartPatch& c : chart) {
                    Vec3 code = {logc3Encode(c.awg3[0]), logc3Encode(c.awg3[1]), logc3Encode(c.awg3[2])};
                    Vec3 out = renderChain(params, s < 0 ? nullptr : stocks[s].get(), prints[p].get(), code);
                    f.out << (s < 0 ? "none" : stockLutLabel(s)) << "," << printLutLabel(p) << "," << c.name << ","
                          << out[0] << "," << out[1] << "," << out[2] << "\n";
                }
        if (!closeCsv(f, error))
            return std::nullopt;
    }
    std::string text = sum.str();
    Csv s;
    // Appends below the text that writeEvidence left. Running this function again without
    // writeEvidence in between adds the section a second time. The returned string holds this
    // section alone.
    if (!openCsv(s, dir + "/summary.txt", error, std::ios::app))
        return std::nullopt;
    s.out << text;
    if (!closeCsv(s, error))
        return std::nullopt;
    return text;
}

}  // namespace filmlab
