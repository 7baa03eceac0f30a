// DetailBlurH's row body at every vector width (DetailBlurH.cpp, DetailBlurHAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_H_ROWS_H
#define LUMBRA_PIPELINE_PASSES_DETAIL_BLUR_H_ROWS_H

#include <algorithm>
#include <cstddef>

#include "pipeline/passes/DetailBlurH.h"
#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/LaneMath.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

// Internal to each file that includes it, as DetailBlurSums.h.
namespace {

// Four vectors a group keep eight sums in flight. A group starts at a multiple of its pixel count,
// so that each of its vectors lies inside one strip of the output.
constexpr int kDetailGroup = 4;

template <int N, int W, class Pixel>
LB_LANES void detailBlurGroup(const CpuFrame& frame, const DetailBlurKernel& k, Pixel pixel, int x, int y)
{
    using L = Lanes<W>;
    using F = typename L::F;
    constexpr int P = W / 4;
    F narrow[N], wide[N];
    detailSums<N, W>(k, pixel, pixel, narrow, wide);
    const F narrowSum = F{} + k.narrowSum, wideSum = F{} + k.wideSum;
    const StripLayout layout(frame.width, frame.height, 4);
    for (int j = 0; j < N; ++j) {
        F a = narrow[j] / narrowSum, b = wide[j] / wideSum;
        // The narrow blur carries the alpha of its centre pixel down to DetailBlurV, which keeps it
        // from there instead of reading back the line it writes.
        const F centre = L::load(pixel(k.wideHalfWindow, P * j));
        for (int alpha = 3; alpha < W; alpha += 4)
            a[alpha] = centre[alpha], b[alpha] = 1.0f;
        const std::size_t at = layout.pixelOffset(x + P * j, y);
        L::store(frame.b + at, a);
        L::store(frame.d + at, b);
    }
}

// Pixels of a window that may run over the row's ends, which repeat.
struct DetailEdgePixel {
    const float* in;
    int first, last;
    const float* operator()(int t, int) const { return in + 4 * std::clamp(first + t, 0, last); }
};

struct DetailInsidePixel {
    const float* first;
    const float* operator()(int t, int j) const { return first + 4 * (t + j); }
};

// One row, groups of kDetailGroup vectors of W floats where the windows lie inside it, single
// pixels elsewhere.
template <int W>
LB_LANES void detailBlurRow(const CpuFrame& frame, const DetailBlurKernel& k, int y)
{
    constexpr int G = kDetailGroup * W / 4;
    const float* in = frame.row(frame.c, y);
    const int width = frame.width, last = width - 1, h2 = k.wideHalfWindow;
    // Windows wholly inside the row for x in [h2, width - h2).
    const int begin = std::min(h2, width), end = std::max(begin, width - h2);
    const int groupBegin = std::min(end, (begin + G - 1) / G * G);
    int x = 0;
    for (; x < begin; ++x)
        detailBlurGroup<1, 4>(frame, k, DetailEdgePixel{in, x - h2, last}, x, y);
    for (; x < groupBegin; ++x)
        detailBlurGroup<1, 4>(frame, k, DetailInsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x + G <= end; x += G)
        detailBlurGroup<kDetailGroup, W>(frame, k, DetailInsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x < end; ++x)
        detailBlurGroup<1, 4>(frame, k, DetailInsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x < width; ++x)
        detailBlurGroup<1, 4>(frame, k, DetailEdgePixel{in, x - h2, last}, x, y);
}

}  // namespace

// detailBlurRow<16>, built for AVX-512 in DetailBlurHAvx512.cpp; only for a processor that has it.
void detailBlurHRowAvx512(const CpuFrame& frame, const DetailBlurKernel& k, int y);

}  // namespace lumbra::pipeline

#endif
