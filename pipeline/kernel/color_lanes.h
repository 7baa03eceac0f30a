/* The colour stage, written once over the dialect's value type (see lbmath_lanes.h for the form): per
 * pixel through color.h, per lane in the vector rows of ColorPrint. The steps with angles and
 * branches per hue (technicolor, HSV CMYG, skin tone, density, split tone) run pixel by pixel
 * through LB_PIXELWISE, the saturations on the lanes; every step is the same arithmetic either way,
 * and which steps run is decided here alone. */
#if !defined(LUMBRA_KERNEL_COLOR_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_COLOR_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* Pulls each channel towards or away from the pixel's maximum, scaled per channel, so saturated
 * colours become denser rather than brighter. Film saturation uses one gain for all three. */
LB_DEVICE lbf3 apply_saturation_to_max(lbf3 c, float3 gain)
{
    lbf val = lb_fmaxf(lb_fmaxf(c.x, c.y), c.z);
    return make_lbf3((c.x - val) * gain.x + val, (c.y - val) * gain.y + val, (c.z - val) * gain.z + val);
}

/* The six steps in their order. Film saturation and CMYG always run; the other steps only when their
 * controls leave neutral. The caller applies the stage only when enableColors is set. */
LB_DEVICE lbf3 apply_color_stage(lbf3 c, LB_PARAMS_ARG LumbraParams* p, LBSphereGeom g)
{
    if (p->enableTechnicolor != 0 && p->technicolorStrength > 0.0f)
        LB_PIXELWISE(c, apply_technicolor, p->technicolorStrength, g);
    float sat = p->filmSaturation;
    c = apply_saturation_to_max(c, make_float3(sat, sat, sat));
    if (p->useHsvCmyg != 0)
        LB_PIXELWISE(c, apply_cmyg_hsv, p->cmygCyan, p->cmygMagenta, p->cmygYellow, p->cmygGreen);
    else
        /* Red answers to cyan, green to magenta, blue to yellow and green together. */
        c = apply_saturation_to_max(c, make_float3(p->cmygCyan, p->cmygMagenta, p->cmygYellow * p->cmygGreen));
    if (fabsf(p->skinTone) > 0.00001f)
        LB_PIXELWISE(c, apply_skin_tone, p->skinTone);
    if (p->filmDensity > 0.0f)
        LB_PIXELWISE(c, apply_film_density, p->filmDensity);
    if (p->enableSplitTone != 0 && p->splitAmount > 0.0f)
        LB_PIXELWISE(c, apply_split_tone, p->splitPivot, p->splitPivotWidth, p->splitAmount, p->splitHueAngle);
    return c;
}

#endif
