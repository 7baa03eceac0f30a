// Horizontal half of the halation blur. Runs only when halation is active.
// Reads the mask from b (maskChannels floats a pixel, the mask in each); writes c in the strip layout of
// StripLayout.h: the four Gaussians of the exponential kernel one per channel, or for the Gaussian
// kernel the one blur as a single channel (the four would be equal).
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/HalationBlurKernel.h"
#include "pipeline/passes/LaneMath.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

struct HalationBlurHSetup {
    HalationBlurKernel kernel;
    Lanes<4>::F divisor;  // halationDivisor of the kernel's weight sums, one lane each
    StripLayout layout;
};

HalationBlurHSetup prepareHalationBlurH(const CpuFrame& frame);
void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
