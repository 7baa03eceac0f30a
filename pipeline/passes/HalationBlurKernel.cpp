/*
 * Picks the frame's prepared taps for one blur axis and hands them on by pointer, not by copy, so
 * the kernel is usable only while that table lives.
 */
#include "pipeline/passes/HalationBlurKernel.h"

namespace lumbra::pipeline {

HalationBlurKernel makeHalationBlurKernel(const CpuFrame& frame, BlurAxis axis)
{
    const LBPreparedFrame& f = frame.constants();
    const LBBlurTaps& taps = axis == BlurAxis::Horizontal ? f.halationH : f.halationV;
    HalationBlurKernel k;
    k.gaussian = f.halationGaussian != 0;
    k.halfWindow = taps.halfWindow;
    k.weights = frame.taps(taps);
    k.weightSum = make_float4(taps.sum[0], taps.sum[1], taps.sum[2], taps.sum[3]);
    return k;
}

}  // namespace lumbra::pipeline
