/* How the pixels of the processed frame relate to the picture. Portable kernel dialect (see compat.h).
 *
 * Every spatial size of the pipeline (halation radius, stock detail sigmas, grain cells and PSF) is
 * meant in square pixels of the full-resolution frame. Two facts of the render turn it into pixels
 * of the frame at hand:
 *   - the pixel aspect (width of a pixel over its height): a horizontal size in pixels is the square
 *     size divided by it, a vertical one is the square size itself;
 *   - the render scale (1 for a full render, 0.5 or 0.25 for proxies): sizes that follow the
 *     resolution are derived from the full-resolution width and then scaled by it, so a proxy is
 *     the full render scaled down.
 * Anything other than a positive finite value, as a record filled by an older caller (0) holds,
 * counts as 1. With both at 1 every size is bit for bit the one of a square-pixel full render.
 * The sizes that follow the resolution follow the project's format (formatWidth), not the frame's
 * own width: a frame with overscan or a crop is the same picture and gets the same sizes. Without
 * a format (0, or anything not positive and finite) the frame's width stands in for it.
 */
#ifndef LUMBRA_KERNEL_FRAME_SCALE_H
#define LUMBRA_KERNEL_FRAME_SCALE_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

LB_DEVICE float frame_positive_or_one(float v) { return (v > 0.0f && lb_isfinite(v)) ? v : 1.0f; }

LB_DEVICE float frame_pixel_aspect(LB_PARAMS_ARG LumbraParams* p) { return frame_positive_or_one(p->pixelAspect); }

LB_DEVICE float frame_render_scale(LB_PARAMS_ARG LumbraParams* p) { return frame_positive_or_one(p->renderScale); }

LB_DEVICE bool frame_has_format(LB_PARAMS_ARG LumbraParams* p)
{
    return p->formatWidth > 0.0f && lb_isfinite(p->formatWidth);
}

/* The width of the picture at render scale 1. */
LB_DEVICE float frame_full_width(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return frame_has_format(p) ? p->formatWidth : (float)width / frame_render_scale(p);
}

/* The width of the picture in pixels of the frame at hand. */
LB_DEVICE float frame_scaled_width(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return frame_has_format(p) ? p->formatWidth * frame_render_scale(p) : (float)width;
}

/* Pixels of a full render of this frame per pixel of a 1920-wide frame, floored at `minimum`. The
 * floors keep small frames from losing the effect; they apply at full resolution, because a proxy
 * of a large frame is not a small frame. Sizes derived from it are scaled by the render scale last,
 * after their own floors. */
LB_DEVICE float frame_full_resolution_scale(LB_PARAMS_ARG LumbraParams* p, int width, float minimum)
{
    return lb_fmaxf(frame_full_width(p, width) / 1920.0f, minimum);
}

#endif
