// The negative: halation glow on the working-linear pixel, back to the log working encoding, then
// (with the stock stage on) pre curve, stock LUT, post curve and the clamp.
// Reads a (linSrc) and, when halation is active, b (halBlur; otherwise b is not read and may be null);
// writes c (dstStock, alpha from a).
#ifndef LUMBRA_PIPELINE_PASSES_FILM_STOCK_H
#define LUMBRA_PIPELINE_PASSES_FILM_STOCK_H

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

// A stock curve's segment table coefficient by coefficient: entry k of every segment in a row of
// its own, so that the sixteen-lane rows take each lane's segment from two registers by a permute
// instead of sixteen loads and a transpose; and the end values.
struct StockCurveColumns {
    alignas(64) float coef[4][LB_STOCK_CURVE_KNOTS - 1] = {};
    float first = 0.0f;
    float last = 0.0f;
};

struct FilmStockSetup {
    LBHalationGlow glow = {};
    // The stock curves' segment tables, in the frame's prepared constants.
    const float* preSeg = nullptr;
    const float* postSeg = nullptr;
    // The same tables for the AVX-512 rows.
    StockCurveColumns preColumns;
    StockCurveColumns postColumns;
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
