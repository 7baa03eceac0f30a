#include "pipeline/passes/DetailBlurV.h"

#include <algorithm>

#include "pipeline/kernel/film_stock.h"
#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/LaneSimd.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

DetailBlurVSetup prepareDetailBlurV(const CpuFrame& frame)
{
    const StripLayout layout(frame.width, frame.height, 4);
    return {makeDetailBlurKernel(frame, BlurAxis::Vertical), layout, layout.count()};
}

namespace {

// Rows of a strip beyond the frame's top and bottom repeat the edge row.
struct StripTap {
    const float* origin;
    std::size_t pitch;
    int first, last;
    const float* operator()(int t, int j) const
    {
        return origin + pitch * std::size_t(std::clamp(first + t, 0, last)) + 4 * j;
    }
};

template <int N, class V>
LB_BLUR void blurStripRow(const CpuFrame& frame, const DetailBlurVSetup& s, int strip, int n, int j0, int y)
{
    constexpr int P = kVecPixels<V>;
    const DetailBlurKernel& k = s.kernel;
    const std::size_t origin = s.layout.offset(strip, 0) + 4 * std::size_t(j0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int last = frame.height - 1, h2 = k.wideHalfWindow;
    StripTap narrowAt{frame.b + origin, pitch, y - h2, last}, wideAt{frame.d + origin, pitch, y - h2, last};
    float* out = frame.row(frame.c, y) + 4 * (s.layout.stripWidth * strip + j0);
    // The alpha that stays, which the narrow blur carries at the centre of the window: read where
    // the taps read, not from the output line, whose late reads held up the stores after the sums.
    V kept[N];
    for (int j = 0; j < N; ++j)
        kept[j] = lbVecLoadAs<V>(narrowAt(h2, P * j));
    V narrow[N], wide[N];
    detailSums<N>(k, narrowAt, wideAt, narrow, wide);
    const V narrowSum = V{} + k.narrowSum, wideSum = V{} + k.wideSum;
    const V gain = V{} + (1.0f + k.amount), amount = V{} + k.amount;
    for (int j = 0; j < N; ++j) {
        // stock_detail_combine lane by lane: the same products, difference and clamp (NaN to 0).
        V c = (narrow[j] / narrowSum) * gain - (wide[j] / wideSum) * amount;
        c = c > 0.0f ? c : 0.0f;
        c = c < LB_STOCK_MAX ? c : LB_STOCK_MAX;
        for (int alpha = 3; alpha < 4 * P; alpha += 4)
            c[alpha] = kept[j][alpha];
        lbVecStoreAs(out + 4 * P * j, c);
    }
}

template <class V>
LB_BLUR void blurStrip(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    constexpr int G = 4 * kVecPixels<V>;
    const int n = s.layout.widthOf(strip);
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchPixels(frame.row(frame.c, y + kPrefetchRows) + 4 * s.layout.stripWidth * strip, n);
        int j = 0;
        for (; j + G <= n; j += G)
            blurStripRow<4, V>(frame, s, strip, n, j, y);
        for (; j < n; ++j)
            blurStripRow<1, LbVec4>(frame, s, strip, n, j, y);
    }
}

__attribute__((target("avx2"))) void blurStripAvx2(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    blurStrip<LbVec8>(frame, s, strip);
}

}  // namespace

void runDetailBlurVStrip(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    if (laneSimdPath() >= LaneSimd::Avx2)
        blurStripAvx2(frame, s, strip);
    else
        blurStrip<LbVec4>(frame, s, strip);
}

}  // namespace lumbra::pipeline
