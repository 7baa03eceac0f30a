/* Film contrast and the blend of the print LUT. Portable kernel dialect (see compat.h).
 *
 * The contrast curve is shared by the contrast stage and the curve overlay, so the overlay always
 * plots exactly what the picture went through.
 */
#ifndef LUMBRA_KERNEL_CONTRAST_PRINT_H
#define LUMBRA_KERNEL_CONTRAST_PRINT_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

/* Exponent factor of one roll-off side of the S-curve; 0 is neutral. Softening (n > 0) flattens the
 * side, hardening (n < 0) steepens it twice as fast. */
LB_DEVICE float contrast_scurve_rolloff(float n)
{
    if (n > 0.0f)
        return 1.0f - n * 0.5f;
    if (n < 0.0f)
        return 1.0f + fabsf(n);
    return 1.0f;
}

/* Slope factor of one roll-off side of the linear curve; symmetric in softening and hardening. */
LB_DEVICE float contrast_linear_rolloff(float n)
{
    if (n > 0.0f)
        return 1.0f - n * 0.5f;
    if (n < 0.0f)
        return 1.0f + fabsf(n) * 0.5f;
    return 1.0f;
}

/* One channel through the contrast curve. type 0 is the S-curve (power segments either side of the
 * pivot, 0 and 1 fixed), any other value the linear curve (slope about the pivot). toe and shoulder
 * are 0.5 when neutral. The result is clamped to [0, 1]. */
LB_DEVICE float apply_contrast_ch(float val, float contrast, float pivot, float toe, float shoulder, int type)
{
    float nToe = (toe - 0.5f) * 2.0f;
    float nSh = (shoulder - 0.5f) * 2.0f;
    float adjC = (contrast > 0.0f ? contrast * 2.0f : contrast) + 1.0f;
    float res = val;
    if (type == 0) {
        if (val <= pivot) {
            float tAdj = contrast_scurve_rolloff(nToe);
            if (contrast != 0.0f || nToe != 0.0f) {
                float nv = lb_clampf(val / lb_fmaxf(pivot, 0.00001f), 0.0f, 1.0f);
                float e = contrast != 0.0f ? adjC * tAdj : tAdj;
                res = lb_powf(nv, lb_fmaxf(e, 0.01f)) * pivot;
            }
        } else {
            float sAdj = contrast_scurve_rolloff(nSh);
            if (contrast != 0.0f || nSh != 0.0f) {
                float nv = lb_clampf((val - pivot) / lb_fmaxf(1.0f - pivot, 0.00001f), 0.0f, 1.0f);
                float e = contrast != 0.0f ? adjC * sAdj : sAdj;
                res = (1.0f - lb_powf(1.0f - nv, lb_fmaxf(e, 0.01f))) * (1.0f - pivot) + pivot;
            }
        }
    } else {
        float dist = val - pivot;
        float n = dist < 0.0f ? nToe : nSh;
        float adj = contrast_linear_rolloff(n);
        if (contrast != 0.0f)
            res = pivot + dist * adjC * adj;
        else if (n != 0.0f)
            res = pivot + dist * adj;
    }
    return lb_clampf(res, 0.0f, 1.0f);
}

LB_DEVICE float3 apply_contrast_rgb(float3 c, float contrast, float pivot, float toe, float shoulder, int type)
{
    return make_float3(apply_contrast_ch(c.x, contrast, pivot, toe, shoulder, type),
                       apply_contrast_ch(c.y, contrast, pivot, toe, shoulder, type),
                       apply_contrast_ch(c.z, contrast, pivot, toe, shoulder, type));
}

/* The contrast stage: each channel through the same curve when contrast is on. */
LB_DEVICE float3 apply_contrast_stage(float3 c, LB_PARAMS_ARG LumbraParams* p)
{
    if (p->enableContrast == 0)
        return c;
    return apply_contrast_rgb(c, p->contrastAmount, p->contrastPivot, p->contrastToe, p->contrastShoulder,
                              p->contrastType);
}

/* Per-channel blend towards the print LUT's output; strengths above 1 extrapolate past it. */
LB_DEVICE float3 apply_print_blend(float3 c, float3 printed, float strength) { return c + (printed - c) * strength; }

#endif
