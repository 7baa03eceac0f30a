// Vertical half of the halation blur. Runs only when halation is active.
// Reads c; writes the scatter field into all four channels of b.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H

#include "pipeline/CpuFrame.h"

struct HalationBlurVSetup {
};

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame);
void runHalationBlurVRow(const CpuFrame& frame, const HalationBlurVSetup& setup, int y);

#endif
