/* The grain laid onto a colour, written once over the dialect's value type (see lbmath_lanes.h for
 * the form): per pixel through grain.h (the GPU and the CPU's pixel rows), per lane in the vector
 * rows of ColorPrint and GrainComposite. */
#if !defined(LUMBRA_KERNEL_GRAIN_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_GRAIN_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"

/* The envelope from its four smoothsteps. */
LB_DEVICE lbf grain_tonal_from_steps(lbf luma, lbf toeStep, lbf highStep, lbf shadowStep, lbf highBandStep,
                                     float grainShadow, float grainHighlight)
{
    lbf toeProtect = toeStep;
    lbf hiProtect = 1.0f - highStep;
    lbf shadowBand = (1.0f - shadowStep) * grainShadow;
    lbf midBand = 4.0f * luma * (1.0f - luma);
    lbf hiBand = highBandStep * grainHighlight;
    return toeProtect * hiProtect * (0.45f * midBand + 0.35f * shadowBand + 0.25f * hiBand);
}

/* Density-dependent envelope: none in the deepest shadows and brightest highlights, most in the
 * mid-tones, with adjustable presence in shadows and highlights. */
LB_DEVICE lbf grain_tonal_envelope(lbf luma, float grainShadow, float grainHighlight)
{
    return grain_tonal_from_steps(luma, smoothstep_lb(LB_GRAIN_TOE_E0, LB_GRAIN_TOE_E1, luma),
                                  smoothstep_lb(LB_GRAIN_HIGH_E0, LB_GRAIN_HIGH_E1, luma),
                                  smoothstep_lb(LB_GRAIN_SHADOW_E0, LB_GRAIN_SHADOW_E1, luma),
                                  smoothstep_lb(LB_GRAIN_HIGH_BAND_E0, LB_GRAIN_HIGH_BAND_E1, luma), grainShadow,
                                  grainHighlight);
}

/* How much grain a pixel takes: scale is kGrainNegativeScale in the negative and 1 on the final
 * image. */
LB_DEVICE lbf grain_amplitude(LB_PARAMS_ARG LumbraParams* p, float strMul, lbf tonalEnv, float scale)
{
    return p->grainStrength * strMul * 0.095f * tonalEnv * scale;
}

LB_DEVICE lbf grain_apply_ch(lbf c, lbf g, lbf amp, float hi)
{
    lbf out = c + g * amp * (LB_GRAIN_CHANNEL_BASE + LB_GRAIN_CHANNEL_SLOPE * lb_sqrtf(lb_fmaxf(c, 0.0f)));
    return lb_clampf(out, 0.0f, hi);
}

/* Lays grain g onto colour c, below the ceiling of grain_ceiling(scale); the clamp acts on every
 * pixel, also where the envelope is 0. Brighter channels take more grain. */
LB_DEVICE lbf3 apply_grain(LB_PARAMS_ARG LumbraParams* p, lbf3 c, lbf3 g, float strMul, float scale)
{
    lbf luma = lb_clampf(get_lum709(c), 0.0f, 1.0f);
    lbf tonalEnv = grain_tonal_envelope(luma, p->grainShadow, p->grainHighlight);
    lbf amp = grain_amplitude(p, strMul, tonalEnv, scale);
    float hi = grain_ceiling(scale);
    return make_lbf3(grain_apply_ch(c.x, g.x, amp, hi), grain_apply_ch(c.y, g.y, amp, hi),
                     grain_apply_ch(c.z, g.z, amp, hi));
}

#endif
