/* Contrast and the print blend, written once over the dialect's value type (see lbmath_lanes.h for
 * the form): per pixel through contrast_print.h (the GPU, the overlays and the CPU's pixel rows), per
 * lane in the vector rows of ColorPrint. */
#if !defined(LUMBRA_KERNEL_CONTRAST_PRINT_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_CONTRAST_PRINT_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

/* One channel through the contrast curve. type 0 is the S-curve (power segments either side of the
 * pivot, 0 and 1 fixed), any other value the linear curve (slope about the pivot). toe and shoulder
 * are 0.5 when neutral. The result is clamped to [0, 1]. Both sides of the pivot are evaluated
 * (one power, of the side's own base) and each value takes its own side; a side that the controls
 * leave straight keeps the value. */
LB_DEVICE lbf apply_contrast_ch(lbf val, float contrast, float pivot, float toe, float shoulder, int type)
{
    float nToe = (toe - 0.5f) * 2.0f;
    float nSh = (shoulder - 0.5f) * 2.0f;
    float adjC = (contrast > 0.0f ? contrast * 2.0f : contrast) + 1.0f;
    lbf res = val;
    if (type == 0) {
        int bendToe = contrast != 0.0f || nToe != 0.0f;
        int bendSh = contrast != 0.0f || nSh != 0.0f;
        if (bendToe || bendSh) {
            float tAdj = contrast_scurve_rolloff(nToe);
            float sAdj = contrast_scurve_rolloff(nSh);
            float eToe = lb_fmaxf(contrast != 0.0f ? adjC * tAdj : tAdj, 0.01f);
            float eSh = lb_fmaxf(contrast != 0.0f ? adjC * sAdj : sAdj, 0.01f);
            lbi below = val <= pivot;
            lbf nvToe = lb_clampf(val / lb_fmaxf(pivot, 0.00001f), 0.0f, 1.0f);
            lbf nvSh = lb_clampf((val - pivot) / lb_fmaxf(1.0f - pivot, 0.00001f), 0.0f, 1.0f);
            lbf pw = lb_powf(below ? nvToe : 1.0f - nvSh, below ? lb_splat(eToe) : lb_splat(eSh));
            lbf toeSide = bendToe ? pw * pivot : val;
            lbf shoulderSide = bendSh ? (1.0f - pw) * (1.0f - pivot) + pivot : val;
            res = below ? toeSide : shoulderSide;
        }
    } else {
        lbf dist = val - pivot;
        lbi below = dist < 0.0f;
        lbf adj = below ? lb_splat(contrast_linear_rolloff(nToe)) : lb_splat(contrast_linear_rolloff(nSh));
        if (contrast != 0.0f) {
            res = pivot + dist * adjC * adj;
        } else {
            lbi bent = below ? (nToe != 0.0f ? 1 : 0) : (nSh != 0.0f ? 1 : 0);
            res = bent ? pivot + dist * adj : val;
        }
    }
    return lb_clampf(res, 0.0f, 1.0f);
}

LB_DEVICE lbf3 apply_contrast_rgb(lbf3 c, float contrast, float pivot, float toe, float shoulder, int type)
{
    return make_lbf3(apply_contrast_ch(c.x, contrast, pivot, toe, shoulder, type),
                     apply_contrast_ch(c.y, contrast, pivot, toe, shoulder, type),
                     apply_contrast_ch(c.z, contrast, pivot, toe, shoulder, type));
}

LB_DEVICE lbf3 apply_contrast_stage(lbf3 c, LB_PARAMS_ARG LumbraParams* p)
{
    if (p->enableContrast == 0)
        return c;
    return apply_contrast_rgb(c, p->contrastAmount, p->contrastPivot, p->contrastToe, p->contrastShoulder,
                              p->contrastType);
}

LB_DEVICE lbf3 apply_print_blend(lbf3 c, lbf3 printed, float strength) { return c + (printed - c) * strength; }

#endif
