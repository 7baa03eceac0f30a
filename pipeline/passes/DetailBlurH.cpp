#include "pipeline/passes/DetailBlurH.h"

#include <algorithm>
#include <cstdlib>

DetailBlurHSetup prepareDetailBlurH(const CpuFrame& frame) { return {makeDetailBlurKernel(frame)}; }

void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup& s, int y)
{
    const DetailBlurKernel& k = s.kernel;
    const float* in = frame.row(frame.c, y);
    float* narrowOut = frame.row(frame.b, y);
    float* wideOut = frame.row(frame.d, y);
    const int last = frame.width - 1;
    const int h1 = k.narrowHalfWindow, h2 = k.wideHalfWindow;
    for (int x = 0; x < frame.width; ++x) {
        float3 narrow = make_float3(0.0f, 0.0f, 0.0f), wide = make_float3(0.0f, 0.0f, 0.0f);
        for (int d = -h2; d <= h2; ++d) {
            const float3 v = lbLoadRgb(in + 4 * std::clamp(x + d, 0, last));
            wide += v * k.wideWeights[std::size_t(d + h2)];
            if (std::abs(d) <= h1)
                narrow += v * k.narrowWeights[std::size_t(d + h1)];
        }
        lbStoreRgba(narrowOut + 4 * x, narrow / k.narrowSum, 1.0f);
        lbStoreRgba(wideOut + 4 * x, wide / k.wideSum, 1.0f);
    }
}
