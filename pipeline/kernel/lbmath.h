/* Own single-precision log10, 10^x, x^y, sin, cos and atan2 for the per-pixel curves. Portable
 * kernel dialect (see compat.h).
 *
 * The C library's log10f and powf are correctly rounded or nearly so, but they are calls a vector
 * loop cannot make, and the OpenCL built-ins differ from them in the last bits. These are written
 * in plain float arithmetic and integer operations on the bits, without fused multiply-adds (the
 * build uses -ffp-contract=off), so that the scalar kernels, the vector rows of the CPU passes
 * (pipeline/passes/LaneMath.h, the same operations lane by lane) and the GPU compute one
 * definition. Special inputs keep the library's classes: NaN in, NaN out; log10 of 0 is -inf, of
 * a negative number NaN, of +inf +inf; 10^x and x^y overflow to +inf and underflow through the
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
#define LB_INV_LN2_HI 1.4423828125f
#define LB_INV_LN2_LO 3.1222839606925845e-04f
#define LB_LN2_HI 6.93115234375e-01f
#define LB_LN2_LO 3.194618329871446e-05f

/* Minimax coefficients of R(z) in log(1 + f) = f - f^2/2 + s (f^2/2 + R(z)), s = f / (2 + f),
 * z = s^2, over |s| <= 0.1716 (the mantissa reduced to [sqrt(1/2), sqrt(2))). */
#define LB_LOG_C1 6.6666662693e-01f
#define LB_LOG_C2 4.0000972152e-01f
#define LB_LOG_C3 2.8498786688e-01f
#define LB_LOG_C4 2.4279078841e-01f

/* The float with the bits of a masked float: the head of a split. */
LB_DEVICE float lb_head12(float x) { return lb_as_float(lb_as_int(x) & (int)0xfffff000); }

/* x = 2^e m with m in [sqrt(1/2), sqrt(2)), and log(m) = hi + lo with hi of twelve significant bits,
 * for a positive x, subnormals included; the parts of other inputs are of no use. */
typedef struct LBLogParts {
    float e;
    float hi;
    float lo;
} LBLogParts;

LB_DEVICE LBLogParts lb_log_parts(float x)
{
    /* Zero, subnormals and everything negative: subnormals are scaled into the normal range. */
    int small = lb_as_int(x) < 0x00800000;
    float xs = small ? x * 33554432.0f : x;
    uint t = (uint)lb_as_int(xs) + (uint)(0x3f800000 - 0x3f3504f3);
    int e = (int)(t >> 23) - 127 - (small ? 25 : 0);
    float m = lb_as_float((int)((t & 0x007fffffu) + 0x3f3504f3u));
    float f = m - 1.0f;
    float s = f / (2.0f + f);
    float z = s * s;
    float w = z * z;
    float r = z * (LB_LOG_C1 + w * LB_LOG_C3) + w * (LB_LOG_C2 + w * LB_LOG_C4);
    float hfsq = 0.5f * f * f;
    LBLogParts p;
    p.e = (float)e;
    p.hi = lb_head12(f - hfsq);
    p.lo = ((f - p.hi) - hfsq) + s * (hfsq + r);
    return p;
}

/* log10(x). Largest error measured against log10 in double over every 31st positive float and
 * every third float from 0.11 to 64: 0.85 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE float lb_log10f(float x)
{
    int ix = lb_as_int(x);
    LBLogParts p = lb_log_parts(x);
    /* hi / ln(10) by the head of 1/ln(10) keeps its bits; the rest is small. */
    float y = p.e * LB_LOG10_2_LO + (p.lo + p.hi) * LB_INV_LN10_LO + p.lo * LB_INV_LN10_HI + p.hi * LB_INV_LN10_HI +
              p.e * LB_LOG10_2_HI;
    if (ix >= 0x7f800000)
        y = x + x; /* +inf, or a NaN (quieted) */
    else if ((ix & 0x7fffffff) == 0)
        y = lb_as_float((int)0xff800000); /* -inf */
    else if (ix < 0)
        y = lb_as_float(0x7fc00000); /* negative numbers, -inf and negative NaNs */
    return y;
}

