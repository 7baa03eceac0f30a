/* The kernel's own log10, 10^x and x^y (see lbmath.h), written once over the dialect's value type:
 * lbf is a float per pixel (the scalar C++ and the OpenCL C build) and a vector of lanes where the
 * CPU's vector rows instantiate this file (pipeline/passes/LaneMath.h); lbi and lbu are the integers
 * of the same width. Branch-free: the special classes are chosen by selection, in the order the
 * branches of a scalar version would take them, so every lane gets the per-pixel bits. Comparisons
 * give the width's truth values (1 per pixel, all bits per lane), combined only with &, | and the
 * ternary; conversions between float and integer go through lb_to_int and lb_to_float, bits through
 * lb_as_int and lb_as_float.
 *
 * Included once per value type: by lbmath.h for the per-pixel build, and once for each lane width
 * by the vector rows, which define LB_LANE_INSTANCE around the inclusion.
 */
#if !defined(LUMBRA_KERNEL_LBMATH_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_LBMATH_LANES_H
#endif

#include "pipeline/kernel/compat.h"

/* cos(x) - and sin(x) below - for |x| <= pi/4 by their Taylor series, from x^2. */
LB_DEVICE lbf lb_cos_poly(lbf x2)
{
    return 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f +
                                      x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f)))));
}

LB_DEVICE lbf lb_sin_poly(lbf x, lbf x2)
{
    return x + x * x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f))));
}

/* The float with the bits of a masked float: the head of a split. */
LB_DEVICE lbf lb_head12(lbf x) { return lb_as_float(lb_as_int(x) & (int)0xfffff000); }

/* x = 2^e m with m in [sqrt(1/2), sqrt(2)), and log(m) = hi + lo with hi of twelve significant bits,
 * for a positive x, subnormals included; the parts of other inputs are of no use. */
typedef struct LBLogParts {
    lbf e;
    lbf hi;
    lbf lo;
} LBLogParts;

LB_DEVICE LBLogParts lb_log_parts(lbf x)
{
    /* Zero, subnormals and everything negative: subnormals are scaled into the normal range. */
    lbi small = lb_as_int(x) < 0x00800000;
    lbf xs = small ? x * 33554432.0f : x;
    lbu t = (lbu)lb_as_int(xs) + (uint)(0x3f800000 - 0x3f3504f3);
    lbi e = (lbi)(t >> 23) - 127 - (small ? 25 : 0);
    lbf m = lb_as_float((lbi)((t & 0x007fffffu) + 0x3f3504f3u));
    lbf f = m - 1.0f;
    lbf s = f / (2.0f + f);
    lbf z = s * s;
    lbf w = z * z;
    lbf r = z * (LB_LOG_C1 + w * LB_LOG_C3) + w * (LB_LOG_C2 + w * LB_LOG_C4);
    lbf hfsq = 0.5f * f * f;
    LBLogParts p;
    p.e = lb_to_float(e);
    p.hi = lb_head12(f - hfsq);
    p.lo = ((f - p.hi) - hfsq) + s * (hfsq + r);
    return p;
}

/* log10(x). Largest error measured against log10 in double over every 31st positive float and
 * every third float from 0.11 to 64: 0.85 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE lbf lb_log10f(lbf x)
{
    lbi ix = lb_as_int(x);
    LBLogParts p = lb_log_parts(x);
    /* hi / ln(10) by the head of 1/ln(10) keeps its bits; the rest is small. */
    lbf y = p.e * LB_LOG10_2_LO + (p.lo + p.hi) * LB_INV_LN10_LO + p.lo * LB_INV_LN10_HI + p.hi * LB_INV_LN10_HI +
            p.e * LB_LOG10_2_HI;
    /* +inf or a NaN (quieted); then -inf for zeros; then NaN for negative numbers, -inf and negative
     * NaNs. */
    lbf special =
        ix >= 0x7f800000 ? x + x : ((ix & 0x7fffffff) == 0 ? lb_as_float((int)0xff800000) : lb_as_float(0x7fc00000));
    return (ix >= 0x7f800000) | ((ix & 0x7fffffff) == 0) | (ix < 0) ? special : y;
}

/* exp(r c) 2^k, c = cHi + cLo with cHi of twelve significant bits, |r c| <= 0.348, |k| <= 200. */
LB_DEVICE lbf lb_exp_scaled(lbf r, float cHi, float cLo, lbi k)
{
    /* r c = th + tl with th exact. */
    lbf rh = lb_head12(r);
    lbf th = rh * cHi;
    lbf tl = (r - rh) * cHi + r * cLo;
    lbf t = th + tl;
    /* exp(t) - 1 - t by its Taylor series; the first term left out is below 2^-27. */
    lbf q = t * t *
            (0.5f + t * (1.6666667163e-01f +
                         t * (4.1666667908e-02f +
                              t * (8.3333337680e-03f +
                                   t * (1.3888889225e-03f + t * (1.9841270114e-04f + t * 2.4801587642e-05f))))));
    lbf v = 1.0f + (th + (tl + q));
    /* 2^k in two factors, each a normal float, so only the last product rounds; k / 2 rounded toward
     * zero as the C division is. */
    lbi k1 = (k + (lbi)((lbu)k >> 31)) >> 1;
    lbi k2 = k - k1;
    return v * lb_as_float((k1 + 127) << 23) * lb_as_float((k2 + 127) << 23);
}

