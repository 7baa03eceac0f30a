// The benchmarks' shared inputs: synthetic LUTs and a LogC3 test picture, so that the CPU and the
// GPU figures are measured on the same frame.
#ifndef LUMBRA_BENCH_BENCH_FRAMES_H
#define LUMBRA_BENCH_BENCH_FRAMES_H

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "lut/CubeLut3D.h"

namespace lbbench {

using lumbra::lut::CubeLut3D;

inline std::shared_ptr<const CubeLut3D> syntheticLut(int n, float gamma)
{
    auto lut = std::make_shared<CubeLut3D>();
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

// A LogC3 picture with a bit of everything: a grey ramp, colour sweeps, and highlights that
// reach the halation threshold.
inline std::vector<float> testFrame(int w, int h)
{
    std::vector<float> f(std::size_t(4) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &f[4 * (std::size_t(y) * w + x)];
            const float u = float(x) / float(w), v = float(y) / float(h);
            const float hue = 6.2831853f * u;
            const float level = 0.15f + 0.7f * v;
            px[0] = level + 0.12f * std::cos(hue);
            px[1] = level + 0.12f * std::cos(hue - 2.0943951f);
            px[2] = level + 0.12f * std::cos(hue + 2.0943951f);
            px[3] = 1.0f;
        }
    return f;
}

}  // namespace lbbench

#endif
