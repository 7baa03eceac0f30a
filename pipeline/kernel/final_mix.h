/* The final blend of the processed picture over the untouched source. Portable kernel dialect. */
#ifndef LUMBRA_KERNEL_FINAL_MIX_H
#define LUMBRA_KERNEL_FINAL_MIX_H

#include "pipeline/kernel/compat.h"

/* mix 0 is the source and mix 1 the processed picture exactly, whatever the other holds (an infinite
 * source channel would otherwise turn a finite processed value into NaN through inf - inf); between
 * and beyond, the straight blend, not clamped, so values above 1 extrapolate. */
LB_DEVICE float3 apply_master_mix(float3 orig, float3 processed, float mix)
{
    if (mix == 0.0f)
        return orig;
    if (mix == 1.0f)
        return processed;
    return orig + (processed - orig) * mix;
}

#endif