/* exp(r c) 2^k, c = cHi + cLo with cHi of twelve significant bits, |r c| <= 0.348, |k| <= 200. */
LB_DEVICE float lb_exp_scaled(float r, float cHi, float cLo, int k)
{
    /* r c = th + tl with th exact. */
    float rh = lb_head12(r);
    float th = rh * cHi;
    float tl = (r - rh) * cHi + r * cLo;
    float t = th + tl;
    /* exp(t) - 1 - t by its Taylor series; the first term left out is below 2^-27. */
    float q = t * t *
              (0.5f + t * (1.6666667163e-01f +
                           t * (4.1666667908e-02f +
                                t * (8.3333337680e-03f +
                                     t * (1.3888889225e-03f + t * (1.9841270114e-04f + t * 2.4801587642e-05f))))));
    float v = 1.0f + (th + (tl + q));
    /* 2^k in two factors, each a normal float, so only the last product rounds. */
    int k1 = k / 2;
    int k2 = k - k1;
    return v * lb_as_float((k1 + 127) << 23) * lb_as_float((k2 + 127) << 23);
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
    /* y = k log10(2) + r, |r| <= 0.151. */
    float r = (yc - fk * LB_LOG10_2_HI) - fk * LB_LOG10_2_LO;
    float v = lb_exp_scaled(r, LB_LN10_HI, LB_LN10_LO, k);
    return y != y ? y + y : v;
}

/* x^y with the C library's results for zeros, infinities, NaNs and negative bases. y log2|x| is
 * carried in two floats, so the error grows only slowly with |y|. Largest error measured against
 * pow in double for x from the smallest subnormal to 64 and y in [-8, 8] (the callers' exponents
 * lie in [0.01, 6]): 1.17 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE float lb_powf(float x, float y)
{
    float ax = lb_as_float(lb_as_int(x) & 0x7fffffff);
    LBLogParts p = lb_log_parts(ax);
    /* log2(m) = lmh + lml, lmh of twelve significant bits. */
    float p1 = p.hi * LB_INV_LN2_HI;
    float p2 = p.lo * LB_INV_LN2_HI + (p.lo + p.hi) * LB_INV_LN2_LO;
    float lmh = lb_head12(p1 + p2);
    float lml = (p1 - lmh) + p2;
    /* y (e + lmh) = a + b exactly with y's head, summed without loss into s + err. */
    float yh = lb_head12(y);
    float yl = y - yh;
    float a = yh * p.e;
    float b = yh * lmh;
    float s = a + b;
    float bb = s - a;
    float err = (a - (s - bb)) + (b - bb);
    float tlo = err + (yl * p.e + (yh * lml + yl * (lmh + lml)));
    /* Beyond +-200 the result has overflowed or underflowed already; the low part, a few ulp of s
     * where s is in range, is bounded for exponents so large that their own low part is not. */
    float sc = lb_clampf(s, -200.0f, 200.0f);
    int k = (int)(sc + (sc < 0.0f ? -0.5f : 0.5f));
    float v = lb_exp_scaled((sc - (float)k) + lb_clampf(tlo, -1.0f, 1.0f), LB_LN2_HI, LB_LN2_LO, k);

    /* Whether y is an odd integer (every float from 2^24 up is even), for the sign of a negative
     * base's power. */
    float yb = lb_clampf(y, -16777216.0f, 16777216.0f);
    int yi = (int)yb;
    int isInt = (float)yi == yb;
    int odd = isInt && (yi & 1) != 0;
    if (ax == 0.0f)
        v = y < 0.0f ? lb_as_float(0x7f800000) : 0.0f;
    if (ax == lb_as_float(0x7f800000))
        v = y < 0.0f ? 0.0f : lb_as_float(0x7f800000);
    /* A negative base: the sign of an odd power; no real power of a finite base below 0 for any
     * other exponent, while -0 and -inf take +0 or +inf. */
    if (x < 0.0f || lb_as_int(x) == (int)0x80000000)
        v = odd ? -v : (isInt || ax == 0.0f || ax == lb_as_float(0x7f800000) ? v : lb_as_float(0x7fc00000));
    if (lb_as_float(lb_as_int(y) & 0x7fffffff) == lb_as_float(0x7f800000))
        v = ax == 1.0f ? 1.0f : ((ax < 1.0f) != (y > 0.0f) ? lb_as_float(0x7f800000) : 0.0f);
    if (x != x || y != y)
        v = x + y;
    if (y == 0.0f || x == 1.0f)
        v = 1.0f;
    return v;
}

/* cos(x) - and sin(x) below - for |x| <= pi/4 by their Taylor series, from x^2. */
LB_DEVICE float lb_cos_poly(float x2)
{
    return 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f +
                                      x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f)))));
}

LB_DEVICE float lb_sin_poly(float x, float x2)
{
    return x + x * x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f))));
}

/* pi/2 in three parts, the first two of twelve significant bits, so k times them is exact for
 * |k| < 2^12. */
#define LB_PIO2_1 1.5703125f
#define LB_PIO2_2 4.837512969970703e-04f
#define LB_PIO2_3 7.549790126404332e-08f

typedef struct LBSinCos {
    float s;
    float c;
} LBSinCos;

