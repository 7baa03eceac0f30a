// A 3D LUT with a smooth non-identity map, for benchmarks: sampling cost depends on the lattice
// size and the spread of the lookups, not on the film data.
#ifndef LUMBRA_BENCH_SYNTHETIC_LUT_H
#define LUMBRA_BENCH_SYNTHETIC_LUT_H

#include <cmath>
#include <cstddef>
#include <memory>

#include "lut/CubeLut3D.h"

namespace lbbench {

// n points a side, red fastest; each output a mild mix of the three inputs raised to gamma.
inline std::shared_ptr<const lumbra::lut::CubeLut3D> syntheticLut(int n, float gamma)
{
    auto lut = std::make_shared<lumbra::lut::CubeLut3D>();
    lut->size = n;
    lut->data.resize(std::size_t(4) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1), fb = float(b) / float(n - 1);
                float* e = &lut->data[4 * ((std::size_t(b) * n + g) * n + r)];
                e[0] = std::pow(0.9f * fr + 0.05f * fg + 0.05f * fb, gamma);
                e[1] = std::pow(0.05f * fr + 0.9f * fg + 0.05f * fb, gamma);
                e[2] = std::pow(0.05f * fr + 0.05f * fg + 0.9f * fb, gamma);
                e[3] = 1.0f;
            }
    return lut;
}

}  // namespace lbbench

#endif
