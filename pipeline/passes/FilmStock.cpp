#include "pipeline/passes/FilmStock.h"

#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/input_transform.h"

FilmStockSetup prepareFilmStock(const CpuFrame& frame)
{
    FilmStockSetup s;
    s.glow = halation_glow_setup(&frame.params);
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
            c = stock_post_curve(c, &p);
            c = stock_clamp(c);
        }
        lbStoreRgba(out + 4 * x, c, px[3]);
    }
}
