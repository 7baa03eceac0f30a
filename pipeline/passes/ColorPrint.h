// The negative to the displayed picture: grain in the negative, the colour stage, contrast and the
// print LUT. Reads c (stockSrc), src (origSrc, alpha only) and, with grain in the negative, d
// (grainH).
//
// The CPU driver runs runColorPrintOutputRow, which hands the print of a few pixels at a time to the
// last step (GrainComposite.h) and writes dst; the picture before contrast is kept only on the rows
// of the contrast overlay box, which read it. runColorPrintRow is the pass as the GPU kernel of the
// same name runs it: writes a (dstPrint, alpha from src) and b (dstPreContrast, alpha 1).
#ifndef LUMBRA_PIPELINE_PASSES_COLOR_PRINT_H
#define LUMBRA_PIPELINE_PASSES_COLOR_PRINT_H

#include "pipeline/CpuFrame.h"
#include "pipeline/GrainPsf.h"
#include "pipeline/kernel/color.h"
#include "pipeline/passes/GrainComposite.h"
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

// The print and the last step in one pass, into the host's output.
struct ColorPrintOutputSetup {
    ColorPrintSetup print;
    GrainCompositeSetup composite;
};

ColorPrintOutputSetup prepareColorPrintOutput(const CpuFrame& frame);
// Row y of dst inside the window (other rows are not touched).
void runColorPrintOutputRow(const CpuFrame& frame, const ColorPrintOutputSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
