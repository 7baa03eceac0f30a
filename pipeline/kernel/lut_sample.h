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

/* Lattice coordinate of one channel: the cell index in 0 .. n - 2 and the fraction within it.
 * Clamped as a float before the conversion to int, which would be undefined for NaN or out-of-range
 * values; comparisons with NaN are false, so NaN goes to the domain minimum. The index is clamped
 * on both sides as well, so that no read leaves the lattice even where fast maths round a NaN or an
 * infinity in ways the language leaves open. */
LB_DEVICE int lut_cell(float v, float lo, float hi, int n, LB_PRIVATE float* frac)
{
    float u = (v - lo) / lb_fmaxf(hi - lo, 1e-6f);
    u = u > 0.0f ? u : 0.0f;
    u = u < 1.0f ? u : 1.0f;
    float t = u * (float)(n - 1);
    int i = (int)t; /* t lies in 0 .. n - 1 here, so truncation is floor */
    i = i > n - 2 ? n - 2 : i;
    i = i < 0 ? 0 : i;
    *frac = t - (float)i;
    return i;
}

/* The LUT applied to one RGB value; the input itself when n < 2. Ties between the fractions fall to
 * the later tetrahedra (strict comparisons, top to bottom), and each channel sums its four corners
 * in one fixed order. */
LB_DEVICE float3 sample_lut_tetrahedral(LB_GLOBAL const float* lut, int n, float3 domMin, float3 domMax, float3 in)
{
    if (n < 2)
        return in;
    float fr, fg, fb;
    int ir = lut_cell(in.x, domMin.x, domMax.x, n, &fr);
    int ig = lut_cell(in.y, domMin.y, domMax.y, n, &fg);
    int ib = lut_cell(in.z, domMin.z, domMax.z, n, &fb);
    size_t points = (size_t)n;
    size_t dr = 4u, dg = 4u * points, db = 4u * points * points;
    LB_GLOBAL const float* c000 = lut + 4u * (((size_t)ib * points + (size_t)ig) * points + (size_t)ir);
    LB_GLOBAL const float* c111 = c000 + dr + dg + db;
    LB_GLOBAL const float* p1;
    LB_GLOBAL const float* p2;
    float w0, w1, w2, w3;
    if (fr > fg) {
        if (fg > fb) {
            p1 = c000 + dr, p2 = c000 + dr + dg, w0 = 1.0f - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
        } else if (fr > fb) {
            p1 = c000 + dr, p2 = c000 + dr + db, w0 = 1.0f - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
        } else {
            p1 = c000 + db, p2 = c000 + dr + db, w0 = 1.0f - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
        }
    } else {
        if (fb > fg) {
            p1 = c000 + db, p2 = c000 + dg + db, w0 = 1.0f - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
        } else if (fb > fr) {
            p1 = c000 + dg, p2 = c000 + dg + db, w0 = 1.0f - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
        } else {
            p1 = c000 + dg, p2 = c000 + dr + dg, w0 = 1.0f - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
        }
    }
    return make_float3(((w0 * c000[0] + w1 * p1[0]) + w2 * p2[0]) + w3 * c111[0],
                       ((w0 * c000[1] + w1 * p1[1]) + w2 * p2[1]) + w3 * c111[1],
                       ((w0 * c000[2] + w1 * p1[2]) + w2 * p2[2]) + w3 * c111[2]);
}

#endif
