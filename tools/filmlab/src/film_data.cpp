/*
 * Turns CSV tables into the spectra, curves and aim densities that the negative and print models
 * are built from. A public loader opens a table, and the helpers pick columns by a layer or dye
 * name plus a suffix, then resample them or copy their samples. Spectra go through one shared
 * path, so a bad column is reported the same way wherever it is met. The caller's error string is
 * passed down by reference, and each step stops at the first failure, so the message that comes
 * out belongs to the table or column that stopped the load.
 */
#include "film_data.h"

#include <fstream>
#include <sstream>

namespace filmlab {

namespace {

// Digitised curves carry the digitiser's jitter; a few nanometres of smoothing removes
// it without moving any band.
constexpr double kSensitivitySmoothNm = 3.0;
constexpr double kDyeSmoothNm = 2.0;

// The index ties the two lists together: layer k forms dye k, so 0 is the red layer with its cyan
// dye. The models feed layer k's exposure to dye amount k, and the column names are built from
// these words, so neither order nor spelling can change alone.
const char* const kLayers[3] = {"red", "green", "blue"};
const char* const kDyes[3] = {"cyan", "magenta", "yellow"};

// One column of t through `resample` (Samples -> optional Spectrum, reason in error); a
// missing column or a failed resampling names the file (and the column).
template <typename Resample>
bool resampledColumn(const CsvTable& t, const std::string& name, Spectrum& out, std::string& error, Resample resample)
{
    const Samples* s = t.column(name, error);
    if (!s)
        return false;
    std::optional<Spectrum> r = resample(*s);
    if (!r) {
        // The resampler has already put its reason in error, so the file and column go in front of
        // it instead of replacing it.
        error = t.path + ": column '" + name + "': " + error;
        return false;
    }
    // Reached only on success; after a failure out still holds what the caller had in it.
    out = *r;
    return true;
}

bool columnSpectrum(const CsvTable& t, const std::string& name, Outside outside, double smoothNm, Spectrum& out,
                    std::string& error)
{
    // The lambda writes to the same error string that resampledColumn prefixes afterwards, which
    // is how the reason and the column name end up in one message.
    return resampledColumn(t, name, out, error,
                           [&](const Samples& s) { return resampleSamples(s, outside, smoothNm, error); });
}

// Builds names such as "red_log10_sensitivity". The columns hold logarithms, hence the log10
// resampler here and not the plain one used for densities; the models use the result as linear
// sensitivity.
bool logSensitivities(const CsvTable& t, Triple& out, std::string& error)
{
    for (int k = 0; k < 3; ++k)
        if (!resampledColumn(t, std::string(kLayers[k]) + "_log10_sensitivity", out[k], error,
                             [&](const Samples& s) { return resampleLog10Samples(s, kSensitivitySmoothNm, error); }))
            return false;
    return true;
}

// The suffix is a parameter because the data folders name the same columns differently:
// "cyan_spectral_density_norm" in one, "cyan_channel_density" in another.
bool normalisedDyes(const CsvTable& t, const char* suffix, Triple& out, std::string& error)
{
    for (int k = 0; k < 3; ++k)
        if (!columnSpectrum(t, std::string(kDyes[k]) + suffix, Outside::Edge, kDyeSmoothNm, out[k], error))
            return false;
    return true;
}

// Keeps the digitised points as they are, without resampling, because they run over exposure and
// not wavelength. The status completes the column name, as in "red_density_status_m".
bool curveColumns(const CsvTable& t, const char* status, double xScale, std::array<Samples, 3>& out, std::string& error)
{
    for (int k = 0; k < 3; ++k) {
        const Samples* s = t.column(std::string(kLayers[k]) + "_density_" + status, error);
        if (!s)
            return false;
        // A copy, so that scaling x below leaves the table's own samples alone.
        out[k] = *s;
        for (double& x : out[k].x)
            x *= xScale;
    }
    return true;
}

// Rows "channel,sublayer,center,amplitude,sigma": one normal-CDF step per row.
bool readDyeAmountModel(const std::string& path, std::array<MonotoneCurve, 3>& curves, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    std::getline(in, line);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        // With Windows line ends the carriage return would stay on the last cell, and a blank line
        // would not look empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::istringstream cells(line);
        std::string channel, sub, mu, amp, sigma;
        std::getline(cells, channel, ',');
        // The sublayer cell is read only to step past it; the curve needs no label for its steps.
        std::getline(cells, sub, ',');
        std::getline(cells, mu, ',');
        std::getline(cells, amp, ',');
        std::getline(cells, sigma, ',');
        // Any other channel name gives -1 and is rejected below, before k is used as an index.
        int k = channel == "red" ? 0 : channel == "green" ? 1 : channel == "blue" ? 2 : -1;
        if (k < 0 || mu.empty() || amp.empty() || sigma.empty()) {
            error = path + ":" + std::to_string(lineNo) + ": malformed row";
            return false;
        }
        double m = 0.0, a = 0.0, s = 0.0;
        if (!parseNumber(mu, path, lineNo, m, error) || !parseNumber(amp, path, lineNo, a, error) ||
            !parseNumber(sigma, path, lineNo, s, error))
            return false;
        // Appended only once all three numbers have parsed, so mu, amp and sigma keep equal
        // lengths and entry i of each belongs to the same row.
        curves[k].mu.push_back(m);
        curves[k].amp.push_back(a);
        curves[k].sigma.push_back(s);
    }
    for (const MonotoneCurve& c : curves)
        if (c.mu.empty()) {
            error = path + ": a channel has no rows";
            return false;
        }
    return true;
}

// What every sheet of the agx_emulsion digitisation holds: the layers' sensitivities, the
// dye table (normalised dyes, and the columns the caller reads besides), the characteristic
// curves in `status`, and a second digitisation of them.
struct AgxSheet {
    Triple sensitivity;
    Triple dyes;
    CsvTable dyeTable;
    std::array<Samples, 3> curves;
    std::array<Samples, 3> secondCurves;
};

// The status picks the density columns: "status_m" for negatives, "status_a" for prints. The
// second digitisation is required too, so a folder without it fails to load.
std::optional<AgxSheet> readAgxSheet(const std::string& dir, const std::string& folder, const char* status,
                                     std::string& error)
{
    AgxSheet s;
    std::string agx = dir + "/" + folder + "/agx_emulsion/";
    std::string sfl = dir + "/" + folder + "/spectral_film_lut/";
    std::optional<CsvTable> sensitivity = readCsvTable(agx + "log_sensitivity.csv", error);
    if (!sensitivity || !logSensitivities(*sensitivity, s.sensitivity, error))
        return std::nullopt;
    std::optional<CsvTable> dyes = readCsvTable(agx + "dye_density.csv", error);
    if (!dyes || !normalisedDyes(*dyes, "_spectral_density_norm", s.dyes, error))
        return std::nullopt;
    // Moved only after the normalised dyes have been read from it; the callers still need its
    // other columns.
    s.dyeTable = std::move(*dyes);
    std::optional<CsvTable> curves = readCsvTable(agx + "characteristic_curves.csv", error);
    if (!curves || !curveColumns(*curves, status, 1.0, s.curves, error))
        return std::nullopt;
    std::optional<CsvTable> second = readCsvTable(sfl + "characteristic_curves.csv", error);
    if (!second)
        return std::nullopt;
    // One digitisation plots camera stops, the other log10 exposure.
    double scale = second->header[0] == "log2_exposure_stops" ? 0.30102999566398120 : 1.0;
    if (!curveColumns(*second, status, scale, s.secondCurves, error))
        return std::nullopt;
    return s;
}

}  // namespace

