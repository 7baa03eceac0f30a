// The tap loop both detail passes share: N pixels' narrow and wide sums over the wide window, the
// narrow ones over its middle 2 h1 + 1 taps, each in tap order. pixel(t, j) is the first float of
// pixel j at tap t = d + h2 of the window.
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H

#include "pipeline/passes/BlurVec.h"
#include "pipeline/passes/DetailBlurKernel.h"

namespace lumbra::pipeline {

template <int N, class NarrowPixel, class WidePixel>
inline void detailSums(const DetailBlurKernel& k, NarrowPixel narrowPixel, WidePixel widePixel, LbVec4* narrow,
                       LbVec4* wide)
{
    const int h1 = k.narrowHalfWindow, h2 = k.wideHalfWindow;
    const float* w1 = k.narrowWeights.data();
    const float* w2 = k.wideWeights.data();
    for (int j = 0; j < N; ++j)
        narrow[j] = wide[j] = lbVecSplat(0.0f);
    const int t1 = h2 - h1, t2 = h2 + h1, taps = 2 * h2 + 1;
    int t = 0;
    for (; t < t1; ++t) {
        const LbVec4 ww = lbVecLoad(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += lbVecLoad(widePixel(t, j)) * ww;
    }
    for (; t <= t2; ++t) {
        const LbVec4 ww = lbVecLoad(w2 + 4 * t), wn = lbVecLoad(w1 + 4 * (t - t1));
        for (int j = 0; j < N; ++j) {
            wide[j] += lbVecLoad(widePixel(t, j)) * ww;
            narrow[j] += lbVecLoad(narrowPixel(t, j)) * wn;
        }
    }
    for (; t < taps; ++t) {
        const LbVec4 ww = lbVecLoad(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += lbVecLoad(widePixel(t, j)) * ww;
    }
}

}  // namespace lumbra::pipeline

#endif
