/* Film-stock negative: curves, stock LUT and development detail. Portable kernel dialect (see compat.h).
 *
 * Back in the LogC3 working encoding, the scene goes through a measured pre curve, the stock 3D LUT
 * (sampled by the caller: the CPU through the LUT library, a GPU kernel through its own sampler), a
 * measured post curve and a clamp; then an MTF softening blur and an unsharp mask for the
 * development edge effect. The curves are cubic Hermite splines of 33 knots with tabulated
 * tangents, so they are exactly the measured interpolants, not re-fitted ones.
 */
#ifndef LUMBRA_KERNEL_FILM_STOCK_H
#define LUMBRA_KERNEL_FILM_STOCK_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/frame_scale.h"

#define LB_STOCK_CURVE_KNOTS 33

/* Pre curve ("High Curve"): within 0.001 of the identity up to 0.84375, then a highlight shoulder
 * that brings 1.0 down to 0.94809. */
LB_CONSTANT float kStockPreX[LB_STOCK_CURVE_KNOTS] = {
    0.00000f, 0.03125f, 0.06250f, 0.09375f, 0.12500f, 0.15625f, 0.18750f, 0.21875f, 0.25000f, 0.28125f, 0.31250f,
    0.34375f, 0.37500f, 0.40625f, 0.43750f, 0.46875f, 0.50000f, 0.53125f, 0.56250f, 0.59375f, 0.62500f, 0.65625f,
    0.68750f, 0.71875f, 0.75000f, 0.78125f, 0.81250f, 0.84375f, 0.87500f, 0.90625f, 0.93750f, 0.96875f, 1.00000f};
LB_CONSTANT float kStockPreY[LB_STOCK_CURVE_KNOTS] = {
    0.00000f, 0.03042f, 0.06174f, 0.09296f, 0.12443f, 0.15580f, 0.18710f, 0.21836f, 0.24964f, 0.28091f, 0.31219f,
    0.34347f, 0.37498f, 0.40628f, 0.43757f, 0.46886f, 0.50018f, 0.53146f, 0.56274f, 0.59403f, 0.62553f, 0.65679f,
    0.68800f, 0.71931f, 0.75049f, 0.78176f, 0.81267f, 0.84278f, 0.87125f, 0.89670f, 0.91869f, 0.93586f, 0.94809f};
LB_CONSTANT float kStockPreM[LB_STOCK_CURVE_KNOTS] = {
    0.97342f, 0.98768f, 1.00069f, 1.00292f, 1.00538f, 1.00281f, 1.00105f, 1.00058f, 1.00075f, 1.00078f, 1.00098f,
    1.00466f, 1.00484f, 1.00150f, 1.00141f, 1.00177f, 1.00153f, 1.00086f, 1.00116f, 1.00471f, 1.00410f, 0.99953f,
    1.00027f, 0.99985f, 0.99921f, 0.99475f, 0.97614f, 0.93651f, 0.86004f, 0.75504f, 0.61711f, 0.45720f, 0.39145f};

/* Post curve ("Film Curve"): density and roll-off, flat at 0.76148 from 0.9375 up. */
LB_CONSTANT float kStockPostX[LB_STOCK_CURVE_KNOTS] = {
    0.00000f, 0.03125f, 0.06250f, 0.09375f, 0.12500f, 0.15625f, 0.18750f, 0.21875f, 0.25000f, 0.28125f, 0.31250f,
    0.34375f, 0.37500f, 0.40625f, 0.43750f, 0.46875f, 0.50000f, 0.53125f, 0.56250f, 0.59375f, 0.62500f, 0.65625f,
    0.68750f, 0.71875f, 0.75000f, 0.78125f, 0.81250f, 0.84375f, 0.87500f, 0.90625f, 0.93750f, 0.96875f, 1.00000f};
LB_CONSTANT float kStockPostY[LB_STOCK_CURVE_KNOTS] = {
    -0.00005f, 0.03473f, 0.06701f, 0.09438f, 0.11963f, 0.14410f, 0.16967f, 0.19773f, 0.22878f, 0.26281f, 0.29914f,
    0.33629f,  0.37292f, 0.40735f, 0.44009f, 0.47191f, 0.50267f, 0.53217f, 0.56045f, 0.58743f, 0.61282f, 0.63673f,
    0.65903f,  0.67952f, 0.69823f, 0.71492f, 0.72943f, 0.74168f, 0.75133f, 0.75810f, 0.76148f, 0.76148f, 0.76148f};
