/* Highlight halation: light scattered back from the film base glows around bright highlights.
 * Portable kernel dialect (see compat.h).
 *
 * Three steps in three places of the pipeline: the highlight mask of each working-linear pixel
 * (end of PreHalation), a separable blur of that mask (HalationBlurH/V), and the glow added back to
 * the working-linear pixel (start of FilmStock). Two styles share the blur:
 *   node style (halationStyle 0): a soft highlight key, of which only the glow spreading beyond the
 *     key is added, tinted by fitted per-channel gains;
 *   physical style (any other value): the red channel above the threshold is scattered into red,
 *     green and blue through per-layer losses, optionally corrected so that areas without
 *     highlights keep their colour.
 * Per-frame values (radius, sigmas, window, tap weights, glow gains) come from these helpers once per
 * frame, into the prepared frame (pipeline/PreparedFrame.h) that the CPU passes and the GPU kernels
 * read.
 */
#ifndef LUMBRA_KERNEL_HALATION_H
#define LUMBRA_KERNEL_HALATION_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/frame_scale.h"
#include "pipeline/kernel/lbmath.h"

/* Node style: the key rises from 0.80 L to 1.25 L of the knee level L, and above the knee the mask
 * keeps growing as (y / L)^0.38 up to 64 L, so stronger highlights glow more without blowing up. */
LB_CONSTANT float kNodeHalLo = 0.80f;
LB_CONSTANT float kNodeHalHi = 1.25f;
LB_CONSTANT float kNodeHalGamma = 0.38f;
LB_CONSTANT float kNodeHalGain = 4.259f;
LB_CONSTANT float kNodeHalKneeScale = 8.721f;
LB_CONSTANT float kNodeHalCeiling = 64.0f;
LB_CONSTANT float kNodeHalGreenTint = 0.4375f;
LB_CONSTANT float kNodeHalBlueTint = 0.5496f;
LB_CONSTANT float kNodeHalRadiusScale = 0.836f;

/* Four normalised Gaussians (sigmas in units of r0) whose weighted sum fits the radial exponential
 * e^(-r / r0) within 2 % from r = 0.5 r0 outward. They run together, one per lane of a pixel, so the
 * exponential kernel costs one blur pass pair like the Gaussian one. */
LB_CONSTANT float kExpSigma[4] = {0.3000f, 0.7324f, 1.4305f, 2.7940f};
LB_CONSTANT float kExpWeight[4] = {0.023982f, 0.169474f, 0.541643f, 0.264900f};

/* Bounds the work per pixel; beyond it a glow is wider than any frame it could be seen on. */
#define LB_HALATION_MAX_HALF_WINDOW 2048

/* With no mix or no radius there is nothing to scatter: the mask stays 0 and the blur passes
 * are skipped, so the frame is exactly the one with halation switched off. */
LB_DEVICE bool halation_active(LB_PARAMS_ARG LumbraParams* p)
{
    return p->enableHalation != 0 && p->halationMix > 0.0f && p->halationBlurAmt > 0.0f;
}

LB_DEVICE bool halation_gaussian(LB_PARAMS_ARG LumbraParams* p) { return p->halationBlurType == 0; }

/* Vertical blur radius in pixels: a fraction of the picture's width, so the glow keeps its size
 * relative to the picture in proxy, HD and UHD, and with overscan. */
LB_DEVICE float halation_radius(LB_PARAMS_ARG LumbraParams* p, int width)
{
    float styleScale = p->halationStyle == 0 ? kNodeHalRadiusScale : 1.0f;
    return (p->halationBlurAmt / 1000.0f) * frame_scaled_width(p, width) * styleScale;
}

/* The sigma of each lane for a blur radius, the widest in the last. Floors keep a tiny radius from
 * dividing by 0. */
LB_DEVICE float4 halation_sigmas_of_radius(LB_PARAMS_ARG LumbraParams* p, float radius)
{
    if (halation_gaussian(p)) {
        float s = lb_fmaxf(0.5f * radius, 0.25f);
        return make_float4(s, s, s, s);
    }
    float r0 = lb_fmaxf(radius / 3.0f, 0.25f);
    return make_float4(lb_fmaxf(kExpSigma[0] * r0, 0.25f), lb_fmaxf(kExpSigma[1] * r0, 0.25f),
                       lb_fmaxf(kExpSigma[2] * r0, 0.25f), lb_fmaxf(kExpSigma[3] * r0, 0.25f));
}

