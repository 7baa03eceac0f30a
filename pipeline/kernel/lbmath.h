/* Own single-precision log10, 10^x, x^y, sin, cos and atan2 for the per-pixel curves. Portable
 * kernel dialect (see compat.h).
 *
 * The C library's log10f and powf are correctly rounded or nearly so, but they are calls a vector
 * loop cannot make, and the OpenCL built-ins differ from them in the last bits. These are written
 * in plain float arithmetic and integer operations on the bits, without fused multiply-adds (the
 * build uses -ffp-contract=off), so that the scalar kernels, the vector rows of the CPU passes
 * (which instantiate lbmath_lanes.h over their lane vectors) and the GPU compute one definition. Special inputs keep the library's classes: NaN in, NaN out; log10 of 0 is -inf, of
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

/* log10, 10^x, x^y and the sine and cosine polynomials over the dialect's value type: per pixel here,
 * per lane where the vector rows instantiate them. */
#include "pipeline/kernel/lbmath_lanes.h"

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
