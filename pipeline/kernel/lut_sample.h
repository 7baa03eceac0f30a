/* Tetrahedral interpolation in a 3D LUT, the one sampler of the stock and print stages on every
 * target. Portable kernel dialect (see compat.h).
 *
 * The table is the reader's entry array: n^3 entries of four floats (r, g, b, unused), red index
 * fastest, point (r, g, b) at entry (b n + g) n + r. Size and domain come from the caller: the CPU
 * takes them from the LUT record, a GPU kernel from the parameter record, which carries the same
 * values.
 */
#ifndef LUMBRA_KERNEL_LUT_SAMPLE_H
#define LUMBRA_KERNEL_LUT_SAMPLE_H

#include "pipeline/kernel/compat.h"

#include "pipeline/kernel/lut_sample_lanes.h"

/* The LUT applied to one RGB value; the input itself when n < 2. */
LB_DEVICE float3 sample_lut_tetrahedral(LB_GLOBAL const float* lut, int n, float3 domMin, float3 domMax, float3 in)
{
    if (n < 2)
        return in;
    float out[3];
    lut_sample_tetrahedral_lanes(lut, n, domMin.x, domMin.y, domMin.z, domMax.x, domMax.y, domMax.z, in.x, in.y, in.z,
                                 out);
    return make_float3(out[0], out[1], out[2]);
}

#endif
