// Vertical half of the halation blur. Runs only when halation is active.
// Reads c; writes the scatter field into all four channels of b (the exponential kernel's four
// Gaussians folded by their weights).
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/HalationBlurKernel.h"

struct HalationBlurVSetup {
    HalationBlurKernel kernel;
};

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame);
void runHalationBlurVRow(const CpuFrame& frame, const HalationBlurVSetup& setup, int y);

#endif
