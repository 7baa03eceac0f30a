/*
 * Blurs the halation mask vertically, one strip of columns per call, from a setup that has to be
 * prepared first. The setup rebuilds the strip layout from the same frame and Gaussian flag as the
 * horizontal pass, so both agree on where each pixel sits in c.
 */
#include "pipeline/passes/HalationBlurV.h"

#include "pipeline/passes/HalationBlurVRows.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

namespace {

using L4 = Lanes<4>;

LB_TARGET_AVX2 void blurStripExponentialAvx2(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    blurStripExponential<8>(frame, s, strip);
}

LB_TARGET_AVX2 void blurStripGaussianAvx2(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    blurStripGaussian<8>(frame, s, strip);
}

}  // namespace

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame)
{
    HalationBlurKernel k = makeHalationBlurKernel(frame, BlurAxis::Vertical);
    const L4::F divisor = halationDivisor(k.weightSum);
    const StripLayout layout = halationStripLayout(frame, k);
    // The strip count follows the kernel, since the layout has one channel for Gaussian and four
    // for exponential.
    return {k, divisor, layout, layout.count()};
}

void runHalationBlurVStrip(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    const LaneSimd path = laneSimdPath();
    const bool gaussian = s.kernel.gaussian;
    // Any path besides the two wide ones falls through to four lanes.
    if (path == LaneSimd::Avx512)
        gaussian ? halationBlurVGaussianAvx512(frame, s, strip) : halationBlurVExponentialAvx512(frame, s, strip);
    else if (path == LaneSimd::Avx2)
        gaussian ? blurStripGaussianAvx2(frame, s, strip) : blurStripExponentialAvx2(frame, s, strip);
    else
        gaussian ? blurStripGaussian<4>(frame, s, strip) : blurStripExponential<4>(frame, s, strip);
}

}  // namespace lumbra::pipeline