/* Sigmas of the vertical blur. */
LB_DEVICE float4 halation_sigmas(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return halation_sigmas_of_radius(p, halation_radius(p, width));
}

/* Sigmas of the horizontal blur: the same radius over the pixel aspect, so that a round light gets a
 * round glow on wide or narrow pixels. */
LB_DEVICE float4 halation_sigmas_h(LB_PARAMS_ARG LumbraParams* p, int width)
{
    return halation_sigmas_of_radius(p, halation_radius(p, width) / frame_pixel_aspect(p));
}

/* Three sigmas of the widest lane cover every lane. Clamped as a float, so that no size, however
 * absurd, reaches the integer conversion out of range. */
LB_DEVICE int halation_half_window(float widestSigma)
{
    return (int)lb_clampf(ceilf(3.0f * widestSigma), 1.0f, (float)LB_HALATION_MAX_HALF_WINDOW);
}

LB_DEVICE float4 halation_inv_widths(float4 sigmas)
{
    return make_float4(1.0f / (2.0f * sigmas.x * sigmas.x), 1.0f / (2.0f * sigmas.y * sigmas.y),
                       1.0f / (2.0f * sigmas.z * sigmas.z), 1.0f / (2.0f * sigmas.w * sigmas.w));
}

/* Weights of the tap at offset d for the four lanes. */
LB_DEVICE float4 halation_tap_weights(int d, float4 invWidths)
{
    float d2 = (float)(d * d);
    return make_float4(expf(-d2 * invWidths.x), expf(-d2 * invWidths.y), expf(-d2 * invWidths.z),
                       expf(-d2 * invWidths.w));
}

/* The vertically blurred lanes of the exponential kernel, folded into one scatter value. */
LB_DEVICE float halation_exp_combine(float4 g)
{
    return kExpWeight[0] * g.x + kExpWeight[1] * g.y + kExpWeight[2] * g.z + kExpWeight[3] * g.w;
}

/* halation_node_mask and halation_mask, which the vector rows also run per lane. */
#include "pipeline/kernel/halation_lanes.h"

/* Glow constants of a frame, derived from the record alone. */
typedef struct LBHalationGlow {
    int nodeStyle;
    int redShiftMode;
    float mix;
    float threshold;
    float nodeGain;    /* node style: mix x 4.259 x 2^(expLost + 3) */
    float nodeTint[3]; /* node style: per-channel tint of the glow (plain floats: the struct is
                        * uploaded to the GPU, whose float3 is four floats wide) */
    float eLin;        /* physical style: per-layer losses as gains */
    float gLin;
    float bLin;
} LBHalationGlow;

LB_DEVICE LBHalationGlow halation_glow_setup(LB_PARAMS_ARG LumbraParams* p)
{
    LBHalationGlow g;
    g.nodeStyle = p->halationStyle == 0 ? 1 : 0;
    g.redShiftMode = p->halationRedShiftMode;
    g.mix = p->halationMix;
    g.threshold = p->halationThreshold;
    g.nodeGain = p->halationMix * kNodeHalGain * exp2f(p->halationExpLost + 3.0f);
    g.nodeTint[0] = 1.0f;
    g.nodeTint[1] = exp2f(kNodeHalGreenTint * p->halationGreenLost);
    g.nodeTint[2] = exp2f(kNodeHalBlueTint * (p->halationGreenLost + p->halationBlueLost));
    g.eLin = exp2f(p->halationExpLost);
    g.gLin = exp2f(p->halationGreenLost);
    g.bLin = exp2f(p->halationBlueLost);
    return g;
}

/* The glow laid onto the working-linear pixel, which the vector rows also run per lane. */
#include "pipeline/kernel/halation_glow_lanes.h"

/* ---- The blur one pixel at a time, as a GPU work item computes it ---------------------------- */

/* Each lane's sum over its weight sum, floored at 1e-12 as on the CPU. */
LB_DEVICE float4 halation_normalise(float4 sum, float4 weightSum)
{
    return make_float4(sum.x / lb_fmaxf(weightSum.x, 1e-12f), sum.y / lb_fmaxf(weightSum.y, 1e-12f),
                       sum.z / lb_fmaxf(weightSum.z, 1e-12f), sum.w / lb_fmaxf(weightSum.w, 1e-12f));
}

