// The tap loop both detail passes share: N vectors' narrow and wide sums over the wide window, the
// narrow ones over its middle 2 h1 + 1 taps, each in tap order. A vector is W floats, W / 4 RGBA
// pixels; pixel(t, j) is the first float of pixel j at tap t = d + h2 of the window, and vector j
// holds the W / 4 pixels from W / 4 j on, which must lie next to each other.
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_SUMS_H

#include "pipeline/passes/DetailBlurKernel.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

template <int N, int W, class NarrowPixel, class WidePixel>
LB_LANES void detailSums(const DetailBlurKernel& k, NarrowPixel narrowPixel, WidePixel widePixel,
                         typename Lanes<W>::F* narrow, typename Lanes<W>::F* wide)
{
    using L = Lanes<W>;
    using F = typename L::F;
    constexpr int P = W / 4;
    const int h1 = k.narrowHalfWindow, h2 = k.wideHalfWindow;
    const float* w1 = k.narrowWeights;
    const float* w2 = k.wideWeights;
    for (int j = 0; j < N; ++j)
        narrow[j] = wide[j] = F{};
    const int t1 = h2 - h1, t2 = h2 + h1, taps = 2 * h2 + 1;
    int t = 0;
    for (; t < t1; ++t) {
        const F ww = L::repeat4(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += L::load(widePixel(t, P * j)) * ww;
    }
    for (; t <= t2; ++t) {
        const F ww = L::repeat4(w2 + 4 * t), wn = L::repeat4(w1 + 4 * (t - t1));
        for (int j = 0; j < N; ++j) {
            wide[j] += L::load(widePixel(t, P * j)) * ww;
            narrow[j] += L::load(narrowPixel(t, P * j)) * wn;
        }
    }
    for (; t < taps; ++t) {
        const F ww = L::repeat4(w2 + 4 * t);
        for (int j = 0; j < N; ++j)
            wide[j] += L::load(widePixel(t, P * j)) * ww;
    }
}

}  // namespace

}  // namespace lumbra::pipeline

#endif
