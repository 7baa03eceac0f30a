// HalationBlurV's strip bodies: the window sums of a strip row and the strips of both kernels, at
// every vector width (HalationBlurV.cpp, HalationBlurVAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_ROWS_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_ROWS_H

#include <algorithm>
#include <cstddef>

#include "pipeline/kernel/halation.h"
#include "pipeline/passes/BlurPrefetch.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 strips are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// N vectors of W floats of a strip row summed over the window; the strip rows are `pitch` floats
// apart. Independent sums in flight hide the latency of the additions.
template <int N, int W>
LB_LANES void sumWindow(const float* strip, std::size_t pitch, const HalationBlurKernel& k, int y, int last,
                        typename Lanes<W>::F* sum)
{
    using L = Lanes<W>;
    const int hw = k.halfWindow;
    const float* weights = k.weights;
    for (int j = 0; j < N; ++j)
        sum[j] = typename L::F{};
    for (int d = -hw; d <= hw; ++d) {
        const typename L::F w = L::repeat4(weights + 4 * (d + hw));
        const float* p = strip + pitch * std::size_t(std::clamp(y + d, 0, last));
        for (int j = 0; j < N; ++j)
            sum[j] += L::load(p + W * j) * w;
    }
}

// Row y of the glow from column x0, n pixels, asking for the same columns kPrefetchRows further
// down: the output rows of a strip are a row pitch apart, where the hardware does not look ahead.
LB_LANES float* glowRowAhead(const CpuFrame& frame, int y, int x0, int n)
{
    const int mc = frame.maskChannels;
    if (y + kPrefetchRows < frame.height)
        lbPrefetchFloats(frame.maskRow(y + kPrefetchRows) + mc * x0, mc * n);
    return frame.maskRow(y) + mc * x0;
}

// Exponential kernel: a pixel's four Gaussians in four lanes, W / 4 pixels a vector, folded by
// their weights pixel by pixel.
template <int W>
LB_LANES void blurStripExponential(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    using L = Lanes<W>;
    using L4 = Lanes<4>;
    constexpr int P = W / 4, N = 8 / P;
    const int n = s.layout.widthOf(strip), x0 = s.layout.stripWidth * strip, last = frame.height - 1;
    const float* in = frame.c + s.layout.offset(strip, 0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int mc = frame.maskChannels;
    const typename L::F divisor = L::repeat4(s.divisor);
    auto finish = [&](L4::F g, float* out) {
        const float glow = halation_exp_combine(make_float4(g[0], g[1], g[2], g[3]));
        if (mc == 1)
            *out = glow;
        else
            L4::store(out, L4::splat(glow));
    };
    for (int y = 0; y < frame.height; ++y) {
        float* out = glowRowAhead(frame, y, x0, n);
        if (n == 8) {
            typename L::F sum[N];
            sumWindow<N, W>(in, pitch, s.kernel, y, last, sum);
            for (int j = 0; j < N; ++j) {
                const typename L::F g = sum[j] / divisor;
                for (int i = 0; i < P; ++i)
                    finish(L4::F{g[4 * i], g[4 * i + 1], g[4 * i + 2], g[4 * i + 3]}, out + mc * (P * j + i));
            }
        } else {
            for (int j = 0; j < n; ++j) {
                L4::F sum[1];
                sumWindow<1, 4>(in + 4 * j, pitch, s.kernel, y, last, sum);
                finish(sum[0] / s.divisor, out + mc * j);
            }
        }
    }
}

// Gaussian kernel: one channel a pixel, W pixels a vector; every width gives the same sums.
template <int W>
LB_LANES void blurStripGaussian(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    using L = Lanes<W>;
    constexpr int G = 32 / W;
    const HalationBlurKernel& k = s.kernel;
    const int n = s.layout.widthOf(strip), x0 = s.layout.stripWidth * strip, last = frame.height - 1;
    const int hw = k.halfWindow;
    const float* in = frame.c + s.layout.offset(strip, 0);
    const std::size_t pitch = std::size_t(n);
    const float divisor = s.divisor[0];
    const int mc = frame.maskChannels;
    for (int y = 0; y < frame.height; ++y) {
        float* out = glowRowAhead(frame, y, x0, n);
        if (n == 32) {
            typename L::F sum[G];
            sumWindow<G, W>(in, pitch, k, y, last, sum);
            for (int j = 0; j < G; ++j) {
                const typename L::F g = sum[j] / divisor;
                if (mc == 1) {
                    L::store(out + W * j, g);
                } else {
                    for (int i = 0; i < W; ++i)
                        Lanes<4>::store(out + 4 * (W * j + i), Lanes<4>::splat(g[i]));
                }
            }
        } else {
            for (int j = 0; j < n; ++j) {
                float sum = 0.0f;
                for (int d = -hw; d <= hw; ++d)
                    sum += in[pitch * std::size_t(std::clamp(y + d, 0, last)) + j] * k.weights[4 * (d + hw)];
                for (int i = 0; i < mc; ++i)
                    out[mc * j + i] = sum / divisor;
            }
        }
    }
}

}  // namespace

// blurStripGaussian<16> and blurStripExponential<16>, built for AVX-512 in HalationBlurVAvx512.cpp;
// only for a processor that has them.
void halationBlurVGaussianAvx512(const CpuFrame& frame, const HalationBlurVSetup& s, int strip);
void halationBlurVExponentialAvx512(const CpuFrame& frame, const HalationBlurVSetup& s, int strip);

}  // namespace lumbra::pipeline

#endif
