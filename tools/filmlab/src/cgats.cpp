/*
 * Scans a CGATS text file line by line in two states. Outside the data block the first word of a
 * line selects a range keyword, and unknown keywords are passed over; inside it the whole line is
 * parsed as one set of numbers. The range has to be complete when BEGIN_DATA arrives, because each
 * set is checked against the band count. The first error ends the read with a message and no
 * partial result.
 */
#include "cgats.h"

#include <fstream>
#include <sstream>

#include "csv_table.h"

namespace filmlab {

std::optional<CgatsSpectra> readCgatsSpectra(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    // Values no valid range can have, so that the test at BEGIN_DATA notices a keyword that has
    // not been read yet.
    double start = -1.0, end = -1.0;
    int bands = 0;
    bool inData = false;
    CgatsSpectra out;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        if (inData) {
            if (key == "END_DATA") {
                inData = false;
                continue;
            }
            std::vector<double> set;
            std::istringstream values(line);
            std::string word;
            while (values >> word) {
                double v = 0.0;
                if (!parseNumber(word, path, lineNo, v, error))
                    return std::nullopt;
                set.push_back(v);
            }
            if (static_cast<int>(set.size()) != bands) {
                error = path + ":" + std::to_string(lineNo) + ": a data set has " + std::to_string(set.size()) +
                        " values, expected " + std::to_string(bands);
                return std::nullopt;
            }
            out.sets.push_back(std::move(set));
        } else if (key == "SPECTRAL_START_NM") {
            words >> start;
        } else if (key == "SPECTRAL_END_NM") {
            words >> end;
        } else if (key == "SPECTRAL_BANDS") {
            words >> bands;
        } else if (key == "BEGIN_DATA") {
            if (bands < 2 || start < 0.0 || end <= start) {
                error = path + ": spectral range missing before BEGIN_DATA";
                return std::nullopt;
            }
            inData = true;
        }
    }
    if (out.sets.empty()) {
        error = path + ": no spectral data";
        return std::nullopt;
    }
    out.startNm = start;
    // The bands include both ends, so there is one step fewer than bands: 380 to 780 nm in 81
    // bands gives 400 / 80 = 5 nm.
    out.stepNm = (end - start) / (bands - 1);
    return out;
}

}  // namespace filmlab
