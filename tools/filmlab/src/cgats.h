#ifndef LUMBRA_FILMLAB_CGATS_H
#define LUMBRA_FILMLAB_CGATS_H
// Reader for the CGATS spectral files that the colour-management data package installs
// (colour-matching functions, illuminants): SPECTRAL_START_NM / SPECTRAL_END_NM /
// SPECTRAL_BANDS, then one data set per line between BEGIN_DATA and END_DATA.
#include <optional>
#include <string>
#include <vector>

namespace filmlab {

struct CgatsSpectra {
    double startNm = 0.0;
    double stepNm = 0.0;
    std::vector<std::vector<double>> sets;  // each of `bands` values; at least one set
};

// Empty, with the path (and the line) in error, on a missing or malformed file.
std::optional<CgatsSpectra> readCgatsSpectra(const std::string& path, std::string& error);

}  // namespace filmlab

#endif
