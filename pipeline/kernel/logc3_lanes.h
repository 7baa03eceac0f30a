/* ARRI LogC3 (EI 800) encode and decode, written once over the dialect's value type (see
 * lbmath_lanes.h for the form): per pixel through input_transform.h, per lane in the vector rows.
 * Both branches are evaluated and the curve's own is selected, which gives the branching form's
 * bits. */
#if !defined(LUMBRA_KERNEL_LOGC3_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_LOGC3_LANES_H
#endif

#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

LB_DEVICE lbf linear_to_logc3(lbf x)
{
    lbf logBranch = 0.385537f + 0.2471896f * lb_log10f(lb_fmaxf(5.55556f * x + 0.052272f, 1e-6f));
    return x > 0.010591f ? logBranch : 5.367655f * x + 0.092809f;
}

/* A code value past the top of a curve overflows its power to infinity, and infinity turns into NaN
 * in the next matrix (inf - inf) and renders black: a brighter pixel would come out darker than a
 * dimmer one. So every decode to scene linear holds its result at +-1e30: about 2^99 times mid grey,
 * far beyond any camera or any code value a grade reaches, and still 2^28 below the float range, so
 * that exposure (+8 stops), white balance, the matrices and halation's sums stay finite after it.
 * NaN is not compared to anything here and goes through unchanged, as before. */
#ifndef LB_SCENE_LINEAR_LIMIT
#define LB_SCENE_LINEAR_LIMIT 1e30f
#endif

LB_DEVICE lbf limit_scene_linear(lbf x)
{
    lbf high = x > LB_SCENE_LINEAR_LIMIT ? lb_splat(LB_SCENE_LINEAR_LIMIT) : x;
    return high < -LB_SCENE_LINEAR_LIMIT ? lb_splat(-LB_SCENE_LINEAR_LIMIT) : high;
}

LB_DEVICE lbf logc3_to_linear(lbf x)
{
    lbf expBranch = (lb_exp10f((x - 0.385537f) / 0.2471896f) - 0.052272f) / 5.55556f;
    return limit_scene_linear(x > 0.1496582f ? expBranch : (x - 0.092809f) / 5.367655f);
}

#endif
