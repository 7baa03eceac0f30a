#include "pipeline/passes/FilmStock.h"

#include "pipeline/kernel/input_transform.h"

FilmStockSetup prepareFilmStock(const CpuFrame&) { return {}; }

void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup&, int y)
{
    const LumbraParams& p = frame.params;
    const float* linSrc = frame.row(frame.a, y);
    float* out = frame.row(frame.c, y);
    for (int x = 0; x < frame.width; ++x) {
        const float* px = linSrc + 4 * x;
        float3 c = from_working_linear(lbLoadRgb(px), p.workingLinearMode);
        // With the stage off the re-encoded value passes unchanged and unclamped.
        lbStoreRgba(out + 4 * x, c, px[3]);
    }
}
