#include "pipeline/passes/DetailBlurV.h"

#include <algorithm>

#include "pipeline/kernel/film_stock.h"
#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

DetailBlurVSetup prepareDetailBlurV(const CpuFrame& frame)
{
    const StripLayout layout(frame.width, frame.height, 4);
    return {makeDetailBlurKernel(frame), layout, layout.count()};
}

namespace {

template <int N>
inline void blurStripRow(const CpuFrame& frame, const DetailBlurVSetup& s, int strip, int n, int j0, int y)
{
    const DetailBlurKernel& k = s.kernel;
    const std::size_t origin = s.layout.offset(strip, 0) + 4 * std::size_t(j0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int last = frame.height - 1, h2 = k.wideHalfWindow;
    auto at = [&](int t, int j) { return origin + pitch * std::size_t(std::clamp(y + t - h2, 0, last)) + 4 * j; };
    LbVec4 narrow[N], wide[N];
    detailSums<N>(
        k, [&](int t, int j) { return frame.b + at(t, j); }, [&](int t, int j) { return frame.d + at(t, j); }, narrow,
        wide);
    const LbVec4 narrowSum = lbVecSplat(k.narrowSum), wideSum = lbVecSplat(k.wideSum);
    const LbVec4 gain = lbVecSplat(1.0f + k.amount), amount = lbVecSplat(k.amount);
    float* out = frame.row(frame.c, y) + 4 * (s.layout.stripWidth * strip + j0);
    for (int j = 0; j < N; ++j) {
        // stock_detail_combine lane by lane: the same products, difference and clamp (NaN to 0).
        LbVec4 c = (narrow[j] / narrowSum) * gain - (wide[j] / wideSum) * amount;
        c = c > 0.0f ? c : 0.0f;
        c = c < LB_STOCK_MAX ? c : LB_STOCK_MAX;
        c[3] = out[4 * j + 3];
        lbVecStore(out + 4 * j, c);
    }
}

}  // namespace

void runDetailBlurVStrip(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    const int n = s.layout.widthOf(strip);
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchPixels(frame.row(frame.c, y + kPrefetchRows) + 4 * s.layout.stripWidth * strip, n);
        int j = 0;
        for (; j + 4 <= n; j += 4)
            blurStripRow<4>(frame, s, strip, n, j, y);
        for (; j < n; ++j)
            blurStripRow<1>(frame, s, strip, n, j, y);
    }
}

}  // namespace lumbra::pipeline
