#include "cgats.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace filmlab {

CgatsSpectra readCgatsSpectra(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    double start = -1.0, end = -1.0;
    int bands = 0;
    bool inData = false;
    CgatsSpectra out;
    std::string line;
    while (std::getline(in, line)) {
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
            double v;
            while (values >> v)
                set.push_back(v);
            if (static_cast<int>(set.size()) != bands)
                throw std::runtime_error(path + ": a data set has " + std::to_string(set.size()) +
                                         " values, expected " + std::to_string(bands));
            out.sets.push_back(std::move(set));
        } else if (key == "SPECTRAL_START_NM") {
            words >> start;
        } else if (key == "SPECTRAL_END_NM") {
            words >> end;
        } else if (key == "SPECTRAL_BANDS") {
            words >> bands;
        } else if (key == "BEGIN_DATA") {
            if (bands < 2 || start < 0.0 || end <= start)
                throw std::runtime_error(path + ": spectral range missing before BEGIN_DATA");
            inData = true;
        }
    }
    if (out.sets.empty())
        throw std::runtime_error(path + ": no spectral data");
    out.startNm = start;
    out.stepNm = (end - start) / (bands - 1);
    return out;
}

}  // namespace filmlab
