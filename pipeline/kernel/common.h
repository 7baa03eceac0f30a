/* Helpers that several stages share. Portable kernel dialect (see compat.h). */
#ifndef LUMBRA_KERNEL_COMMON_H
#define LUMBRA_KERNEL_COMMON_H

#include "pipeline/kernel/compat.h"

/* smoothstep_lb and mul3x3, which the vector rows also run per lane. */
#include "pipeline/kernel/common_lanes.h"

LB_DEVICE float mod_pos(float x, float y)
{
    float r = fmodf(x, y);
    /* fmodf keeps the sign of x, so a negative remainder moves up one period: x = -1, y = 4 gives
       -1, then 3. This needs a positive y. */
    return r < 0.0f ? r + y : r;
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
