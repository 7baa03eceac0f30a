#include "pipeline/passes/FilmStock.h"

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/input_transform.h"

namespace lumbra::pipeline {

namespace {

// A table whose entry count does not match its size is not what the reader makes; rather than
// sample something of unknown layout the stage leaves the LUT step out.
bool lutUsable(const lut::CubeLut3D* lut)
{
    if (lut == nullptr || lut->size < 2)
        return false;
    const std::size_t n = std::size_t(lut->size);
    return lut->data.size() == 4 * n * n * n;
}

}  // namespace

FilmStockSetup prepareFilmStock(const CpuFrame& frame)
{
    FilmStockSetup s;
    s.glow = halation_glow_setup(&frame.params);
    if (frame.params.enableFilmStock != 0 && lutUsable(frame.stockLut))
        s.lut = frame.stockLut;
    return s;
}

void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    const float* linSrc = frame.row(frame.a, y);
    const float* halBlur = frame.row(frame.b, y);
    float* out = frame.row(frame.c, y);
    for (int x = 0; x < frame.width; ++x) {
        const float* px = linSrc + 4 * x;
        float3 lin = lbLoadRgb(px);
        if (frame.halationActive)
            lin = halation_apply(lin, halBlur[4 * x], s.glow, &p);
        float3 c = from_working_linear(lin, p.workingLinearMode);
        // With the stage off the re-encoded value passes unchanged and unclamped.
        if (p.enableFilmStock != 0) {
            c = stock_pre_curve(c, &p);
            if (s.lut != nullptr) {
                float3 lutOut;
                lut::CubeLutCache::sampleTetrahedral(*s.lut, c.x, c.y, c.z, lutOut.x, lutOut.y, lutOut.z);
                c = stock_lut_blend(c, lutOut, &p);
            }
            c = stock_post_curve(c, &p);
            c = stock_clamp(c);
        }
        lbStoreRgba(out + 4 * x, c, px[3]);
    }
}

}  // namespace lumbra::pipeline
