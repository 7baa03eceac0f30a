#include "pipeline/passes/DetailBlurH.h"

#include <algorithm>
#include <type_traits>

#include "pipeline/passes/DetailBlurSums.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

DetailBlurHSetup prepareDetailBlurH(const CpuFrame& frame) { return {makeDetailBlurKernel(frame)}; }

namespace {

// Four pixels a group keep eight sums in flight; groups start on a strip of the output.
constexpr int kGroup = 4;

template <int N, class Pixel>
inline void blurGroup(const CpuFrame& frame, const DetailBlurKernel& k, Pixel pixel, int x, int y)
{
    LbVec4 narrow[N], wide[N];
    detailSums<N>(k, pixel, pixel, narrow, wide);
    const LbVec4 narrowSum = lbVecSplat(k.narrowSum), wideSum = lbVecSplat(k.wideSum);
    const std::size_t at = StripLayout(frame.width, frame.height, 4).pixelOffset(x, y);
    for (int j = 0; j < N; ++j) {
        LbVec4 a = narrow[j] / narrowSum, b = wide[j] / wideSum;
        a[3] = b[3] = 1.0f;
        lbVecStore(frame.b + at + 4 * j, a);
        lbVecStore(frame.d + at + 4 * j, b);
    }
}

}  // namespace

void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup& s, int y)
{
    const DetailBlurKernel& k = s.kernel;
    const float* in = frame.row(frame.c, y);
    const int width = frame.width, last = width - 1, h2 = k.wideHalfWindow;
    // Windows wholly inside the row for x in [h2, width - h2).
    const int begin = std::min(h2, width), end = std::max(begin, width - h2);
    const int groupBegin = std::min(end, (begin + kGroup - 1) / kGroup * kGroup);
    int x = 0;
    auto edge = [&](int x) {
        blurGroup<1>(
            frame, k, [&](int t, int) { return in + 4 * std::clamp(x + t - h2, 0, last); }, x, y);
    };
    auto inside = [&](int x, auto n) {
        const float* first = in + 4 * (x - h2);
        blurGroup<decltype(n)::value>(
            frame, k, [first](int t, int j) { return first + 4 * (t + j); }, x, y);
    };
    for (; x < begin; ++x)
        edge(x);
    for (; x < groupBegin; ++x)
        inside(x, std::integral_constant<int, 1>());
    for (; x + kGroup <= end; x += kGroup)
        inside(x, std::integral_constant<int, kGroup>());
    for (; x < end; ++x)
        inside(x, std::integral_constant<int, 1>());
    for (; x < width; ++x)
        edge(x);
}

}  // namespace lumbra::pipeline
