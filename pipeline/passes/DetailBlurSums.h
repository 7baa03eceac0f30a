// The tap loop both detail passes share: N vectors' narrow and wide sums over the wide window, the
// narrow ones over its middle 2 h1 + 1 taps, each in tap order. pixel(t, j) is the first float of
// pixel j at tap t = d + h2 of the window; vector j holds the kVecPixels<V> pixels from
// kVecPixels<V> j on, which must lie next to each other.
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H

#include "pipeline/passes/BlurVec.h"
#include "pipeline/passes/DetailBlurKernel.h"

namespace lumbra::pipeline {

template <int N, class V, class NarrowPixel, class WidePixel>
LB_BLUR void detailSums(const DetailBlurKernel& k, NarrowPixel narrowPixel, WidePixel widePixel, V* narrow, V* wide)
{
    constexpr int P = kVecPixels<V>;
    const int h1 = k.narrowHalfWindow, h2 = k.wideHalfWindow;
    const float* w1 = k.narrowWeights;
    const float* w2 = k.wideWeights;
    for (int j = 0; j < N; ++j)
        narrow[j] = wide[j] = V{};
    const int t1 = h2 - h1, t2 = h2 + h1, taps = 2 * h2 + 1;
    int t = 0;
    for (; t < t1; ++t) {
        const V ww = lbVecRepeat4<V>(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += lbVecLoadAs<V>(widePixel(t, P * j)) * ww;
    }
    for (; t <= t2; ++t) {
        const V ww = lbVecRepeat4<V>(w2 + 4 * t), wn = lbVecRepeat4<V>(w1 + 4 * (t - t1));
        for (int j = 0; j < N; ++j) {
            wide[j] += lbVecLoadAs<V>(widePixel(t, P * j)) * ww;
            narrow[j] += lbVecLoadAs<V>(narrowPixel(t, P * j)) * wn;
        }
    }
    for (; t < taps; ++t) {
        const V ww = lbVecRepeat4<V>(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += lbVecLoadAs<V>(widePixel(t, P * j)) * ww;
    }
}

}  // namespace lumbra::pipeline

#endif
