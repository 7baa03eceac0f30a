// Last step: grain on the final image, the overlays, and the master mix with the source.
// Reads src (origSrc), the print and, on the rows of the contrast overlay box, the picture before
// contrast, and with grain on the final image d (grainH); writes dst, alpha always the source's.
// The CPU driver runs it inside ColorPrint (runColorPrintOutputRow), on the print of a few pixels at
// a time; as a pass of its own it reads the print from a and the picture before contrast from b, as
// the GPU kernel of the same name does.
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

// Whether row y draws the contrast overlay box, the one place that reads the picture before contrast.
bool compositeReadsPreContrast(const GrainCompositeSetup& setup, int y);
// Pixels x0 .. x1 - 1 of row y, inside the window: pixel x of the print at print + 4 (x - x0), of the
// picture before contrast likewise at preContrast (read only where compositeReadsPreContrast).
void compositeSpan(const CpuFrame& frame, const GrainCompositeSetup& setup, int y, int x0, int x1, const float* print,
                   const float* preContrast);

}  // namespace lumbra::pipeline

#endif
