// Horizontal half of the development detail (MTF softening and edge sharpening). Runs only when
// detail is active. Reads c; writes the narrow blur into b, with the alpha of c, and the wide blur
// into d, alpha 1, both strip by strip (see StripLayout.h).
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_H_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_H_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/DetailBlurKernel.h"

namespace lumbra::pipeline {

struct DetailBlurHSetup {
    DetailBlurKernel kernel;
};

DetailBlurHSetup prepareDetailBlurH(const CpuFrame& frame);
void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
