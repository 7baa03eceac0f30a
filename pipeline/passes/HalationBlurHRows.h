// HalationBlurH's row body for the exponential kernel at every vector width (HalationBlurH.cpp,
// HalationBlurHAvx512.cpp): the four Gaussians in the four lanes of a pixel, W / 4 pixels a vector.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_ROWS_H
#define LUMBRA_PIPELINE_PASSES_HALATION_BLUR_H_ROWS_H

#include <algorithm>

#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// One read of a pixel's mask feeds the four Gaussians at once: the masks of W / 4 pixels from px,
// each in the four lanes of its pixel. A plain read where the mask sits in all four channels of b
// (C = 4); where b holds it once (C = 1), the W / 4 floats read together and each repeated.
template <int C, int W>
LB_LANES typename Lanes<W>::F halationMaskAt(const float* px)
{
    using L = Lanes<W>;
    if constexpr (C == 4) {
        return L::load(px);
    } else if constexpr (W == 4) {
        return L::splat(*px);
    } else {
        // The floats widened as Lanes::repeat4 does, then each spread over its pixel's lanes.
        typename L::V4 v;
        if constexpr (W == 8) {
            typedef float V2 __attribute__((vector_size(8)));
            V2 two;
            __builtin_memcpy(&two, px, sizeof two);
            v = __builtin_shufflevector(two, two, 0, 1, 0, 1);
        } else {
            __builtin_memcpy(&v, px, sizeof v);
        }
        const typename L::F r = L::repeat4(v);
        if constexpr (W == 8)
            return __builtin_shufflevector(r, r, 0, 0, 0, 0, 1, 1, 1, 1);
        else
            return __builtin_shufflevector(r, r, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    }
}

// N vectors of W / 4 pixels each, every tap inside the row: N sums in flight share each weight
// read. Vector j goes to out(j), its W / 4 pixels next to each other.
template <int C, int N, int W, class Out>
LB_LANES void halationBlurInterior(const float* first, const float* weights, int taps, Lanes<4>::F divisor, Out out)
{
    using L = Lanes<W>;
    using F = typename L::F;
    constexpr int P = W / 4;
    F sum[N];
    for (int j = 0; j < N; ++j)
        sum[j] = F{};
    for (int t = 0; t < taps; ++t) {
        const F w = L::repeat4(weights + 4 * t);
        const float* p = first + C * t;
        for (int j = 0; j < N; ++j)
            sum[j] += halationMaskAt<C, W>(p + C * P * j) * w;
    }
    const F wideDivisor = L::repeat4(divisor);
    for (int j = 0; j < N; ++j)
        L::store(out(j), sum[j] / wideDivisor);
}

// One pixel whose window may run over the row's ends, where the taps repeat the edge pixel.
template <int C>
LB_LANES void halationBlurEdge(const float* in, int x, int last, const float* weights, int hw, Lanes<4>::F divisor,
                               float* out)
{
    using L4 = Lanes<4>;
    L4::F sum = {};
    for (int d = -hw; d <= hw; ++d)
        sum += halationMaskAt<C, 4>(in + C * std::clamp(x + d, 0, last)) * L4::load(weights + 4 * (d + hw));
    L4::store(out, sum / divisor);
}

// One row: groups of eight vectors of W floats where the windows lie inside it, single pixels
// elsewhere. A group starts on a strip of the output and holds whole strips or one, so that each
// vector lies inside one strip.
template <int C, int W>
LB_LANES void halationBlurRowExponential(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    // Eight vectors a group; a strip of the four-channel layout is eight pixels.
    constexpr int P = W / 4, G = 8 * P, kStrip = 8;
    const HalationBlurKernel& k = s.kernel;
    const int width = frame.width, last = width - 1;
    const int hw = k.halfWindow, taps = 2 * hw + 1, strip = s.layout.stripWidth;
    const float* in = frame.maskRow(y);
    const float* weights = k.weights;
    auto out = [&](int x) { return frame.c + s.layout.pixelOffset(x, y); };
    auto one = [&](int x) {
        halationBlurInterior<C, 1, 4>(in + C * (x - hw), weights, taps, s.divisor,
                                      [&](int j) { return out(x) + 4 * j; });
    };
    // Whole windows inside the row for x in [hw, width - hw); whole groups start on a strip.
    const int begin = std::min(hw, width), end = std::max(begin, width - hw);
    const int groupBegin = std::min(end, (begin + strip - 1) / strip * strip);
    int x = 0;
    for (; x < begin; ++x)
        halationBlurEdge<C>(in, x, last, weights, hw, s.divisor, out(x));
    for (; x < groupBegin; ++x)
        one(x);
    for (; x + G <= end; x += G) {
        // The strips of the group: one lookup each, the vectors inside a strip next to each other.
        float* at[G / kStrip];
        for (int q = 0; q < G / kStrip; ++q)
            at[q] = out(x + kStrip * q);
        halationBlurInterior<C, 8, W>(in + C * (x - hw), weights, taps, s.divisor,
                                      [&](int j) { return at[P * j / kStrip] + 4 * (P * j % kStrip); });
    }
    for (; x < end; ++x)
        one(x);
    for (; x < width; ++x)
        halationBlurEdge<C>(in, x, last, weights, hw, s.divisor, out(x));
}

}  // namespace

// halationBlurRowExponential<C, 16> for the frame's mask channels, built for AVX-512 in
// HalationBlurHAvx512.cpp; only for a processor that has it.
void halationBlurHExponentialAvx512(const CpuFrame& frame, const HalationBlurHSetup& s, int y);

}  // namespace lumbra::pipeline

#endif