std::optional<Densitometers> loadDensitometers(const std::string& dir, std::string& error)
{
    Densitometers d;
    std::optional<CsvTable> a = readCsvTable(dir + "/densitometry/agx_emulsion/status_a_responsivity.csv", error);
    if (!a)
        return std::nullopt;
    std::optional<CsvTable> m = readCsvTable(dir + "/densitometry/agx_emulsion/status_m_responsivity.csv", error);
    if (!m)
        return std::nullopt;
    // Both tables use the same column names, such as "red_responsivity_rel". Unlike the dyes, the
    // responsivities are read with Outside::Zero and a smoothing width of 0.
    for (int k = 0; k < 3; ++k) {
        std::string col = std::string(kLayers[k]) + "_responsivity_rel";
        if (!columnSpectrum(*a, col, Outside::Zero, 0.0, d.statusA[k], error) ||
            !columnSpectrum(*m, col, Outside::Zero, 0.0, d.statusM[k], error))
            return std::nullopt;
    }
    return d;
}

std::optional<NegativeStock> loadNegativeStock(const std::string& dir, const std::string& folder, std::string& error)
{
    std::optional<AgxSheet> sheet = readAgxSheet(dir, folder, "status_m", error);
    NegativeStock s;
    // The test of sheet must come first: it keeps the column reads from touching an empty
    // optional.
    if (!sheet ||
        !columnSpectrum(sheet->dyeTable, "minimum_spectral_density", Outside::Edge, kDyeSmoothNm, s.dmin, error) ||
        !columnSpectrum(sheet->dyeTable, "midscale_neutral_spectral_density", Outside::Edge, kDyeSmoothNm,
                        s.midscaleNeutral, error))
        return std::nullopt;
    s.name = folder;
    s.sensitivity = sheet->sensitivity;
    s.dyes = sheet->dyes;
    // The sheet is local and not used again, so its curves can be moved out.
    s.curves = std::move(sheet->curves);
    s.secondCurves = std::move(sheet->secondCurves);
    return s;
}

