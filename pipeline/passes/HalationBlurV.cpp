#include "pipeline/passes/HalationBlurV.h"

#include <algorithm>

#include "pipeline/kernel/halation.h"

namespace {

// One output row of a strip of N columns. N sums in flight hide the latency of the additions.
template <int N>
inline void blurStripRow(const float* strip, int stripWidth, const HalationBlurVSetup& s, int y, int last,
                         float* out)
{
    const HalationBlurKernel& k = s.kernel;
    const int hw = k.halfWindow;
    const float* weights = k.weights.data();
    const std::size_t pitch = 4 * std::size_t(stripWidth);
    LbVec4 sum[N];
    for (int j = 0; j < N; ++j)
        sum[j] = lbVecSplat(0.0f);
    for (int d = -hw; d <= hw; ++d) {
        const LbVec4 w = lbVecLoad(weights + 4 * (d + hw));
        const float* p = strip + pitch * std::size_t(std::clamp(y + d, 0, last));
        for (int j = 0; j < N; ++j)
            sum[j] += lbVecLoad(p + 4 * j) * w;
    }
    for (int j = 0; j < N; ++j) {
        const LbVec4 g = sum[j] / s.divisor;
        const float scatter = k.gaussian ? g[0] : halation_exp_combine(make_float4(g[0], g[1], g[2], g[3]));
        lbVecStore(out + 4 * j, lbVecSplat(scatter));
    }
}

} // namespace

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame)
{
    HalationBlurVSetup s{makeHalationBlurKernel(frame), {}, stripCount(frame.width)};
    s.divisor = lbVec(halationDivisor(s.kernel.weightSum));
    return s;
}

void runHalationBlurVStrip(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    const int n = stripWidth(frame.width, strip);
    const float* in = frame.c + stripOffset(frame.width, frame.height, strip, 0);
    const int x0 = kStripWidth * strip, last = frame.height - 1;
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchPixels(frame.row(frame.b, y + kPrefetchRows) + 4 * x0, n);
        float* out = frame.row(frame.b, y) + 4 * x0;
        if (n == kStripWidth) {
            blurStripRow<kStripWidth>(in, n, s, y, last, out);
        } else {
            for (int j = 0; j < n; ++j)
                blurStripRow<1>(in + 4 * j, n, s, y, last, out + 4 * j);
        }
    }
}
