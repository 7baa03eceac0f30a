#include "pipeline/passes/DetailBlurH.h"

#include <algorithm>

#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/LaneSimd.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

DetailBlurHSetup prepareDetailBlurH(const CpuFrame& frame)
{
    return {makeDetailBlurKernel(frame, BlurAxis::Horizontal)};
}

namespace {

// Four vectors a group keep eight sums in flight. A group starts at a multiple of its pixel count,
// which divides the strip width, so that it lies inside one strip of the output.
constexpr int kGroup = 4;

template <int N, class V, class Pixel>
LB_BLUR void blurGroup(const CpuFrame& frame, const DetailBlurKernel& k, Pixel pixel, int x, int y)
{
    constexpr int P = kVecPixels<V>;
    V narrow[N], wide[N];
    detailSums<N>(k, pixel, pixel, narrow, wide);
    const V narrowSum = V{} + k.narrowSum, wideSum = V{} + k.wideSum;
    const std::size_t at = StripLayout(frame.width, frame.height, 4).pixelOffset(x, y);
    for (int j = 0; j < N; ++j) {
        V a = narrow[j] / narrowSum, b = wide[j] / wideSum;
        // The narrow blur carries the alpha of its centre pixel down to DetailBlurV, which keeps it
        // from there instead of reading back the line it writes.
        const V centre = lbVecLoadAs<V>(pixel(k.wideHalfWindow, P * j));
        for (int alpha = 3; alpha < 4 * P; alpha += 4)
            a[alpha] = centre[alpha], b[alpha] = 1.0f;
        lbVecStoreAs(frame.b + at + 4 * P * j, a);
        lbVecStoreAs(frame.d + at + 4 * P * j, b);
    }
}

// Pixels of a window that may run over the row's ends, which repeat.
struct EdgePixel {
    const float* in;
    int first, last;
    const float* operator()(int t, int) const { return in + 4 * std::clamp(first + t, 0, last); }
};

struct InsidePixel {
    const float* first;
    const float* operator()(int t, int j) const { return first + 4 * (t + j); }
};

// One row, groups of kGroup vectors of V where the windows lie inside it, single pixels elsewhere.
template <class V>
LB_BLUR void blurRow(const CpuFrame& frame, const DetailBlurKernel& k, int y)
{
    constexpr int G = kGroup * kVecPixels<V>;
    const float* in = frame.row(frame.c, y);
    const int width = frame.width, last = width - 1, h2 = k.wideHalfWindow;
    // Windows wholly inside the row for x in [h2, width - h2).
    const int begin = std::min(h2, width), end = std::max(begin, width - h2);
    const int groupBegin = std::min(end, (begin + G - 1) / G * G);
    int x = 0;
    for (; x < begin; ++x)
        blurGroup<1, LbVec4>(frame, k, EdgePixel{in, x - h2, last}, x, y);
    for (; x < groupBegin; ++x)
        blurGroup<1, LbVec4>(frame, k, InsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x + G <= end; x += G)
        blurGroup<kGroup, V>(frame, k, InsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x < end; ++x)
        blurGroup<1, LbVec4>(frame, k, InsidePixel{in + 4 * (x - h2)}, x, y);
    for (; x < width; ++x)
        blurGroup<1, LbVec4>(frame, k, EdgePixel{in, x - h2, last}, x, y);
}

__attribute__((target("avx2"))) void blurRowAvx2(const CpuFrame& frame, const DetailBlurKernel& k, int y)
{
    blurRow<LbVec8>(frame, k, y);
}

}  // namespace

void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup& s, int y)
{
    if (laneSimdPath() >= LaneSimd::Avx2)
        blurRowAvx2(frame, s.kernel, y);
    else
        blurRow<LbVec4>(frame, s.kernel, y);
}

}  // namespace lumbra::pipeline
