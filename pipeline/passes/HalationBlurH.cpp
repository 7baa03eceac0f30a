#include "pipeline/passes/HalationBlurH.h"

#include <algorithm>

#include "pipeline/passes/BlurVec.h"
#include "pipeline/passes/StripLayout.h"

HalationBlurHSetup prepareHalationBlurH(const CpuFrame& frame)
{
    HalationBlurHSetup s{makeHalationBlurKernel(frame), {}};
    s.divisor = lbVec(halationDivisor(s.kernel.weightSum));
    return s;
}

namespace {

// The mask sits in all four channels of b, so one four-float read of a pixel feeds the four lanes
// (the four Gaussians of the exponential kernel, or four copies of the Gaussian one) at once.
// N neighbouring pixels share each weight read and keep N independent sums in flight.
template <int N>
inline void blurInterior(const float* first, const float* weights, int taps, LbVec4 divisor, float* out)
{
    LbVec4 sum[N];
    for (int j = 0; j < N; ++j)
        sum[j] = lbVecSplat(0.0f);
    for (int t = 0; t < taps; ++t) {
        const LbVec4 w = lbVecLoad(weights + 4 * t);
        const float* p = first + 4 * t;
        for (int j = 0; j < N; ++j)
            sum[j] += lbVecLoad(p + 4 * j) * w;
    }
    for (int j = 0; j < N; ++j)
        lbVecStore(out + 4 * j, sum[j] / divisor);
}

// Near the ends of the row the taps repeat the edge pixel.
inline void blurEdge(const float* in, int x, int last, const float* weights, int hw, LbVec4 divisor, float* out)
{
    LbVec4 sum = lbVecSplat(0.0f);
    for (int d = -hw; d <= hw; ++d)
        sum += lbVecLoad(in + 4 * std::clamp(x + d, 0, last)) * lbVecLoad(weights + 4 * (d + hw));
    lbVecStore(out, sum / divisor);
}

} // namespace

void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    const HalationBlurKernel& k = s.kernel;
    const int width = frame.width, last = width - 1;
    const int hw = k.halfWindow;
    const int taps = 2 * hw + 1;
    const float* in = frame.row(frame.b, y);
    const float* weights = k.weights.data();
    auto out = [&](int x) { return frame.c + stripPixelOffset(width, frame.height, x, y); };
    // Whole windows inside the row for x in [hw, width - hw); whole groups start on a strip.
    const int begin = std::min(hw, width), end = std::max(begin, width - hw);
    const int groupBegin = std::min(end, (begin + kStripWidth - 1) / kStripWidth * kStripWidth);
    int x = 0;
    for (; x < begin; ++x)
        blurEdge(in, x, last, weights, hw, s.divisor, out(x));
    for (; x < groupBegin; ++x)
        blurInterior<1>(in + 4 * (x - hw), weights, taps, s.divisor, out(x));
    for (; x + kStripWidth <= end; x += kStripWidth)
        blurInterior<kStripWidth>(in + 4 * (x - hw), weights, taps, s.divisor, out(x));
    for (; x < end; ++x)
        blurInterior<1>(in + 4 * (x - hw), weights, taps, s.divisor, out(x));
    for (; x < width; ++x)
        blurEdge(in, x, last, weights, hw, s.divisor, out(x));
}
