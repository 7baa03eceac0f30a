#include "pipeline/passes/HalationBlurV.h"

#include <algorithm>

#include "pipeline/kernel/halation.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

namespace {

// N vectors of a strip row summed over the window; the strip rows are `pitch` floats apart.
// Independent sums in flight hide the latency of the additions.
template <int N, class V = LbVec4>
LB_BLUR void sumWindow(const float* strip, std::size_t pitch, const HalationBlurKernel& k, int y, int last, V* sum)
{
    constexpr int W = 4 * kVecPixels<V>;
    const int hw = k.halfWindow;
    const float* weights = k.weights;
    for (int j = 0; j < N; ++j)
        sum[j] = V{};
    for (int d = -hw; d <= hw; ++d) {
        const V w = lbVecRepeat4<V>(weights + 4 * (d + hw));
        const float* p = strip + pitch * std::size_t(std::clamp(y + d, 0, last));
        for (int j = 0; j < N; ++j)
            sum[j] += lbVecLoadAs<V>(p + W * j) * w;
    }
}

// Exponential kernel: a vector is one pixel's four Gaussians.
void blurStripExponential(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    const int n = s.layout.widthOf(strip), x0 = s.layout.stripWidth * strip, last = frame.height - 1;
    const float* in = frame.c + s.layout.offset(strip, 0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int mc = frame.maskChannels;
    auto finish = [&](LbVec4 sum, float* out) {
        const LbVec4 g = sum / s.divisor;
        const float glow = halation_exp_combine(make_float4(g[0], g[1], g[2], g[3]));
        if (mc == 1)
            *out = glow;
        else
            lbVecStore(out, lbVecSplat(glow));
    };
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchFloats(frame.maskRow(y + kPrefetchRows) + mc * x0, mc * n);
        float* out = frame.maskRow(y) + mc * x0;
        if (n == 8) {
            LbVec4 sum[8];
            sumWindow<8>(in, pitch, s.kernel, y, last, sum);
            for (int j = 0; j < 8; ++j)
                finish(sum[j], out + mc * j);
        } else {
            for (int j = 0; j < n; ++j) {
                LbVec4 sum[1];
                sumWindow<1>(in + 4 * j, pitch, s.kernel, y, last, sum);
                finish(sum[0], out + mc * j);
            }
        }
    }
}

// Gaussian kernel: one channel a pixel, a vector is four pixels (eight on AVX2, the same sums).
template <class V>
LB_BLUR void blurStripGaussian(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    constexpr int W = 4 * kVecPixels<V>, G = 32 / W;
    const HalationBlurKernel& k = s.kernel;
    const int n = s.layout.widthOf(strip), x0 = s.layout.stripWidth * strip, last = frame.height - 1;
    const int hw = k.halfWindow;
    const float* in = frame.c + s.layout.offset(strip, 0);
    const std::size_t pitch = std::size_t(n);
    const float divisor = s.divisor[0];
    const int mc = frame.maskChannels;
    for (int y = 0; y < frame.height; ++y) {
        if (y + kPrefetchRows < frame.height)
            lbPrefetchFloats(frame.maskRow(y + kPrefetchRows) + mc * x0, mc * n);
        float* out = frame.maskRow(y) + mc * x0;
        if (n == 32) {
            V sum[G];
            sumWindow<G>(in, pitch, k, y, last, sum);
            for (int j = 0; j < G; ++j) {
                const V g = sum[j] / divisor;
                if (mc == 1) {
                    lbVecStoreAs(out + W * j, g);
                } else {
                    for (int i = 0; i < W; ++i)
                        lbVecStore(out + 4 * (W * j + i), lbVecSplat(g[i]));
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

__attribute__((target("avx2"))) void blurStripGaussianAvx2(const CpuFrame& frame, const HalationBlurVSetup& s,
                                                           int strip)
{
    blurStripGaussian<LbVec8>(frame, s, strip);
}

}  // namespace

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame)
{
    HalationBlurKernel k = makeHalationBlurKernel(frame, BlurAxis::Vertical);
    const LbVec4 divisor = lbVec(halationDivisor(k.weightSum));
    const StripLayout layout = halationStripLayout(frame, k);
    return {k, divisor, layout, layout.count()};
}

void runHalationBlurVStrip(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    if (s.kernel.gaussian && laneSimdPath() >= LaneSimd::Avx2)
        blurStripGaussianAvx2(frame, s, strip);
    else if (s.kernel.gaussian)
        blurStripGaussian<LbVec4>(frame, s, strip);
    else
        blurStripExponential(frame, s, strip);
}

}  // namespace lumbra::pipeline
