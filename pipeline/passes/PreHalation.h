// First pass: input transform, working-linear decode, film matrix, exposure and white balance, the
// white-balance indicator, then the highlight mask for halation.
// Reads src; writes a (dstLin, alpha from src) and b (dstHal, the mask in each of its maskChannels
// floats a pixel), b only where the frame has it: with halation off no pass reads the mask.
#ifndef LUMBRA_PIPELINE_PASSES_PRE_HALATION_H
#define LUMBRA_PIPELINE_PASSES_PRE_HALATION_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

struct PreHalationSetup {
    float expGain = 1.0f;
    float3 wbGain = {1.0f, 1.0f, 1.0f};
    // Film matrix, exposure, white balance and mask sixteen pixels a vector on AVX-512, eight on
    // AVX2, else four (SSE2); the same bits on each, and the same as the per-pixel kernel functions
    // (Scalar, for tests).
    LaneSimd path = LaneSimd::Scalar;
};

PreHalationSetup preparePreHalation(const CpuFrame& frame);
void runPreHalationRow(const CpuFrame& frame, const PreHalationSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
