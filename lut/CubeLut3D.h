// One 3D lookup table as read from a .cube file. Immutable once published: holders share it
// through std::shared_ptr<const CubeLut3D>.
#ifndef LUMBRA_LUT_CUBE_LUT_3D_H
#define LUMBRA_LUT_CUBE_LUT_3D_H

#include <cstddef>
#include <string>
#include <vector>

namespace lumbra::lut {

struct CubeLut3D {
    int size = 0;                             // lattice points per axis, 2 ... 256 once read
    float domainMin[3] = {0.0f, 0.0f, 0.0f};  // input mapped to lattice index 0, per channel
    float domainMax[3] = {1.0f, 1.0f, 1.0f};  // input mapped to lattice index size - 1
    // size^3 entries of r, g, b, 1.0, red index fastest, then green, then blue: point (r, g, b)
    // starts at 4 * ((b * size + g) * size + r). Four floats an entry so that the array is
    // uploaded to the GPU as it stands; the fourth is never read.
    std::vector<float> data;
    std::string path;  // the resolved file path the table was read from
};

}  // namespace lumbra::lut

#endif
