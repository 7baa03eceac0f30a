/* Helpers several stages share, written once over the dialect's value type (see lbmath_lanes.h for
 * the form): per pixel through common.h, per lane in the vector rows. */
#if !defined(LUMBRA_KERNEL_COMMON_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_COMMON_LANES_H
#endif

#include "pipeline/kernel/compat.h"

LB_DEVICE lbf smoothstep_lb(float e0, float e1, lbf x)
{
    lbf t = lb_clampf((x - e0) / lb_fmaxf(e1 - e0, 0.000001f), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

LB_DEVICE lbf get_lum709(lbf3 rgb) { return 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z; }

LB_DEVICE lbf3 mul3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22,
                      lbf3 v)
{
    return make_lbf3(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                     m20 * v.x + m21 * v.y + m22 * v.z);
}

#endif