LB_CONSTANT float kStockPostM[LB_STOCK_CURVE_KNOTS] = {
    1.11300f, 1.07135f, 0.94788f, 0.84054f, 0.79541f, 0.80039f, 0.85613f, 0.94323f, 1.03909f, 1.12453f, 1.17553f,
    1.18056f, 1.13591f, 1.07390f, 1.03279f, 1.00105f, 0.96373f, 0.92406f, 0.88373f, 0.83721f, 0.78806f, 0.73842f,
    0.68334f, 0.62598f, 0.56456f, 0.49665f, 0.42509f, 0.34545f, 0.25470f, 0.14419f, 0.00000f, 0.00000f, 0.00000f};

/* Development detail: the MTF softening sigma and the sharpening radius at 1920 pixels wide, and the
 * sharpening gain at stockSharpen 1. */
LB_CONSTANT float kMtfSigma = 0.675f;
LB_CONSTANT float kSharpSigma = 0.625f;
LB_CONSTANT float kSharpAmt = 1.344f;

/* Bounds the work per pixel; detail is a few pixels wide at any resolution a host renders. */
#define LB_DETAIL_MAX_HALF_WINDOW 64

/* The stock image is kept within this range after every step that can overshoot. */
#define LB_STOCK_MAX 1.5f

/* The Hermite segment, the two stock curves and the stock steps around the LUT, which the vector
 * rows also run per lane. */
#include "pipeline/kernel/film_stock_lanes.h"

/* Segment i of a knot table as the stock curves read it: y_i, y_i+1, m_i, m_i+1 side by side, for
 * i = 0 .. LB_STOCK_CURVE_KNOTS - 2, so that a pixel or a lane takes its segment in one read. The
 * prepared frame holds both curves' tables, and the GPU reads them there rather than from constant
 * memory, where an index that differs between neighbouring pixels is read one index at a time. */
LB_DEVICE void stock_curve_segments(LB_CONSTANT_ARG float* ys, LB_CONSTANT_ARG float* ms, LB_PRIVATE float* seg)
{
    for (int i = 0; i + 1 < LB_STOCK_CURVE_KNOTS; ++i) {
        seg[4 * i] = ys[i];
        seg[4 * i + 1] = ys[i + 1];
        seg[4 * i + 2] = ms[i];
        seg[4 * i + 3] = ms[i + 1];
    }
}

/* Cubic Hermite interpolant of a knot table (knots strictly increasing) with tabulated tangents,
 * flat outside the table. A value on a knot takes the segment to its left, which gives the same
 * value from either side. */
LB_DEVICE float eval_pchip_const(float x, LB_CONSTANT_ARG float* xs, LB_CONSTANT_ARG float* ys,
                                 LB_CONSTANT_ARG float* ms, int n)
{
    if (x <= xs[0])
        return ys[0];
    if (x >= xs[n - 1])
        return ys[n - 1];
    /* The segment i with xs[i] < x <= xs[i + 1], by bisection: the first segment that holds x, as a
     * scan from the left would find it, in a handful of steps that compile without branches. A NaN
     * ends in segment 0 and stays NaN. */
    int i = 0;
    int hi = n - 1;
    while (hi - i > 1) {
        int mid = (i + hi) / 2;
        int below = xs[mid] < x;
        i = below ? mid : i;
        hi = below ? hi : mid;
    }
    return pchip_segment(x, xs[i], lb_fmaxf(xs[i + 1] - xs[i], 1e-6f), ys[i], ys[i + 1], ms[i], ms[i + 1]);
}

/* One of the stock curves on each channel, blended over its input by strength. */
LB_DEVICE float3 apply_stock_curve(float3 c, float strength, LB_CONSTANT_ARG float* xs, LB_CONSTANT_ARG float* ys,
                                   LB_CONSTANT_ARG float* ms)
{
    if (!(strength > 0.0f))
        return c;
    float r = eval_pchip_const(c.x, xs, ys, ms, LB_STOCK_CURVE_KNOTS);
    float g = eval_pchip_const(c.y, xs, ys, ms, LB_STOCK_CURVE_KNOTS);
    float b = eval_pchip_const(c.z, xs, ys, ms, LB_STOCK_CURVE_KNOTS);
    return make_float3(c.x + (r - c.x) * strength, c.y + (g - c.y) * strength, c.z + (b - c.z) * strength);
}

