// Last pass: grain on the final image, the overlays, and the master mix with the source.
// Reads src (origSrc), a (printSrc), b (preContrastSrc) and, with grain on the final image, d
// (grainH); writes dst, alpha always the source's.
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_COMPOSITE_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_COMPOSITE_H

#include "pipeline/CpuFrame.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/kernel/overlays.h"

namespace lumbra::pipeline {

struct GrainCompositeSetup {
    GrainPsf grainPsf;
    bool skinIndicator = false;
    bool contrastOverlays = false;  // curve or waveform; box.drawn says whether the box has room
    LBOverlayBox box = {};
};

GrainCompositeSetup prepareGrainComposite(const CpuFrame& frame);
void runGrainCompositeRow(const CpuFrame& frame, const GrainCompositeSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
