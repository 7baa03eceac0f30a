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

/* The contrast curve, its stage and the print blend, which the vector rows also run per lane. */
#include "pipeline/kernel/contrast_print_lanes.h"

#endif
