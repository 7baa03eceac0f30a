// Horizontal half of the halation blur. Runs only when halation is active.
// Reads channel R of b (the mask); writes c: the blur in all four channels for the Gaussian kernel,
// the four Gaussians of the exponential kernel one per channel.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/HalationBlurKernel.h"

struct HalationBlurHSetup {
    HalationBlurKernel kernel;
};

HalationBlurHSetup prepareHalationBlurH(const CpuFrame& frame);
void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup& setup, int y);

#endif
