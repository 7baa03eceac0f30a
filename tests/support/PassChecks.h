// Independent references and driver calls shared by the pass tests of several stages.
#ifndef LUMBRA_TESTS_SUPPORT_PASS_CHECKS_H
#define LUMBRA_TESTS_SUPPORT_PASS_CHECKS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "pipeline/CpuPipeline.h"

namespace lbtest {

// One Gaussian pass over a w x h plane in double precision, taps past the edge repeating the edge
// pixel; a half window of 0 leaves the plane as it is, whatever the sigma.
inline std::vector<double> gaussianBlurRef(const std::vector<double>& in, int w, int h, double sigma, int hw,
                                           bool horizontal)
{
    std::vector<double> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0, wsum = 0;
            for (int d = -hw; d <= hw; ++d) {
                const int xx = horizontal ? std::clamp(x + d, 0, w - 1) : x;
                const int yy = horizontal ? y : std::clamp(y + d, 0, h - 1);
                const double wt = hw == 0 ? 1.0 : std::exp(-double(d) * d / (2 * sigma * sigma));
                sum += in[std::size_t(yy) * w + xx] * wt;
                wsum += wt;
            }
            out[std::size_t(y) * w + x] = sum / wsum;
        }
    return out;
}

// The whole CPU driver without LUTs into a sentinel-filled output, which must report success.
inline std::vector<float> renderFrame(const std::vector<float>& src, int w, int h, const LumbraParams& p)
{
    std::vector<float> dst(src.size(), -7.0f);
    EXPECT_TRUE(
        lumbra::pipeline::RunLumbraCpuPipeline(w, h, p, nullptr, nullptr, src.data(), dst.data(), nullptr, nullptr));
    return dst;
}

}  // namespace lbtest

#endif
