// DetailBlurV's strip body at every vector width (DetailBlurV.cpp, DetailBlurVAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_V_ROWS_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_V_ROWS_H

#include <algorithm>
#include <cstddef>

#include "pipeline/kernel/film_stock.h"
#include "pipeline/passes/BlurPrefetch.h"
#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/DetailBlurV.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it, as DetailBlurSums.h.
namespace {

// Rows of a strip beyond the frame's top and bottom repeat the edge row.
struct DetailStripTap {
    const float* origin;
    std::size_t pitch;
    int first, last;
    const float* operator()(int t, int j) const
    {
        return origin + pitch * std::size_t(std::clamp(first + t, 0, last)) + 4 * j;
    }
};

template <int N, int W>
LB_LANES void detailBlurStripRow(const CpuFrame& frame, const DetailBlurVSetup& s, int strip, int n, int j0, int y)
{
    using L = Lanes<W>;
    using F = typename L::F;
    constexpr int P = W / 4;
    const DetailBlurKernel& k = s.kernel;
    const std::size_t origin = s.layout.offset(strip, 0) + 4 * std::size_t(j0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int last = frame.height - 1, h2 = k.wideHalfWindow;
    DetailStripTap narrowAt{frame.b + origin, pitch, y - h2, last}, wideAt{frame.d + origin, pitch, y - h2, last};
    float* out = frame.row(frame.c, y) + 4 * (s.layout.stripWidth * strip + j0);
    // The alpha that stays, which the narrow blur carries at the centre of the window: read where
    // the taps read, not from the output line, whose late reads held up the stores after the sums.
    F kept[N];
    for (int j = 0; j < N; ++j)
        kept[j] = L::load(narrowAt(h2, P * j));
    F narrow[N], wide[N];
    detailSums<N, W>(k, narrowAt, wideAt, narrow, wide);
    const F narrowSum = F{} + k.narrowSum, wideSum = F{} + k.wideSum;
    const F gain = F{} + (1.0f + k.amount), amount = F{} + k.amount;
    for (int j = 0; j < N; ++j) {
        // stock_detail_combine lane by lane: the same products, difference and clamp (NaN to 0).
        F c = (narrow[j] / narrowSum) * gain - (wide[j] / wideSum) * amount;
        c = c > 0.0f ? c : 0.0f;
        c = c < LB_STOCK_MAX ? c : LB_STOCK_MAX;
        for (int alpha = 3; alpha < W; alpha += 4)
            c[alpha] = kept[j][alpha];
        L::store(out + W * j, c);
    }
}

// A strip, every row: whole strip rows in vectors of W floats (up to four of them), single pixels
// in a narrower last strip.
template <int W>
LB_LANES void detailBlurStrip(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    constexpr int P = W / 4, N = std::min(4, 8 / P), G = N * P;
    const int n = s.layout.widthOf(strip);
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchPixels(frame.row(frame.c, y + kPrefetchRows) + 4 * s.layout.stripWidth * strip, n);
        int j = 0;
        for (; j + G <= n; j += G)
            detailBlurStripRow<N, W>(frame, s, strip, n, j, y);
        for (; j < n; ++j)
            detailBlurStripRow<1, 4>(frame, s, strip, n, j, y);
    }
}

}  // namespace

// detailBlurStrip<16>, built for AVX-512 in DetailBlurVAvx512.cpp; only for a processor that has it.
void detailBlurVStripAvx512(const CpuFrame& frame, const DetailBlurVSetup& s, int strip);

}  // namespace lumbra::pipeline

#endif
