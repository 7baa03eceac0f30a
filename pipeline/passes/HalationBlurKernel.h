// The halation blur kernel of a frame, shared by HalationBlurH and HalationBlurV: one window wide
// enough for the widest lane, and per-tap weights for the four lanes (one Gaussian each for the
// exponential kernel, four equal ones for the Gaussian kernel), as the prepared frame holds them.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_KERNEL_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_KERNEL_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/LaneMath.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

struct HalationBlurKernel {
    int halfWindow = 0;
    bool gaussian = true;
    // Tap d (-halfWindow .. halfWindow) at floats 4 (d + halfWindow) .. 4 (d + halfWindow) + 3, one
    // per lane as in the image; in the frame's prepared tap table.
    const float* weights = nullptr;
    // The weights summed in tap order. Taps beyond the frame edge repeat the edge pixel and keep
    // their weight, so every pixel divides by the same sums.
    float4 weightSum = {0.0f, 0.0f, 0.0f, 0.0f};
};

HalationBlurKernel makeHalationBlurKernel(const CpuFrame& frame, BlurAxis axis);

// How c holds the horizontal blur between the two passes: four channels for the exponential kernel,
// one for the Gaussian kernel.
inline StripLayout halationStripLayout(const CpuFrame& frame, const HalationBlurKernel& k)
{
    return StripLayout(frame.width, frame.height, k.gaussian ? 1 : 4);
}

// What each lane's sum is divided by: its weight sum, floored at 1e-12.
inline Lanes<4>::F halationDivisor(float4 weightSum)
{
    return Lanes<4>::F{fmaxf(weightSum.x, 1e-12f), fmaxf(weightSum.y, 1e-12f), fmaxf(weightSum.z, 1e-12f),
                       fmaxf(weightSum.w, 1e-12f)};
}

}  // namespace lumbra::pipeline

#endif
