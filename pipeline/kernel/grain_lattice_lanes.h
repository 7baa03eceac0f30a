/* The grain field's Gaussian draws and their smoothing, written once over the dialect's value type
 * (see lbmath_lanes.h for the form): per pixel through grain.h (the GPU and the CPU's pixel rows),
 * per lane where GrainGenerate draws the points of a lattice row and interpolates between them.
 *
 * The two transcendental steps of the draw are evaluated on the 24-bit integers the uniform draws
 * are made of, with exact range reduction and fixed polynomials in plain IEEE arithmetic. That
 * keeps the field independent of the maths library (whose results differ between versions and
 * processor variants), identical between the scalar and the vector CPU paths and within reach of
 * the GPU. Both are within about 2 units in the last place of the exact value. */
#if !defined(LUMBRA_KERNEL_GRAIN_LATTICE_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_GRAIN_LATTICE_LANES_H
#endif

#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/grain_hash.h"
#include "pipeline/kernel/lbmath.h"

#define LB_GRAIN_LN_U1_FLOOR (-13.8155105605f) /* ln(0.000001f): the floor of u1, k <= 16 */
#define LB_GRAIN_LN2_HI 0.693359375f           /* exact in 9 bits, so e x LN2_HI is exact */
#define LB_GRAIN_LN2_LO (-2.12194440e-4f)      /* ln 2 - LN2_HI */
#define LB_GRAIN_SQRT2 1.41421356f
#define LB_GRAIN_TURN_STEP 3.74507039e-7f /* 2 pi / 2^24 */

/* ln(max(k x 2^-24, 0.000001)) for 0 <= k < 2^24. */
LB_DEVICE lbf grain_log_u24(lbu k)
{
    /* k = m x 2^e, m in [1, 2): the exponent and the mantissa of k's float, which is exact. */
    lbi bits = lb_as_int(lb_to_float((lbi)k));
    lbi e = (bits >> 23) - 127;
    lbf m = lb_as_float((bits & 0x7FFFFF) | 0x3F800000);
    lbi big = m > LB_GRAIN_SQRT2;
    m = big ? m * 0.5f : m;
    e = big ? e + 1 : e;
    /* ln m = 2 atanh(s) with |s| <= 0.1716 */
    lbf s = (m - 1.0f) / (m + 1.0f);
    lbf z = s * s;
    lbf p = 1.0f / 3.0f + z * (1.0f / 5.0f + z * (1.0f / 7.0f + z * (1.0f / 9.0f + z * (1.0f / 11.0f))));
    lbf lnm = 2.0f * (s + s * z * p);
    lbf ef = lb_to_float(e - 24);
    lbf ln = ef * LB_GRAIN_LN2_HI + (lnm + ef * LB_GRAIN_LN2_LO);
    return (lbi)k < 17 ? lb_splat(LB_GRAIN_LN_U1_FLOOR) : ln;
}

/* cos(2 pi j 2^-24) for 0 <= j < 2^24: quadrant and octant from the integer, then a polynomial on
 * [0, pi/4]. */
LB_DEVICE lbf grain_cos_turn_u24(lbu j)
{
    lbu q = j >> 22u;
    lbu t = j & 0x3FFFFFu;
    lbi swap = (lbi)t > 0x200000;
    lbu tt = swap ? 0x400000u - t : t;
    lbf x = lb_to_float((lbi)tt) * LB_GRAIN_TURN_STEP;
    lbf x2 = x * x;
    lbf c = lb_cos_poly(x2);
    lbf sn = lb_sin_poly(x, x2);
    lbf cphi = swap ? sn : c;
    lbf sphi = swap ? c : sn;
    /* The sine in the odd quadrants, negated (its sign bit flipped) in quadrants 1 and 2. */
    lbf base = (q & 1u) == 1u ? sphi : cphi;
    return lb_as_float(lb_as_int(base) ^ (lbi)(((q + 1u) & 2u) << 30));
}

/* Box-Muller from the two hashed words of one lattice point; one output used. The floor on u1
 * keeps the logarithm finite. */
LB_DEVICE lbf grain_gauss_from_bits(lbu h1, lbu h2)
{
    return lb_sqrtf(-2.0f * grain_log_u24(h1 & 0xFFFFFFu)) * grain_cos_turn_u24(h2 & 0xFFFFFFu);
}

/* The Gaussian draw at lattice column ux (a key) of the row whose words are r and q. */
LB_DEVICE lbf grain_lattice_gauss(lbu ux, uint r, uint q)
{
    return grain_gauss_from_bits(pcg_hash(ux ^ r), pcg_hash((ux + LB_GRAIN_U2_OFFSET_X) ^ q));
}

LB_DEVICE lbf grain_quintic(lbf f) { return f * f * f * (f * (6.0f * f - 15.0f) + 10.0f); }

LB_DEVICE lbf grain_lerp(lbf a, lbf b, lbf t) { return a + (b - a) * t; }

/* The value at a point from the four corner draws of its cell and its place in the cell. */
LB_DEVICE lbf grain_smooth_combine(lbf g00, lbf g10, lbf g01, lbf g11, lbf ux, lbf uy)
{
    return grain_lerp(grain_lerp(g00, g10, ux), grain_lerp(g01, g11, ux), uy) * LB_GRAIN_FIELD_GAIN;
}

#endif
