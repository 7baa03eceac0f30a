/* The halation mask of a working-linear pixel, written once over the dialect's value type (see
 * lbmath_lanes.h for the form): per pixel through halation.h, per lane in the vector rows, for the
 * pass that writes the mask and the one that lays the glow. */
#if !defined(LUMBRA_KERNEL_HALATION_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_HALATION_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

/* Node-style highlight key of a working-linear pixel. A threshold of 0 would put the knee at 0 and
 * key the whole frame, so it is floored at 0.001. Below the knee the key is 0 and so is the mask
 * (the power is finite for any y, and taken wherever a lane has a key). */
LB_DEVICE lbf halation_node_mask(lbf3 lin, LB_PARAMS_ARG LumbraParams* p)
{
    float level = lb_fmaxf(p->halationThreshold, 0.001f) * kNodeHalKneeScale;
    lbf y = lb_fmaxf(lb_fmaxf(lin.x, lin.y), lin.z);
    lbf key = smoothstep_lb(kNodeHalLo * level, kNodeHalHi * level, y);
    /* Most of a picture lies below the knee, where the power would only be multiplied away. */
    if (!lb_any(key != 0.0f))
        return lb_splat(0.0f);
    lbf mask = key * lb_powf(lb_clampf(y / level, 1.0f, kNodeHalCeiling), lb_splat(kNodeHalGamma));
    return key == 0.0f ? 0.0f : mask;
}

/* The mask PreHalation writes: what the blur spreads. 0 everywhere when halation is not active. */
LB_DEVICE lbf halation_mask(lbf3 lin, LB_PARAMS_ARG LumbraParams* p)
{
    if (!halation_active(p))
        return lb_splat(0.0f);
    if (p->halationStyle == 0)
        return halation_node_mask(lin, p);
    return lb_fmaxf(lin.x - p->halationThreshold, 0.0f);
}

#endif
