// The grain composite of GrainPsf.h on N neighbouring pixels at a time: the vertical PSF sums of
// N pixels in four vectors of interleaved RGBA (each float takes the same products and sums, in the
// same tap order, as grainVerticalSse gives it), then the kernel's apply_grain on the lanes.
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_LANES_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_LANES_H

#include <cstddef>

#include "pipeline/GrainPsf.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// grainCompositeAt for the N pixels from (x, y), x + N <= frame.width.
template <int N>
LB_LANES LaneF3<N> grainCompositeLanes(const CpuFrame& frame, const GrainPsf& psf, int x, int y, LaneF3<N> c,
                                       float scale)
{
    using L = Lanes<N>;
    using F = typename L::F;
    const int hw = psf.halfWin;
    const int height = frame.height;
    const std::size_t stride = std::size_t(4) * std::size_t(frame.width);
    const float* col = frame.d + std::size_t(4) * std::size_t(x);
    F acc[4] = {};
    for (int d = -hw; d <= hw; ++d) {
        int yy = y + d;
        yy = yy < 0 ? 0 : (yy > height - 1 ? height - 1 : yy);
        const float* p = col + std::size_t(yy) * stride;
        const float w = psf.w[d + hw];
        for (int j = 0; j < 4; ++j)
            acc[j] = acc[j] + L::load(p + j * N) * w;
    }
    alignas(32) float g[4 * N];
    for (int j = 0; j < 4; ++j)
        L::store(g + j * N, (acc[j] / psf.norm) * psf.gain);
    F gr, gg, gb;
    for (int k = 0; k < N; ++k)
        gr[k] = g[4 * k], gg[k] = g[4 * k + 1], gb[k] = g[4 * k + 2];
    return lanes::apply_grain(&frame.params, c, LaneF3<N>{gr, gg, gb}, frame.grain().strMul, scale);
}

}  // namespace lumbra::pipeline

#endif
