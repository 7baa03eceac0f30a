// The grain composite of GrainPsf.h on N neighbouring pixels at a time: the vertical PSF sums of
// N pixels in four vectors of interleaved RGBA (each float the sum grainVerticalAt gives it), then
// the kernel's apply_grain on the lanes.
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
    typename L::F sums[4];
    grainPsfSums<N, 4>(psf, frame.d + std::size_t(4) * std::size_t(x), std::size_t(4) * std::size_t(frame.width),
                       frame.height, y, sums);
    alignas(64) float g[4 * N];
    for (int j = 0; j < 4; ++j)
        L::store(g + j * N, sums[j]);
    typename L::F px[4];
    L::loadRgba(g, px);
    return lanes::apply_grain(&frame.params, c, LaneF3<N>{px[0], px[1], px[2]}, frame.grain().strMul, scale);
}

}  // namespace lumbra::pipeline

#endif
