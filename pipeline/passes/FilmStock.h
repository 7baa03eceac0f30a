// The negative: halation glow on the working-linear pixel, back to the log working encoding, then
// (with the stock stage on) pre curve, stock LUT, post curve and the clamp.
// Reads a (linSrc) and, when halation is active, b (halBlur); writes c (dstStock, alpha from a).
#ifndef LUMBRA_PIPELINE_PASSES_FILM_STOCK_H
#define LUMBRA_PIPELINE_PASSES_FILM_STOCK_H

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/halation.h"

struct FilmStockSetup {
    LBHalationGlow glow = {};
};

FilmStockSetup prepareFilmStock(const CpuFrame& frame);
void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup& setup, int y);

#endif
