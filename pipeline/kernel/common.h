/* Helpers that several stages share. Portable kernel dialect (see compat.h). */
#ifndef LUMBRA_KERNEL_COMMON_H
#define LUMBRA_KERNEL_COMMON_H

#include "pipeline/kernel/compat.h"

LB_DEVICE float smoothstep_lb(float e0, float e1, float x)
{
    float t = lb_clampf((x - e0) / lb_fmaxf(e1 - e0, 0.000001f), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

LB_DEVICE float get_lum709(float3 rgb) { return 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z; }

LB_DEVICE float mod_pos(float x, float y)
{
    float r = fmodf(x, y);
    return r < 0.0f ? r + y : r;
}

LB_DEVICE float3 mul3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                        float m22, float3 v)
{
    return make_float3(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                       m20 * v.x + m21 * v.y + m22 * v.z);
}

/* A one-axis blur's taps in a frame's prepared tap table: tap d (-halfWindow .. halfWindow) at the
 * four floats from first + 4 (d + halfWindow), one weight per lane (repeated where the lanes share
 * it), and each lane's weights summed in tap order. Taps beyond the frame edge repeat the edge pixel
 * and keep their weight, so every pixel divides by the same sums. */
typedef struct LBBlurTaps {
    int halfWindow;
    int first;
    float sum[4];
} LBBlurTaps;

#endif
