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

LB_DEVICE lbf logc3_to_linear(lbf x)
{
    lbf expBranch = (lb_exp10f((x - 0.385537f) / 0.2471896f) - 0.052272f) / 5.55556f;
    return x > 0.1496582f ? expBranch : (x - 0.092809f) / 5.367655f;
}

#endif
