// The grain composite of GrainPsf.h on N neighbouring pixels at a time: the vertical PSF sums of
// N pixels in four vectors of interleaved RGBA (each float takes the same products and sums, in the
// same tap order, as grainVerticalSse gives it), then apply_grain with one pixel in each lane.
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_LANES_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_LANES_H

#include <cstddef>

#include "pipeline/GrainPsf.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// grainCompositeAt for the N pixels from (x, y), x + N <= frame.width.
template <int N>
LB_LANES LaneRgb<N> grainCompositeLanes(const CpuFrame& frame, const GrainPsf& psf, int x, int y, LaneRgb<N> c,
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

    const LumbraParams& p = frame.params;
    const F zero = L::splat(0.0f), one = L::splat(1.0f);
    const F luma = L::min(L::max(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b, zero), one);
    auto step = [&](float e0, float e1) {
        const F t = L::min(L::max((luma - e0) / lb_fmaxf(e1 - e0, 0.000001f), zero), one);
        return t * t * (3.0f - 2.0f * t);
    };
    const F toe = step(LB_GRAIN_TOE_E0, LB_GRAIN_TOE_E1), high = step(LB_GRAIN_HIGH_E0, LB_GRAIN_HIGH_E1);
    const F shadow = step(LB_GRAIN_SHADOW_E0, LB_GRAIN_SHADOW_E1);
    const F highBand = step(LB_GRAIN_HIGH_BAND_E0, LB_GRAIN_HIGH_BAND_E1);
    // grain_tonal_from_steps and grain_amplitude
    const F midBand = 4.0f * luma * (1.0f - luma);
    const F tonal =
        toe * (1.0f - high) *
        (0.45f * midBand + 0.35f * ((1.0f - shadow) * p.grainShadow) + 0.25f * (highBand * p.grainHighlight));
    const F amp = p.grainStrength * frame.grain().strMul * 0.095f * tonal * scale;
    const F hi = L::splat(grain_ceiling(scale));
    auto channel = [&](F v, F gv) {
        F root = L::max(v, zero);
        for (int k = 0; k < N; ++k)
            root[k] = sqrtf(root[k]);
        const F out = v + (gv * amp) * (LB_GRAIN_CHANNEL_BASE + LB_GRAIN_CHANNEL_SLOPE * root);
        return L::min(L::max(out, zero), hi);
    };
    return {channel(c.r, gr), channel(c.g, gg), channel(c.b, gb)};
}

}  // namespace lumbra::pipeline

#endif
