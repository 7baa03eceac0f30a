// The negative: halation glow on the working-linear pixel, back to the log working encoding, then
// (with the stock stage on) pre curve, stock LUT, post curve and the clamp.
// Reads a (linSrc) and, when halation is active, b (halBlur; otherwise b is not read and may be null);
// writes c (dstStock, alpha from a).
#ifndef LUMBRA_PIPELINE_PASSES_FILM_STOCK_H
#define LUMBRA_PIPELINE_PASSES_FILM_STOCK_H

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

struct FilmStockSetup {
    LBHalationGlow glow = {};
    // The stock curves' segment tables, in the frame's prepared constants.
    const float* preSeg = nullptr;
    const float* postSeg = nullptr;
    // The driver's stock LUT when the stage is on and the table is whole (size at least 2, size^3
    // entries); otherwise none, and the LUT step is left out.
    const lut::CubeLut3D* lut = nullptr;
    // Sixteen pixels a vector where the processor has AVX-512, eight where it has AVX2, else four
    // (SSE2); the same bits on each, and the same as the per-pixel kernel functions (Scalar, for
    // tests).
    LaneSimd path = LaneSimd::Scalar;
};

FilmStockSetup prepareFilmStock(const CpuFrame& frame);
void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
