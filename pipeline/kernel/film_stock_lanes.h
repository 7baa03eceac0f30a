/* The stock stage's per-pixel steps, written once over the dialect's value type (see lbmath_lanes.h
 * for the form): per pixel through film_stock.h (the GPU and the CPU's pixel rows), per lane in the
 * vector rows of FilmStock. */
#if !defined(LUMBRA_KERNEL_FILM_STOCK_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_FILM_STOCK_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* The cubic Hermite segment from (x0, y0) with slope m0 to (x0 + h, y1) with slope m1, at x. */
LB_DEVICE lbf pchip_segment(lbf x, lbf x0, float h, lbf y0, lbf y1, lbf m0, lbf m1)
{
    lbf t = (x - x0) / h;
    lbf t2 = t * t;
    lbf t3 = t2 * t;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * y0 + (t3 - 2.0f * t2 + t) * h * m0 + (-2.0f * t3 + 3.0f * t2) * y1 +
           (t3 - t2) * h * m1;
}

/* The segment of a stock curve, whose knots are exactly i / 32, that x falls in: x * 32 is exact, so
 * the segment follows from it directly. A value on a knot takes the segment to its left; values at
 * or beyond the ends are kept inside the table (converted from 0) on the way; a NaN takes segment
 * 0. */
LB_DEVICE lbi stock_curve_segment(lbf x)
{
    lbf s = x * 32.0f;
    lbi i = lb_to_int((s > 0.0f) & (s < 32.0f) ? s : 0.0f);
    i = (i > 0) & (lb_to_float(i) == s) ? i - 1 : i;
    return i < LB_STOCK_CURVE_KNOTS - 2 ? i : LB_STOCK_CURVE_KNOTS - 2;
}

/* The curve at x from its segment i (stock_curve_segment) and that segment's entries of the table;
 * values at or beyond the ends take the end values first and last, a NaN stays NaN. */
LB_DEVICE lbf stock_curve_on_segment(lbf x, lbi i, lbf y0, lbf y1, lbf m0, lbf m1, float first, float last)
{
    lbf inside = pchip_segment(x, lb_to_float(i) * 0.03125f, 0.03125f, y0, y1, m0, m1);
    return x <= 0.0f ? first : (x >= 1.0f ? last : inside);
}

/* A stock curve from its segment table (stock_curve_segments), eval_pchip_const's value to the bit. */
LB_DEVICE lbf eval_stock_curve(lbf x, LB_GLOBAL const float* seg)
{
    lbi i = stock_curve_segment(x);
    lbf v[4];
    lb_gather4(seg, 4 * i, v);
    return stock_curve_on_segment(x, i, v[0], v[1], v[2], v[3], seg[0], seg[4 * (LB_STOCK_CURVE_KNOTS - 2) + 1]);
}

/* The curve's values on each channel, blended over the input by strength. */
LB_DEVICE lbf3 stock_curve_blend(lbf3 c, lbf r, lbf g, lbf b, float strength)
{
    return make_lbf3(c.x + (r - c.x) * strength, c.y + (g - c.y) * strength, c.z + (b - c.z) * strength);
}

/* A stock curve on each channel, blended over its input by strength. */
LB_DEVICE lbf3 apply_stock_curve_uniform(lbf3 c, float strength, LB_GLOBAL const float* seg)
{
    if (!(strength > 0.0f))
        return c;
    lbf r = eval_stock_curve(c.x, seg);
    lbf g = eval_stock_curve(c.y, seg);
    lbf b = eval_stock_curve(c.z, seg);
    return stock_curve_blend(c, r, g, b, strength);
}

/* The stock LUT result blended over its input. */
LB_DEVICE lbf3 stock_lut_blend(lbf3 c, lbf3 lutOut, LB_PARAMS_ARG LumbraParams* p)
{
    return c + (lutOut - c) * p->filmStockStrength;
}

LB_DEVICE lbf3 stock_clamp(lbf3 c)
{
    return make_lbf3(lb_clampf(c.x, 0.0f, LB_STOCK_MAX), lb_clampf(c.y, 0.0f, LB_STOCK_MAX),
                     lb_clampf(c.z, 0.0f, LB_STOCK_MAX));
}

#endif
