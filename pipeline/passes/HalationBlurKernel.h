// The halation blur kernel of a frame, shared by HalationBlurH and HalationBlurV: one window wide
// enough for the widest lane, and per-tap weights for the four lanes (one Gaussian each for the
// exponential kernel, four equal ones for the Gaussian kernel).
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_KERNEL_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_KERNEL_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pipeline/CpuFrame.h"

struct HalationBlurKernel {
    int halfWindow = 0;
    bool gaussian = true;
    // Tap d (-halfWindow .. halfWindow) at floats 4 (d + halfWindow) .. 4 (d + halfWindow) + 3, one
    // per lane as in the image.
    std::vector<float> weights;
    // The weights summed in tap order. Taps beyond the frame edge repeat the edge pixel and keep
    // their weight, so every pixel divides by the same sums.
    float4 weightSum = {0.0f, 0.0f, 0.0f, 0.0f};
};

HalationBlurKernel makeHalationBlurKernel(const CpuFrame& frame);

// Between the two passes c holds the horizontal blur strip by strip rather than row by row: the
// columns kHalationStrip * s .. kHalationStrip * s + n - 1 of strip s (n = kHalationStrip, fewer in
// the last strip), all rows of it one after the other. The vertical pass then walks down a strip
// through memory in order; down the columns of a row-major frame its window of hundreds of rows
// would sit a row pitch apart, which for common widths falls onto a handful of cache sets.
constexpr int kHalationStrip = 8;

inline int halationStripCount(int width) { return (width + kHalationStrip - 1) / kHalationStrip; }
inline int halationStripWidth(int width, int strip) { return std::min(kHalationStrip, width - kHalationStrip * strip); }

// First float of row y of strip s.
inline std::size_t halationStripOffset(int width, int height, int strip, int y)
{
    return 4 * (std::size_t(kHalationStrip) * std::size_t(strip) * std::size_t(height) +
                std::size_t(y) * std::size_t(halationStripWidth(width, strip)));
}

// What each lane's sum is divided by: its weight sum, floored at 1e-12.
inline float4 halationDivisor(float4 weightSum)
{
    return make_float4(fmaxf(weightSum.x, 1e-12f), fmaxf(weightSum.y, 1e-12f), fmaxf(weightSum.z, 1e-12f),
                       fmaxf(weightSum.w, 1e-12f));
}

#endif
