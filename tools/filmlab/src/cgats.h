#ifndef LUMBRA_FILMLAB_CGATS_H
#define LUMBRA_FILMLAB_CGATS_H
// Reader for the CGATS spectral files that the colour-management data package installs
// (colour-matching functions, illuminants): SPECTRAL_START_NM / SPECTRAL_END_NM /
// SPECTRAL_BANDS, then one data set per line between BEGIN_DATA and END_DATA.
#include <string>
#include <vector>

namespace filmlab {

struct CgatsSpectra {
    double startNm = 0.0;
    double stepNm = 0.0;
    std::vector<std::vector<double>> sets;  // each of `bands` values
};

// Throws std::runtime_error naming the path on a missing or malformed file.
CgatsSpectra readCgatsSpectra(const std::string& path);

}  // namespace filmlab

#endif
