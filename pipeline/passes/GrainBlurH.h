// Horizontal half of the grain PSF. Runs only when grain is running.
// Reads a (srcGrain); writes d (grainH: RGB blurred grain x gain, alpha 1).
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_BLUR_H_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_BLUR_H_H

#include "pipeline/CpuFrame.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

struct GrainBlurHSetup {
    GrainPsf psf;
    LaneSimd path = LaneSimd::Sse2;  // several pixels a vector on AVX2 and AVX-512, else one; same result
};

GrainBlurHSetup prepareGrainBlurH(const CpuFrame& frame);
void runGrainBlurHRow(const CpuFrame& frame, const GrainBlurHSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
