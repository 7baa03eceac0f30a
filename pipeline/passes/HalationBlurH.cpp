#include "pipeline/passes/HalationBlurH.h"

#include <algorithm>

#include "pipeline/kernel/halation.h"

namespace lumbra::pipeline {

HalationBlurHSetup prepareHalationBlurH(const CpuFrame& frame)
{
    HalationBlurKernel k = makeHalationBlurKernel(frame, BlurAxis::Horizontal);
    const Lanes<4>::F divisor = halationDivisor(k.weightSum);
    const StripLayout layout = halationStripLayout(frame, k);
    return {k, divisor, layout};
}

namespace {

using L4 = Lanes<4>;

// ---- Exponential kernel: the four Gaussians in the four lanes of a pixel ----

// One read of a pixel's mask feeds the four Gaussians at once: a four-float read where the mask sits
// in all four channels of b (C = 4), one float splatted where b holds it once (C = 1). N
// neighbouring pixels share each weight read and keep N sums in flight.
template <int C>
inline L4::F maskAt(const float* px)
{
    if constexpr (C == 4)
        return L4::load(px);
    else
        return L4::splat(*px);
}

template <int C, int N>
inline void blurInterior(const float* first, const float* weights, int taps, L4::F divisor, float* out)
{
    L4::F sum[N];
    for (int j = 0; j < N; ++j)
        sum[j] = L4::F{};
    for (int t = 0; t < taps; ++t) {
        const L4::F w = L4::load(weights + 4 * t);
        const float* p = first + C * t;
        for (int j = 0; j < N; ++j)
            sum[j] += maskAt<C>(p + C * j) * w;
    }
    for (int j = 0; j < N; ++j)
        L4::store(out + 4 * j, sum[j] / divisor);
}

// Near the ends of the row the taps repeat the edge pixel.
template <int C>
inline void blurEdge(const float* in, int x, int last, const float* weights, int hw, L4::F divisor, float* out)
{
    L4::F sum = {};
    for (int d = -hw; d <= hw; ++d)
        sum += maskAt<C>(in + C * std::clamp(x + d, 0, last)) * L4::load(weights + 4 * (d + hw));
    L4::store(out, sum / divisor);
}

template <int C>
void blurRowExponential(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    const HalationBlurKernel& k = s.kernel;
    const int width = frame.width, last = width - 1;
    const int hw = k.halfWindow, taps = 2 * hw + 1, group = s.layout.stripWidth;
    const float* in = frame.maskRow(y);
    const float* weights = k.weights;
    auto out = [&](int x) { return frame.c + s.layout.pixelOffset(x, y); };
    // Whole windows inside the row for x in [hw, width - hw); whole groups start on a strip.
    const int begin = std::min(hw, width), end = std::max(begin, width - hw);
    const int groupBegin = std::min(end, (begin + group - 1) / group * group);
    int x = 0;
    for (; x < begin; ++x)
        blurEdge<C>(in, x, last, weights, hw, s.divisor, out(x));
    for (; x < groupBegin; ++x)
        blurInterior<C, 1>(in + C * (x - hw), weights, taps, s.divisor, out(x));
    for (; x + 8 <= end; x += 8)
        blurInterior<C, 8>(in + C * (x - hw), weights, taps, s.divisor, out(x));
    for (; x < end; ++x)
        blurInterior<C, 1>(in + C * (x - hw), weights, taps, s.divisor, out(x));
    for (; x < width; ++x)
        blurEdge<C>(in, x, last, weights, hw, s.divisor, out(x));
}

// ---- Gaussian kernel: one lane is enough, so four pixels share a vector ----

// Outputs per pass over a packed copy of the mask; the copy, with the taps beyond the edges of the
// row already repeated, fits on the stack for any window.
constexpr int kSegment = 256;

void blurRowGaussian(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    const HalationBlurKernel& k = s.kernel;
    const int width = frame.width, last = width - 1;
    const int hw = k.halfWindow, taps = 2 * hw + 1, strip = s.layout.stripWidth;
    const float* in = frame.maskRow(y);
    const int mc = frame.maskChannels;
    const float* weights = k.weights;  // lanes equal: each tap's four floats are its weight splatted
    const float divisor = s.divisor[0];
    float packed[kSegment + 2 * LB_HALATION_MAX_HALF_WINDOW];
    for (int x0 = 0; x0 < width; x0 += kSegment) {
        const int x1 = std::min(x0 + kSegment, width);
        for (int i = 0; i < x1 - x0 + 2 * hw; ++i)
            packed[i] = in[mc * std::clamp(x0 - hw + i, 0, last)];
        // Segments start on a strip, so do whole strip rows: one per group of eight vectors.
        for (int gx = x0; gx < x1; gx += strip) {
            const int n = std::min(strip, x1 - gx);
            float* out = frame.c + s.layout.pixelOffset(gx, y);
            const float* first = packed + (gx - x0);
            if (n == strip) {
                L4::F sum[8];
                for (int j = 0; j < 8; ++j)
                    sum[j] = L4::F{};
                for (int t = 0; t < taps; ++t) {
                    const L4::F w = L4::load(weights + 4 * t);
                    for (int j = 0; j < 8; ++j)
                        sum[j] += L4::load(first + t + 4 * j) * w;
                }
                for (int j = 0; j < 8; ++j)
                    L4::store(out + 4 * j, sum[j] / divisor);
            } else {
                for (int j = 0; j < n; ++j) {
                    float sum = 0.0f;
                    for (int t = 0; t < taps; ++t)
                        sum += first[t + j] * weights[4 * t];
                    out[j] = sum / divisor;
                }
            }
        }
    }
}

static_assert(kSegment % 32 == 0, "segments start on a strip of the one-channel layout");

}  // namespace

void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    if (s.kernel.gaussian)
        blurRowGaussian(frame, s, y);
    else if (frame.maskChannels == 1)
        blurRowExponential<1>(frame, s, y);
    else
        blurRowExponential<4>(frame, s, y);
}

}  // namespace lumbra::pipeline