/* sin(x) and cos(x) of an angle |x| <= 6000 (the callers' hue and saturation angles lie within
 * +-10; beyond 6000 the angle is taken as +-6000); NaN for NaN and infinities. Largest error
 * measured against sin and cos in double over every 97th float of [-10, 10]: 1.43 ulp (sin) and
 * 1.41 ulp (cos) (tests/kernel/lbmath_test.cpp). */
LB_DEVICE LBSinCos lb_sincosf(float x)
{
    float xc = lb_clampf(x, -6000.0f, 6000.0f);
    float kf = xc * 6.3661977236758134e-01f;
    int k = (int)(kf + (kf < 0.0f ? -0.5f : 0.5f));
    float fk = (float)k;
    /* x = k pi/2 + r, |r| <= pi/4 */
    float r = ((xc - fk * LB_PIO2_1) - fk * LB_PIO2_2) - fk * LB_PIO2_3;
    float r2 = r * r;
    float s = r == 0.0f ? r : lb_sin_poly(r, r2); /* sin(-0) is -0 */
    float c = lb_cos_poly(r2);
    int q = k & 3;
    LBSinCos o;
    o.s = q == 0 ? s : (q == 1 ? c : (q == 2 ? -s : -c));
    o.c = q == 0 ? c : (q == 1 ? -s : (q == 2 ? -c : s));
    if (x - x != 0.0f) {
        o.s = x - x;
        o.c = x - x;
    }
    return o;
}

/* atan2 reduced to atan(u), |u| <= 7/16, plus one of these angles (hi + lo): atan(0), atan(1/2) or
 * atan(1), turned by pi/2 - a where |y| > |x| and by pi - a where x < 0. */
LB_CONSTANT float kLbAtanHi[12] = {0.0f,
                                   3.141592741e+00f,
                                   1.570796371e+00f,
                                   1.570796371e+00f,
                                   4.636476040e-01f,
                                   2.677945137e+00f,
                                   1.107148767e+00f,
                                   2.034443855e+00f,
                                   7.853981853e-01f,
                                   2.356194496e+00f,
                                   7.853981853e-01f,
                                   2.356194496e+00f};
LB_CONSTANT float kLbAtanLo[12] = {0.0f,
                                   -8.742277657e-08f,
                                   -4.371138829e-08f,
                                   -4.371138829e-08f,
                                   5.012158688e-09f,
                                   -9.243493793e-08f,
                                   -4.872354964e-08f,
                                   8.051005551e-08f,
                                   -2.185569414e-08f,
                                   -5.962440319e-09f,
                                   -2.185569414e-08f,
                                   -5.962440319e-09f};

/* atan2(y, x) with the C library's results for zeros, infinities and NaNs. Largest error measured
 * against atan2 in double over 4 million pairs of ratios from 2^-60 to 2^60, every sign, and around
 * the reduction's breaks: 1.43 ulp (tests/kernel/lbmath_test.cpp). */
LB_DEVICE float lb_atan2f(float y, float x)
{
    float ax = lb_as_float(lb_as_int(x) & 0x7fffffff);
    float ay = lb_as_float(lb_as_int(y) & 0x7fffffff);
    int neg = lb_as_int(x) < 0;
    int swap = ay > ax;
    float t = swap ? ax / ay : ay / ax;
    int b = t <= 0.4375f ? 0 : (t <= 0.6875f ? 1 : 2);
    float u = b == 0 ? t : (b == 1 ? (2.0f * t - 1.0f) / (2.0f + t) : (t - 1.0f) / (t + 1.0f));
    float z = u * u;
    float p =
        u + u * z *
                (-1.0f / 3.0f +
                 z * (1.0f / 5.0f +
                      z * (-1.0f / 7.0f +
                           z * (1.0f / 9.0f +
                                z * (-1.0f / 11.0f +
                                     z * (1.0f / 13.0f +
                                          z * (-1.0f / 15.0f +
                                               z * (1.0f / 17.0f + z * (-1.0f / 19.0f + z * (1.0f / 21.0f))))))))));
    int i = b * 4 + swap * 2 + neg;
    float r = kLbAtanHi[i] + (kLbAtanLo[i] + (swap != neg ? -p : p));
    float pi = 3.141592741e+00f;
    if (ay == 0.0f)
        r = neg ? pi : 0.0f;
    if (ax == lb_as_float(0x7f800000))
        r = ay == lb_as_float(0x7f800000) ? (neg ? 2.356194496e+00f : 7.853981853e-01f) : (neg ? pi : 0.0f);
    else if (ay == lb_as_float(0x7f800000))
        r = 1.570796371e+00f;
    r = lb_as_int(y) < 0 ? -r : r;
    return x != x || y != y ? x + y : r;
}

#endif
