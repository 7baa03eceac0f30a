// The node-style halation key of the kernel (halation_node_mask) on N pixels at a time, for the
// pass that writes the mask and the pass that lays the glow: the kernel's operations lane by lane,
// so the scalar bits.
#ifndef LUMBRA_PIPELINE_PASSES_HALATION_LANES_H
#define LUMBRA_PIPELINE_PASSES_HALATION_LANES_H

#include "pipeline/kernel/halation.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// halation_node_mask on N lanes; the power in every lane, kept only where the key is not 0.
template <int N>
LB_LANES typename Lanes<N>::F nodeMaskLanes(const LumbraParams& p, LaneRgb<N> c)
{
    using L = Lanes<N>;
    using F = typename L::F;
    const float level = lb_fmaxf(p.halationThreshold, 0.001f) * kNodeHalKneeScale;
    const F y = L::max(L::max(c.r, c.g), c.b);
    const float e0 = kNodeHalLo * level, e1 = kNodeHalHi * level;
    const F t = L::min(L::max((y - e0) / lb_fmaxf(e1 - e0, 0.000001f), L::splat(0.0f)), L::splat(1.0f));
    const F key = t * t * (3.0f - 2.0f * t);
    const F base = L::min(L::max(y / level, L::splat(1.0f)), L::splat(kNodeHalCeiling));
    const F mask = key * lanes::lb_powf(base, L::splat(kNodeHalGamma));
    return key == 0.0f ? L::splat(0.0f) : mask;
}

}  // namespace lumbra::pipeline

#endif
