// Vertical half of the development detail. Runs only when detail is active.
// Reads b (srcA) and d (srcB), strip by strip (see StripLayout.h); writes c, with the alpha b
// carries from it (so c itself is not read): the softened image sharpened by the difference of the two blurs, kept within
// 0 .. 1.5. Its unit of work is a column strip, every row of it.
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_V_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_V_H

#include "pipeline/CpuFrame.h"
#include "pipeline/passes/DetailBlurKernel.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

struct DetailBlurVSetup {
    DetailBlurKernel kernel;
    StripLayout layout;  // of b and d, four channels
    int stripCount = 0;  // layout.count()
};

DetailBlurVSetup prepareDetailBlurV(const CpuFrame& frame);
void runDetailBlurVStrip(const CpuFrame& frame, const DetailBlurVSetup& setup, int strip);

}  // namespace lumbra::pipeline

#endif
