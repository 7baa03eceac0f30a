// The two development-detail blurs of a frame, shared by DetailBlurH and DetailBlurV: the narrow
// MTF blur (sigma s1, half window h1) inside the wide one (s2, h2), so that one sweep over the wide
// window feeds both sums.
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_KERNEL_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_KERNEL_H

#include "pipeline/CpuFrame.h"

namespace lumbra::pipeline {

struct DetailBlurKernel {
    int narrowHalfWindow = 0;
    int wideHalfWindow = 0;
    float amount = 0.0f;
    // Tap d at floats 4 (d + halfWindow) .. 4 (d + halfWindow) + 3, the weight four times over so
    // that the loops read it as one vector for the four channels of a pixel; in the frame's
    // prepared tap table.
    const float* narrowWeights = nullptr;
    const float* wideWeights = nullptr;
    // Summed in tap order; taps beyond the frame edge repeat the edge pixel and keep their weight.
    float narrowSum = 0.0f;
    float wideSum = 0.0f;
};

DetailBlurKernel makeDetailBlurKernel(const CpuFrame& frame, BlurAxis axis);

}  // namespace lumbra::pipeline

#endif
