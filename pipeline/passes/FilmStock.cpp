/*
 * Prepares the stock stage once per frame, then renders each row independently from that setup. A
 * row takes linear pixels, applies the glow when halation is active and re-encodes them; with the
 * stage on it also runs the curves and the LUT. The path stored in the setup picks the vector
 * width, and the per-pixel functions serve when no vector path is set.
 */
#include "pipeline/passes/FilmStock.h"

#include "pipeline/passes/FilmStockRows.h"

namespace lumbra::pipeline {

namespace {

// A table whose entry count does not match its size is not what the reader makes; rather than
// sample something of unknown layout the stage leaves the LUT step out.
bool lutUsable(const lut::CubeLut3D* lut)
{
    if (lut == nullptr || lut->size < 2)
        return false;
    // Widened before cubing so that the product is not formed in int; size 2 needs 4 * 8 = 32
    // floats.
    const std::size_t n = std::size_t(lut->size);
    return lut->data.size() == 4 * n * n * n;
}

StockCurveColumns stockCurveColumns(const float* seg)
{
    StockCurveColumns c;
    // Transposes segments into coefficient rows: coefficient 1 of segment 2 moves from seg[9] to
    // coef[1][2].
    for (int i = 0; i + 1 < LB_STOCK_CURVE_KNOTS; ++i)
        for (int k = 0; k < 4; ++k)
            c.coef[k][i] = seg[4 * i + k];
    c.first = seg[0];
    // Entry 1 of the last segment is the curve's end value; with 33 knots that is seg[125].
    c.last = seg[4 * (LB_STOCK_CURVE_KNOTS - 2) + 1];
    return c;
}

}  // namespace

FilmStockSetup prepareFilmStock(const CpuFrame& frame)
{
    FilmStockSetup s;
    s.glow = frame.constants().glow;
    s.preSeg = frame.constants().stockPreSeg;
    s.postSeg = frame.constants().stockPostSeg;
    s.preColumns = stockCurveColumns(s.preSeg);
    s.postColumns = stockCurveColumns(s.postSeg);
    // A rejected table leaves lut null, so the rows skip the blend but still apply both curves.
    if (frame.params.enableFilmStock != 0 && lutUsable(frame.stockLut))
        s.lut = frame.stockLut;
    s.path = laneSimdPath();
    return s;
}

namespace {

__attribute__((target("avx2"))) void stockRowAvx2(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    stockRowLanes<8>(frame, s, y);
}

void stockRowSse2(const CpuFrame& frame, const FilmStockSetup& s, int y) { stockRowLanes<4>(frame, s, y); }
}  // namespace

void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    // With the stage off the re-encoded value passes unchanged and unclamped.
    if (p.enableFilmStock == 0) {
        const float* linSrc = frame.row(frame.a, y);
        // Null makes blurredAt return 0 without reading b.
        const float* halBlur = frame.halationActive ? frame.maskRow(y) : nullptr;
        float* out = frame.row(frame.c, y);
        for (int x = 0; x < frame.width; ++x) {
            const float* px = linSrc + 4 * x;
            lbStoreRgba(out + 4 * x, encodedPixel(frame, s, px, blurredAt(frame, halBlur, x)), px[3]);
        }
    } else if (s.path == LaneSimd::Avx512) {
        stockRowAvx512(frame, s, y);
    } else if (s.path == LaneSimd::Avx2) {
        stockRowAvx2(frame, s, y);
    } else if (s.path == LaneSimd::Sse2) {
        stockRowSse2(frame, s, y);
    } else {
        const float* linSrc = frame.row(frame.a, y);
        const float* halBlur = frame.halationActive ? frame.maskRow(y) : nullptr;
        float* out = frame.row(frame.c, y);
        for (int x = 0; x < frame.width; ++x) {
            const float* px = linSrc + 4 * x;
            lbStoreRgba(out + 4 * x, stockPixel(s, p, encodedPixel(frame, s, px, blurredAt(frame, halBlur, x))), px[3]);
        }
    }
}

}  // namespace lumbra::pipeline
