/*
 * Turns the frame's halation settings and width into one table of per-tap weights for four lanes,
 * and adds up each lane's sum for the blur passes to divide by.
 */
#include "pipeline/passes/HalationBlurKernel.h"

#include "pipeline/kernel/halation.h"

namespace lumbra::pipeline {

HalationBlurKernel makeHalationBlurKernel(const CpuFrame& frame)
{
    const LumbraParams& p = frame.params;
    HalationBlurKernel k;
    const float4 sigmas = halation_sigmas(&p, frame.width);
    const float4 inv = halation_inv_widths(sigmas);
    k.gaussian = halation_gaussian(&p);
    k.halfWindow = halation_half_window(sigmas.w);
    // Four floats a tap: a halfWindow of 2 gives 20 floats, with tap -2 at float 0.
    k.weights.resize(4 * std::size_t(2 * k.halfWindow + 1));
    for (int d = -k.halfWindow; d <= k.halfWindow; ++d) {
        const float4 w = halation_tap_weights(d, inv);
        float* slot = &k.weights[4 * std::size_t(d + k.halfWindow)];
        slot[0] = w.x;
        slot[1] = w.y;
        slot[2] = w.z;
        slot[3] = w.w;
        k.weightSum += w;
    }
    return k;
}

}  // namespace lumbra::pipeline
