/* Own single-precision log10 and 10^x for the LogC3 encode and decode. Portable kernel dialect (see
 * compat.h).
 *
 * The C library's log10f and powf are correctly rounded or nearly so, but they are calls a vector
 * loop cannot make, and the OpenCL built-ins differ from them in the last bits. These are written
 * in plain float arithmetic and integer operations on the bits, without fused multiply-adds (the
 * build uses -ffp-contract=off), so that the scalar kernels, the vector rows of the CPU passes
 * (pipeline/passes/LaneMath.h, the same operations lane by lane) and the GPU compute one
 * definition. Special inputs keep the library's classes: NaN in, NaN out; log10 of 0 is -inf, of
 * a negative number NaN, of +inf +inf; 10^x overflows to +inf and underflows through the
 * subnormals to 0.
 */
#ifndef LUMBRA_KERNEL_LBMATH_H
#define LUMBRA_KERNEL_LBMATH_H

#include "pipeline/kernel/compat.h"

/* Splits of log10(2), 1/ln(10) and ln(10) into a head with twelve trailing zero bits, so that a head
 * times an integer up to 2^12 (or times a float of twelve significant bits) is exact, and a tail. */
#define LB_LOG10_2_HI 3.01025390625e-01f
#define LB_LOG10_2_LO 4.605039066518657e-06f
#define LB_INV_LN10_HI 4.342041015625e-01f
#define LB_INV_LN10_LO 9.038033749675378e-05f
#define LB_LN10_HI 2.3017578125f
#define LB_LN10_LO 8.272805134765804e-04f
#define LB_LOG2_10 3.32192809488736234787f

/* Minimax coefficients of R(z) in log(1 + f) = f - f^2/2 + s (f^2/2 + R(z)), s = f / (2 + f),
 * z = s^2, over |s| <= 0.1716 (the mantissa reduced to [sqrt(1/2), sqrt(2))). */
#define LB_LOG_C1 6.6666662693e-01f
#define LB_LOG_C2 4.0000972152e-01f
#define LB_LOG_C3 2.8498786688e-01f
#define LB_LOG_C4 2.4279078841e-01f

/* The float with the bits of a masked float: the head of a split. */
LB_DEVICE float lb_head12(float x) { return lb_as_float(lb_as_int(x) & (int)0xfffff000); }

/* log10(x). Largest error measured against log10 in double over every 31st positive float and
 * every third float from 0.11 to 64: 0.85 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE float lb_log10f(float x)
{
    int ix = lb_as_int(x);
    /* Zero, subnormals and everything negative: subnormals are scaled into the normal range, the
     * rest is replaced below. */
    int small = ix < 0x00800000;
    float xs = small ? x * 33554432.0f : x;
    /* The exponent, and the mantissa moved into [sqrt(1/2), sqrt(2)) so that log(m) is small. */
    uint t = (uint)lb_as_int(xs) + (uint)(0x3f800000 - 0x3f3504f3);
    int e = (int)(t >> 23) - 127 - (small ? 25 : 0);
    float m = lb_as_float((int)((t & 0x007fffffu) + 0x3f3504f3u));
    float f = m - 1.0f;
    float s = f / (2.0f + f);
    float z = s * s;
    float w = z * z;
    float r = z * (LB_LOG_C1 + w * LB_LOG_C3) + w * (LB_LOG_C2 + w * LB_LOG_C4);
    float hfsq = 0.5f * f * f;
    /* log(m) = hi + lo with hi of twelve significant bits, so hi / ln(10) keeps its bits. */
    float hi = lb_head12(f - hfsq);
    float lo = ((f - hi) - hfsq) + s * (hfsq + r);
    float fe = (float)e;
    float y = fe * LB_LOG10_2_LO + (lo + hi) * LB_INV_LN10_LO + lo * LB_INV_LN10_HI + hi * LB_INV_LN10_HI +
              fe * LB_LOG10_2_HI;
    if (ix >= 0x7f800000)
        y = x + x; /* +inf, or a NaN (quieted) */
    else if ((ix & 0x7fffffff) == 0)
        y = lb_as_float((int)0xff800000); /* -inf */
    else if (ix < 0)
        y = lb_as_float(0x7fc00000); /* negative numbers, -inf and negative NaNs */
    return y;
}

/* 10^y. Largest error measured against 10^y in double over every 61st float up to +-46 and every
 * other float of [-1, -1/4] and [1/4, 2.5]: 1.03 ulp for normal results; subnormal results are
 * rounded once more, to within 1 ulp of the smallest normal's spacing. */
LB_DEVICE float lb_exp10f(float y)
{
    /* Beyond +-50 the result has overflowed or underflowed already; the bound keeps the integer
     * conversion defined. A NaN becomes -50 here and is put back at the end. */
    float yc = lb_clampf(y, -50.0f, 50.0f);
    float kf = yc * LB_LOG2_10;
    int k = (int)(kf + (kf < 0.0f ? -0.5f : 0.5f));
    float fk = (float)k;
    /* y = k log10(2) + r, |r| <= 0.151; then r ln(10) = th + tl with th exact. */
    float r = (yc - fk * LB_LOG10_2_HI) - fk * LB_LOG10_2_LO;
    float rh = lb_head12(r);
    float th = rh * LB_LN10_HI;
    float tl = (r - rh) * LB_LN10_HI + r * LB_LN10_LO;
    float t = th + tl;
    /* exp(t) - 1 - t by its Taylor series; |t| <= 0.348, the first term left out is below 2^-27. */
    float q = t * t *
              (0.5f + t * (1.6666667163e-01f +
                           t * (4.1666667908e-02f +
                                t * (8.3333337680e-03f +
                                     t * (1.3888889225e-03f + t * (1.9841270114e-04f + t * 2.4801587642e-05f))))));
    float v = 1.0f + (th + (tl + q));
    /* 2^k in two factors, each a normal float for |k| <= 166, so only the last product rounds. */
    int k1 = k / 2;
    int k2 = k - k1;
    v = v * lb_as_float((k1 + 127) << 23) * lb_as_float((k2 + 127) << 23);
    return y != y ? y + y : v;
}

#endif
