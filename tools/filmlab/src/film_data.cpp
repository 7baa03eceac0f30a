#include "film_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace filmlab {

namespace {

// Digitised curves carry the digitiser's jitter; a few nanometres of smoothing removes
// it without moving any band.
constexpr double kSensitivitySmoothNm = 3.0;
constexpr double kDyeSmoothNm = 2.0;

const char* const kLayers[3] = {"red", "green", "blue"};
const char* const kDyes[3] = {"cyan", "magenta", "yellow"};

Triple logSensitivities(const CsvTable& t)
{
    Triple s;
    for (int k = 0; k < 3; ++k)
        s[k] = resampleLog10Samples(t.column(std::string(kLayers[k]) + "_log10_sensitivity"), kSensitivitySmoothNm);
    return s;
}

Triple normalisedDyes(const CsvTable& t, const char* suffix)
{
    Triple d;
    for (int k = 0; k < 3; ++k)
        d[k] = resampleSamples(t.column(std::string(kDyes[k]) + suffix), Outside::Edge, kDyeSmoothNm);
    return d;
}

std::array<Samples, 3> curveColumns(const CsvTable& t, const char* status, double xScale)
{
    std::array<Samples, 3> c;
    for (int k = 0; k < 3; ++k) {
        c[k] = t.column(std::string(kLayers[k]) + "_density_" + status);
        for (double& x : c[k].x)
            x *= xScale;
    }
    return c;
}

// Rows "channel,sublayer,center,amplitude,sigma": one normal-CDF step per row.
std::array<MonotoneCurve, 3> readDyeAmountModel(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::array<MonotoneCurve, 3> curves;
    std::string line;
    std::getline(in, line);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        std::istringstream cells(line);
        std::string channel, sub, mu, amp, sigma;
        std::getline(cells, channel, ',');
        std::getline(cells, sub, ',');
        std::getline(cells, mu, ',');
        std::getline(cells, amp, ',');
        std::getline(cells, sigma, ',');
        int k = channel == "red" ? 0 : channel == "green" ? 1 : channel == "blue" ? 2 : -1;
        if (k < 0 || mu.empty() || amp.empty() || sigma.empty())
            throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": malformed row");
        curves[k].mu.push_back(std::stod(mu));
        curves[k].amp.push_back(std::stod(amp));
        curves[k].sigma.push_back(std::stod(sigma));
    }
    for (const MonotoneCurve& c : curves)
        if (c.mu.empty())
            throw std::runtime_error(path + ": a channel has no rows");
    return curves;
}

}  // namespace

Densitometers loadDensitometers(const std::string& dir)
{
    Densitometers d;
    CsvTable a = readCsvTable(dir + "/densitometry/agx_emulsion/status_a_responsivity.csv");
    CsvTable m = readCsvTable(dir + "/densitometry/agx_emulsion/status_m_responsivity.csv");
    for (int k = 0; k < 3; ++k) {
        std::string col = std::string(kLayers[k]) + "_responsivity_rel";
        d.statusA[k] = resampleSamples(a.column(col), Outside::Zero, 0.0);
        d.statusM[k] = resampleSamples(m.column(col), Outside::Zero, 0.0);
    }
    return d;
}

NegativeStock loadNegativeStock(const std::string& dir, const std::string& folder)
{
    NegativeStock s;
    s.name = folder;
    std::string agx = dir + "/" + folder + "/agx_emulsion/";
    std::string sfl = dir + "/" + folder + "/spectral_film_lut/";
    s.sensitivity = logSensitivities(readCsvTable(agx + "log_sensitivity.csv"));
    CsvTable dyes = readCsvTable(agx + "dye_density.csv");
    s.dyes = normalisedDyes(dyes, "_spectral_density_norm");
    s.dmin = resampleSamples(dyes.column("minimum_spectral_density"), Outside::Edge, kDyeSmoothNm);
    s.midscaleNeutral = resampleSamples(dyes.column("midscale_neutral_spectral_density"), Outside::Edge, kDyeSmoothNm);
    s.curves = curveColumns(readCsvTable(agx + "characteristic_curves.csv"), "status_m", 1.0);
    CsvTable second = readCsvTable(sfl + "characteristic_curves.csv");
    // One digitisation plots camera stops, the other log10 exposure.
    double scale = second.header[0] == "log2_exposure_stops" ? 0.30102999566398120 : 1.0;
    s.secondCurves = curveColumns(second, "status_m", scale);
    return s;
}

PrintStock loadPrintStock(const std::string& dir, const std::string& folder)
{
    PrintStock p;
    p.name = folder;
    if (folder == "fujifilm_3510") {
        std::string flx = dir + "/" + folder + "/flx_film_lab/";
        p.sensitivity = logSensitivities(readCsvTable(flx + "log_sensitivity.csv"));
        CsvTable dyes = readCsvTable(flx + "dye_density.csv");
        p.dyes = normalisedDyes(dyes, "_channel_density");
        p.base = resampleSamples(dyes.column("base_density"), Outside::Edge, 0.0);
        p.midscaleNeutral = resampleSamples(dyes.column("midscale_neutral_spectral_density"), Outside::Edge, 0.0);
        p.dyeAmountCurves = readDyeAmountModel(flx + "characteristic_curve_model.csv");
        p.curvesAreDyeAmounts = true;
        p.aimDensity = {1.10, 1.05, 1.05};
        return p;
    }
    std::string agx = dir + "/" + folder + "/agx_emulsion/";
    std::string sfl = dir + "/" + folder + "/spectral_film_lut/";
    p.sensitivity = logSensitivities(readCsvTable(agx + "log_sensitivity.csv"));
    CsvTable dyes = readCsvTable(agx + "dye_density.csv");
    p.dyes = normalisedDyes(dyes, "_spectral_density_norm");
    p.midscaleNeutral = resampleSamples(dyes.column("midscale_neutral_spectral_density"), Outside::Edge, kDyeSmoothNm);
    p.curves = curveColumns(readCsvTable(agx + "characteristic_curves.csv"), "status_a", 1.0);
    p.secondCurves = curveColumns(readCsvTable(sfl + "characteristic_curves.csv"), "status_a", 1.0);
    p.aimDensity = {1.09, 1.06, 1.03};
    return p;
}

Spectrum loadPrinterLamp(const std::string& dir)
{
    CsvTable kg3 = readCsvTable(dir + "/filters/agx_emulsion/schott_kg3_transmittance.csv");
    Spectrum glass = resampleSamples(kg3.column("transmittance_fraction"), Outside::Edge, 0.0);
    return multiply(blackbody(3200.0), glass);
}

}  // namespace filmlab
