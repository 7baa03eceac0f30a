#include "pipeline/passes/HalationBlurH.h"

#include <algorithm>

#include "pipeline/kernel/halation.h"
#include "pipeline/passes/HalationBlurHRows.h"
#include "pipeline/passes/LaneSimd.h"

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

// ---- Exponential kernel: HalationBlurHRows.h ----

LB_TARGET_AVX2 void blurRowExponentialAvx2(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    if (frame.maskChannels == 1)
        halationBlurRowExponential<1, 8>(frame, s, y);
    else
        halationBlurRowExponential<4, 8>(frame, s, y);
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
    else if (const LaneSimd path = laneSimdPath(); path == LaneSimd::Avx512)
        halationBlurHExponentialAvx512(frame, s, y);
    else if (path == LaneSimd::Avx2)
        blurRowExponentialAvx2(frame, s, y);
    else if (frame.maskChannels == 1)
        halationBlurRowExponential<1, 4>(frame, s, y);
    else
        halationBlurRowExponential<4, 4>(frame, s, y);
}

}  // namespace lumbra::pipeline