std::optional<PrintStock> loadPrintStock(const std::string& dir, const std::string& folder, std::string& error)
{
    PrintStock p;
    p.name = folder;
    // This stock has its own folder layout and gives dye amounts in place of densities. Any other
    // name takes the agx_emulsion route below, where an unknown folder fails at its first table.
    if (folder == "fujifilm_3510") {
        std::string flx = dir + "/" + folder + "/flx_film_lab/";
        std::optional<CsvTable> sensitivity = readCsvTable(flx + "log_sensitivity.csv", error);
        if (!sensitivity || !logSensitivities(*sensitivity, p.sensitivity, error))
            return std::nullopt;
        std::optional<CsvTable> dyes = readCsvTable(flx + "dye_density.csv", error);
        if (!dyes || !normalisedDyes(*dyes, "_channel_density", p.dyes, error) ||
            !columnSpectrum(*dyes, "base_density", Outside::Edge, 0.0, p.base, error) ||
            !columnSpectrum(*dyes, "midscale_neutral_spectral_density", Outside::Edge, 0.0, p.midscaleNeutral, error))
            return std::nullopt;
        if (!readDyeAmountModel(flx + "characteristic_curve_model.csv", p.dyeAmountCurves, error))
            return std::nullopt;
        // Makes buildPrintModel tabulate dyeAmountCurves directly instead of fitting and unmixing
        // density curves; curves and secondCurves stay empty for this stock.
        p.curvesAreDyeAmounts = true;
        // Red, green and blue. buildPrintModel solves its first printer lights from all three,
        // then its neutral trim holds only the green one.
        p.aimDensity = {1.10, 1.05, 1.05};
        return p;
    }
    std::optional<AgxSheet> sheet = readAgxSheet(dir, folder, "status_a", error);
    if (!sheet || !columnSpectrum(sheet->dyeTable, "midscale_neutral_spectral_density", Outside::Edge, kDyeSmoothNm,
                                  p.midscaleNeutral, error))
        return std::nullopt;
    p.sensitivity = sheet->sensitivity;
    p.dyes = sheet->dyes;
    p.curves = std::move(sheet->curves);
    p.secondCurves = std::move(sheet->secondCurves);
    p.aimDensity = {1.09, 1.06, 1.03};
    return p;
}

std::optional<Spectrum> loadPrinterLamp(const std::string& dir, std::string& error)
{
    std::optional<CsvTable> kg3 = readCsvTable(dir + "/filters/agx_emulsion/schott_kg3_transmittance.csv", error);
    Spectrum glass;
    if (!kg3 || !columnSpectrum(*kg3, "transmittance_fraction", Outside::Edge, 0.0, glass, error))
        return std::nullopt;
    // The glass takes its share of the tungsten light at each wavelength, so the lamp's colour as
    // well as its strength depends on this table.
    return multiply(blackbody(3200.0), glass);
}

}  // namespace filmlab