/* The nearest integer of v, |v| <= 200, half away from zero. */
LB_DEVICE lbi lb_round_int(lbf v) { return lb_to_int(v + (v < 0.0f ? -0.5f : 0.5f)); }

/* 10^y. Largest error measured against 10^y in double over every 61st float up to +-46 and every
 * other float of [-1, -1/4] and [1/4, 2.5]: 1.03 ulp for normal results; subnormal results are
 * rounded once more, to within 1 ulp of the smallest normal's spacing. */
LB_DEVICE lbf lb_exp10f(lbf y)
{
    /* Beyond +-50 the result has overflowed or underflowed already; the bound keeps the integer
     * conversion defined. A NaN becomes -50 here and is put back at the end. */
    lbf yc = lb_clampf(y, -50.0f, 50.0f);
    lbi k = lb_round_int(yc * LB_LOG2_10);
    lbf fk = lb_to_float(k);
    /* y = k log10(2) + r, |r| <= 0.151. */
    lbf r = (yc - fk * LB_LOG10_2_HI) - fk * LB_LOG10_2_LO;
    lbf v = lb_exp_scaled(r, LB_LN10_HI, LB_LN10_LO, k);
    return y != y ? y + y : v;
}

/* x^y with the C library's results for zeros, infinities, NaNs and negative bases. y log2|x| is
 * carried in two floats, so the error grows only slowly with |y|. Largest error measured against
 * pow in double for x from the smallest subnormal to 64 and y in [-8, 8] (the callers' exponents
 * lie in [0.01, 6]): 1.17 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE lbf lb_powf(lbf x, lbf y)
{
    float inf = lb_as_float(0x7f800000);
    float nan = lb_as_float(0x7fc00000);
    lbf ax = lb_as_float(lb_as_int(x) & 0x7fffffff);
    LBLogParts p = lb_log_parts(ax);
    /* log2(m) = lmh + lml, lmh of twelve significant bits. */
    lbf p1 = p.hi * LB_INV_LN2_HI;
    lbf p2 = p.lo * LB_INV_LN2_HI + (p.lo + p.hi) * LB_INV_LN2_LO;
    lbf lmh = lb_head12(p1 + p2);
    lbf lml = (p1 - lmh) + p2;
    /* y (e + lmh) = a + b exactly with y's head, summed without loss into s + err. */
    lbf yh = lb_head12(y);
    lbf yl = y - yh;
    lbf a = yh * p.e;
    lbf b = yh * lmh;
    lbf s = a + b;
    lbf bb = s - a;
    lbf err = (a - (s - bb)) + (b - bb);
    lbf tlo = err + (yl * p.e + (yh * lml + yl * (lmh + lml)));
    /* Beyond +-200 the result has overflowed or underflowed already; the low part, a few ulp of s
     * where s is in range, is bounded for exponents so large that their own low part is not. */
    lbf sc = lb_clampf(s, -200.0f, 200.0f);
    lbi k = lb_round_int(sc);
    lbf v = lb_exp_scaled((sc - lb_to_float(k)) + lb_clampf(tlo, -1.0f, 1.0f), LB_LN2_HI, LB_LN2_LO, k);

    /* Whether y is an odd integer (every float from 2^24 up is even), for the sign of a negative
     * base's power. */
    lbf yb = lb_clampf(y, -16777216.0f, 16777216.0f);
    lbi yi = lb_to_int(yb);
    lbi isInt = lb_to_float(yi) == yb;
    lbi odd = isInt & ((yi & 1) != 0);
    v = ax == 0.0f ? (y < 0.0f ? inf : 0.0f) : v;
    v = ax == inf ? (y < 0.0f ? 0.0f : inf) : v;
    /* A negative base: the sign of an odd power; no real power of a finite base below 0 for any
     * other exponent, while -0 and -inf take +0 or +inf. */
    lbf negative = odd ? -v : (isInt | (ax == 0.0f) | (ax == inf) ? v : nan);
    v = (x < 0.0f) | (lb_as_int(x) == (int)0x80000000) ? negative : v;
    lbf yInf = ax == 1.0f ? 1.0f : ((ax < 1.0f) != (y > 0.0f) ? inf : 0.0f);
    v = lb_as_float(lb_as_int(y) & 0x7fffffff) == inf ? yInf : v;
    v = (x != x) | (y != y) ? x + y : v;
    return (y == 0.0f) | (x == 1.0f) ? 1.0f : v;
}

#endif
