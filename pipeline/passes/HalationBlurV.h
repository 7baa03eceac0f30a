// Vertical half of the halation blur. Runs only when halation is active.
// Reads c (in the strip layout the horizontal pass left, see HalationBlurH.h); writes the scatter
// field into b, in each of its maskChannels floats a pixel (the exponential kernel's four Gaussians
// folded by their weights).
//
// Its unit of work is a strip of columns from the first row of the frame to the last, not a row:
// the window of a large glow spans hundreds of rows, which a strip keeps in cache as it moves down,
// where whole rows would have to come from memory again for every output row.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_V_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/HalationBlurKernel.h"
#include "pipeline/passes/LaneMath.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

struct HalationBlurVSetup {
    HalationBlurKernel kernel;
    Lanes<4>::F divisor;  // halationDivisor of the kernel's weight sums, one lane each
    StripLayout layout;
    int stripCount = 0;  // layout.count()
};

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame);
// Strip i of the layout, every row.
void runHalationBlurVStrip(const CpuFrame& frame, const HalationBlurVSetup& setup, int strip);

}  // namespace lumbra::pipeline

#endif
