// The negative to the displayed picture: grain in the negative, the colour stage, contrast and the
// print LUT. Reads c (stockSrc), src (origSrc, alpha only) and, with grain in the negative, d
// (grainH); writes a (dstPrint, alpha from src) and b (dstPreContrast, alpha 1). The driver puts a
// on the image of c: each pixel of c is read before the print is written over it.
#ifndef LUMBRA_PIPELINE_PASSES_COLOR_PRINT_H
#define LUMBRA_PIPELINE_PASSES_COLOR_PRINT_H

#include "pipeline/CpuFrame.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/kernel/color.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

struct ColorPrintSetup {
    GrainPsf grainPsf;
    LBSphereGeom sphere = {};
    // The frame's print LUT when it can be sampled; null when print is off, there is no LUT or its
    // table does not hold size^3 entries (the print step then leaves the picture as it is).
    const lut::CubeLut3D* print = nullptr;
    // Sixteen pixels a vector where the processor has AVX-512, eight where it has AVX2, else four
    // (SSE2); the same bits on each, and the same as the per-pixel kernel functions (Scalar, for
    // tests).
    LaneSimd path = LaneSimd::Scalar;
};

ColorPrintSetup prepareColorPrint(const CpuFrame& frame);
void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
