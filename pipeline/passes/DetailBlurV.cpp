#include "pipeline/passes/DetailBlurV.h"

#include <algorithm>
#include <cstdlib>

#include "pipeline/kernel/film_stock.h"

DetailBlurVSetup prepareDetailBlurV(const CpuFrame& frame) { return {makeDetailBlurKernel(frame)}; }

void runDetailBlurVRow(const CpuFrame& frame, const DetailBlurVSetup& s, int y)
{
    const DetailBlurKernel& k = s.kernel;
    const int last = frame.height - 1;
    const int h1 = k.narrowHalfWindow, h2 = k.wideHalfWindow;
    float* out = frame.row(frame.c, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 narrow = make_float3(0.0f, 0.0f, 0.0f), wide = make_float3(0.0f, 0.0f, 0.0f);
        for (int d = -h2; d <= h2; ++d) {
            const int yy = std::clamp(y + d, 0, last);
            wide += lbLoadRgb(frame.row(frame.d, yy) + 4 * x) * k.wideWeights[std::size_t(d + h2)];
            if (std::abs(d) <= h1)
                narrow += lbLoadRgb(frame.row(frame.b, yy) + 4 * x) * k.narrowWeights[std::size_t(d + h1)];
        }
        lbStoreRgb(out + 4 * x, stock_detail_combine(narrow / k.narrowSum, wide / k.wideSum, k.amount));
    }
}