/* Development detail belongs to the stock stage: switching the stage off removes it too. Amounts
 * this small would not move a pixel by a code value, so the two blur passes are not worth running. */
LB_DEVICE bool stock_detail_active(LB_PARAMS_ARG LumbraParams* p)
{
    return p->enableFilmStock != 0 && (p->stockSharpen > 0.001f || p->stockMtf > 0.001f);
}

/* (MTF sigma s1, sharpening radius ss, wide sigma s2) in pixels along an axis, for `res` pixels of
 * that axis per pixel of a 1920-wide full render. s2^2 = s1^2 + ss^2 makes the wide blur the narrow
 * one blurred once more by ss: an unsharp mask of radius ss on the softened image. */
LB_DEVICE float3 stock_detail_sigmas_at(LB_PARAMS_ARG LumbraParams* p, float res)
{
    float s1 = lb_clampf(p->stockMtf, 0.0f, 2.0f) * kMtfSigma * res;
    float ss = kSharpSigma * res;
    return make_float3(s1, ss, sqrtf(s1 * s1 + ss * ss));
}

/* The sizes scale with the full-resolution width from 1920, floored at a quarter so small frames keep
 * some of the effect, and then with the render scale. */
LB_DEVICE float stock_detail_resolution(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return frame_full_resolution_scale(p, width, 0.25f) * frame_render_scale(p);
}

/* Sigmas of the vertical blurs. */
LB_DEVICE float3 stock_detail_sigmas(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return stock_detail_sigmas_at(p, stock_detail_resolution(p, width));
}

/* Sigmas of the horizontal blurs: over the pixel aspect, so the detail is the same in both
 * directions of the picture. */
LB_DEVICE float3 stock_detail_sigmas_h(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return stock_detail_sigmas_at(p, stock_detail_resolution(p, width) / frame_pixel_aspect(p));
}

LB_DEVICE float stock_detail_amount(LB_PARAMS_ARG LumbraParams* p)
{
    return lb_clampf(p->stockSharpen, 0.0f, 2.0f) * kSharpAmt;
}

/* 0 for a sigma too small to blur: that blur is then the pixel itself. */
LB_DEVICE int detail_half_window(float sigma)
{
    if (sigma < 0.05f)
        return 0;
    return (int)lb_clampf(ceilf(3.0f * sigma), 1.0f, (float)LB_DETAIL_MAX_HALF_WINDOW);
}

/* Weight of the tap at offset d of a detail blur; a window of 0 is the single tap at d = 0. */
LB_DEVICE float detail_tap_weight(int d, float sigma, int halfWindow)
{
    if (halfWindow == 0)
        return 1.0f;
    return expf(-(float)(d * d) / (2.0f * sigma * sigma));
}

/* The softened image plus the sharpening difference, kept in the stock range where it overshoots. */
LB_DEVICE float3 stock_detail_combine(float3 narrow, float3 wide, float amount)
{
    return stock_clamp(narrow * (1.0f + amount) - wide * amount);
}

/* One of the two detail blurs at (x, y) along one axis (dx, dy = 1, 0 or 0, 1), RGB only, with the
 * frame's taps k of that blur: taps clamp to the frame and keep their weight, sums in tap order,
 * divided by the weight sum. */
LB_DEVICE float3 detail_blur_pixel(LB_GLOBAL const float* img, int x, int y, int width, int height, int dx, int dy,
                                   LB_GLOBAL const float* taps, LBBlurTaps k)
{
    float3 sum = make_float3(0.0f, 0.0f, 0.0f);
    LB_GLOBAL const float* weights = taps + k.first;
    for (int d = -k.halfWindow; d <= k.halfWindow; ++d) {
        int xx = x + d * dx;
        int yy = y + d * dy;
        xx = xx < 0 ? 0 : (xx > width - 1 ? width - 1 : xx);
        yy = yy < 0 ? 0 : (yy > height - 1 ? height - 1 : yy);
        float4 px = lb_load4(img, (size_t)yy * (size_t)width + (size_t)xx);
        sum += make_float3(px.x, px.y, px.z) * weights[4 * (d + k.halfWindow)];
    }
    return sum / k.sum[0];
}

#endif