/* Tap d's four lane weights from a frame's tap table. */
LB_DEVICE float4 halation_tap_at(LB_GLOBAL const float* taps, LBBlurTaps k, int d)
{
    LB_GLOBAL const float* w = taps + k.first + 4 * (d + k.halfWindow);
    return make_float4(w[0], w[1], w[2], w[3]);
}

/* HalationBlurH at (x, y): lane R of the mask image blurred along the row with the four lanes'
 * Gaussians (all equal for the Gaussian type), at the horizontal sizes (k). Sums run in tap order.
 * A pixel whose window lies inside the row reads its taps one after the other with no clamping: on
 * a GPU the clamp and the address of each tap cost more than its four products. */
LB_DEVICE float4 halation_blur_h_pixel(LB_GLOBAL const float* mask, int x, int y, int width,
                                       LB_GLOBAL const float* taps, LBBlurTaps k)
{
    LB_GLOBAL const float* row = mask + (size_t)y * (size_t)width * 4u;
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (x - k.halfWindow >= 0 && x + k.halfWindow <= width - 1) {
        LB_GLOBAL const float* at = row + (size_t)(x - k.halfWindow) * 4u;
        LB_GLOBAL const float* w = taps + k.first;
        /* Four taps a trip read at immediate offsets from one address. */
#if defined(LB_OPENCL)
#pragma unroll 4
#endif
        for (int j = 0; j <= 2 * k.halfWindow; ++j)
            sum += make_float4(w[4 * j], w[4 * j + 1], w[4 * j + 2], w[4 * j + 3]) * at[4 * j];
    } else {
        for (int d = -k.halfWindow; d <= k.halfWindow; ++d) {
            int xx = x + d;
            xx = xx > width - 1 ? width - 1 : xx; /* the upper bound first: a min and a max on a GPU */
            xx = xx < 0 ? 0 : xx;
            sum += halation_tap_at(taps, k, d) * row[(size_t)xx * 4u];
        }
    }
    return halation_normalise(sum, make_float4(k.sum[0], k.sum[1], k.sum[2], k.sum[3]));
}

/* A pixel of an image by its byte offset from the image's start. On a GPU the load then takes the
 * image's address as one value for all work items and only the 32-bit offset per item. */
LB_DEVICE float4 halation_pixel_at_byte(LB_GLOBAL const float* image, uint byteOffset)
{
#if defined(LB_OPENCL)
    return *(LB_GLOBAL const float4*)((LB_GLOBAL const char*)image + byteOffset);
#else
    return lb_load4(image, byteOffset / 16u);
#endif
}

/* Frames whose pixels all lie at byte offsets a uint holds: 2^28 pixels of 16 bytes. */
#define LB_BYTE_OFFSET_PIXELS 0x10000000u

/* HalationBlurV at (x, y): the four lanes of the horizontal blur blurred down the column (k), folded
 * into the scatter value (lane R for the Gaussian type, the weighted lanes for the exponential). A
 * pixel whose window lies inside the column steps down it a row at a time, by byte offsets where the
 * frame allows them, as the horizontal blur does along its row. */
LB_DEVICE float halation_blur_v_pixel(LB_GLOBAL const float* blurH, int x, int y, int width, int height,
                                      LB_GLOBAL const float* taps, LBBlurTaps k, int gaussian)
{
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (y - k.halfWindow >= 0 && y + k.halfWindow <= height - 1 &&
        (size_t)width * (size_t)height <= (size_t)LB_BYTE_OFFSET_PIXELS) {
        uint at = ((uint)(y - k.halfWindow) * (uint)width + (uint)x) * 16u;
        uint stride = (uint)width * 16u;
        LB_GLOBAL const float* w = taps + k.first;
        for (int j = 0; j <= 2 * k.halfWindow; ++j) {
            sum += make_float4(w[4 * j], w[4 * j + 1], w[4 * j + 2], w[4 * j + 3]) * halation_pixel_at_byte(blurH, at);
            at += stride;
        }
    } else {
        for (int d = -k.halfWindow; d <= k.halfWindow; ++d) {
            int yy = y + d;
            yy = yy > height - 1 ? height - 1 : yy;
            yy = yy < 0 ? 0 : yy;
            sum += halation_tap_at(taps, k, d) * lb_load4(blurH, (size_t)yy * (size_t)width + (size_t)x);
        }
    }
    float4 g = halation_normalise(sum, make_float4(k.sum[0], k.sum[1], k.sum[2], k.sum[3]));
    return gaussian != 0 ? g.x : halation_exp_combine(g);
}

#endif
