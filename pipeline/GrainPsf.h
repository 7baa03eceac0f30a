// The grain PSF on the CPU: the tap weights of the prepared frame, and its sums over a vector of
// floats, for the horizontal pass and for the vertical half evaluated per pixel where the grain is
// consumed (ColorPrint in the negative, GrainComposite on the final image). Sums run over the taps
// in the same order as grain_blur_h_pixel / grain_vertical, so the result is bit-identical to those
// kernel functions.
#ifndef LUMBRA_PIPELINE_GRAIN_PSF_H
#define LUMBRA_PIPELINE_GRAIN_PSF_H

#include <cstddef>

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// The frame's PSF of one axis, from the prepared frame.
using GrainPsf = LBGrainPsf;

// The PSF over V vectors of W floats, vector v at base + v * W + pos * step for the tap positions
// pos = at + d, d from -halfWin to halfWin, clamped to 0 .. count - 1; normalised and gained.
// Along a row (step 4) that is a pixel's grain_blur_h_pixel on all four floats (alpha carried
// along), along a column (step a row) grain_vertical. Every float takes the position of `at`, so a
// vector holding several pixels of a row is summed here only where none of its taps needs the
// clamp.
template <int W, int V>
LB_LANES void grainPsfSums(const GrainPsf& psf, const float* base, std::size_t step, int count, int at,
                           typename Lanes<W>::F out[V])
{
    using L = Lanes<W>;
    const int hw = psf.halfWin;
    typename L::F acc[V] = {};
    if (at - hw >= 0 && at + hw < count) {
        const float* p = base + std::size_t(at - hw) * step;
        for (int k = 0; k <= 2 * hw; ++k, p += step)
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + L::load(p + v * W) * psf.w[k];
    } else {
        for (int d = -hw; d <= hw; ++d) {
            int pos = at + d;
            pos = pos < 0 ? 0 : (pos > count - 1 ? count - 1 : pos);
            const float* p = base + std::size_t(pos) * step;
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + L::load(p + v * W) * psf.w[d + hw];
        }
    }
    for (int v = 0; v < V; ++v)
        out[v] = (acc[v] / psf.norm) * psf.gain;
}

// grain_vertical at (x, y) of grainH (width x height RGBA). Always inlined, as everything the AVX-512
// rows call from a shared header: an out-of-line copy built for AVX-512 could serve every caller.
LB_LANES float3 grainVerticalAt(const GrainPsf& psf, const float* grainH, int width, int height, int x, int y)
{
    Lanes<4>::F v[1];
    grainPsfSums<4, 1>(psf, grainH + std::size_t(4) * std::size_t(x), std::size_t(4) * std::size_t(width), height, y,
                       v);
    return make_float3(v[0][0], v[0][1], v[0][2]);
}

// The grain composite where a pass consumes the grain: the vertical PSF of grainH (frame.d) at
// (x, y), laid onto c as apply_grain does. scale: kGrainNegativeScale in the negative, 1 on the
// final image.
LB_LANES float3 grainCompositeAt(const CpuFrame& frame, const GrainPsf& psf, int x, int y, float3 c, float scale)
{
    const float3 g = grainVerticalAt(psf, frame.d, frame.width, frame.height, x, y);
    return apply_grain(&frame.params, c, g, frame.grain().strMul, scale);
}

}  // namespace lumbra::pipeline

#endif
