/* The linear-light stages at the head of the pipeline: film cross-talk matrix, exposure, Kelvin
 * white balance with tint, and the white-balance indicator. Portable kernel dialect (see compat.h).
 *
 * They act on working-linear values and clamp nothing: negative and out-of-gamut values are carried
 * through to the stock stage.
 */
#ifndef LUMBRA_KERNEL_EXPOSURE_WB_H
#define LUMBRA_KERNEL_EXPOSURE_WB_H

#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"

/* Film cross-talk. Its rows sum to 0.98, 0.99 and 1.00: the dye layers' cross-talk darkens a
 * neutral slightly in red and green, as the film does. */
/* apply_film_matrix and apply_exposure_wb, which the vector rows also run per lane. */
#include "pipeline/kernel/exposure_wb_lanes.h"

/* Black body of temperature T (kelvin) as Rec.709-primaries linear RGB with Y = 1, through a cubic
 * fit of the Planckian locus in CIE 1931 xy, valid from 1667 K to 25000 K. */
LB_DEVICE float3 kelvin_to_linear_rgb(float T)
{
    T = lb_clampf(T, 1667.0f, 25000.0f);
    float t2 = T * T;
    float t3 = t2 * T;
    float x;
    if (T <= 4000.0f)
        x = -0.2661239e9f / t3 - 0.2343589e6f / t2 + 0.8776956e3f / T + 0.179910f;
    else
        x = -3.0258469e9f / t3 + 2.1070379e6f / t2 + 0.2226347e3f / T + 0.240390f;
    float x2 = x * x;
    float x3 = x2 * x;
    float y;
    if (T <= 2222.0f)
        y = -1.1063814f * x3 - 1.34811020f * x2 + 2.18555832f * x - 0.20219683f;
    else if (T <= 4000.0f)
        y = -0.9549476f * x3 - 1.37418593f * x2 + 2.09137015f * x - 0.16748867f;
    else
        y = 3.0817580f * x3 - 5.87338670f * x2 + 3.75112997f * x - 0.37001483f;
    float X = x / y;
    float Z = (1.0f - x - y) / y;
    float r = 3.2404542f * X - 1.5371385f - 0.4985314f * Z;
    float g = -0.9692660f * X + 1.8760108f + 0.0415560f * Z;
    float b = 0.0556434f * X - 0.2040259f + 1.0572252f * Z;
    return make_float3(lb_fmaxf(r, 1e-6f), lb_fmaxf(g, 1e-6f), lb_fmaxf(b, 1e-6f));
}

/* Gains that take a scene lit at T back to 6500 K, normalised to green, then the green-magenta
 * tint. The reference is computed by the same function, so 6500 K with tint 0 is exactly 1. */
LB_DEVICE float3 compute_wb_gains(float T, float tint)
{
    float3 reference = kelvin_to_linear_rgb(6500.0f);
    float3 illuminant = kelvin_to_linear_rgb(T);
    float3 gain = reference / illuminant;
    gain.x = gain.x / gain.y;
    gain.z = gain.z / gain.y;
    gain.y = 1.0f - 0.5f * tint;
    gain.x = gain.x * (1.0f + 0.25f * tint);
    gain.z = gain.z * (1.0f + 0.25f * tint);
    return gain;
}

/* Exposure in stops as a linear gain. */
LB_DEVICE float exposure_gain(float stops) { return exp2f(stops); }

LB_DEVICE float lab_f(float t)
{
    if (t > 0.00885645207f)
        return cbrtf(t);
    return t / 0.128418565f + 0.137931034f;
}

/* Marks mid-tone near-neutrals: green where they are neutral, their cast colour (with a diagonal
 * zebra once the error passes half the range) where they are not. Dark, very bright and clearly
 * coloured pixels are left alone. x and y are the pixel's column and row in the frame buffer, so the
 * zebra stays put between frames and paths. */
LB_DEVICE float3 apply_wb_indicator(float3 rgb, float tolerance, float neutralGate, int x, int y)
{
    float luma = get_lum709(rgb);
    float bandMask = smoothstep_lb(0.35f, 0.45f, luma) * (1.0f - smoothstep_lb(0.90f, 0.96f, luma));
    if (bandMask <= 0.0005f)
        return rgb;

    float X = 0.4124564f * rgb.x + 0.3575761f * rgb.y + 0.1804375f * rgb.z;
    float Y = 0.2126729f * rgb.x + 0.7151522f * rgb.y + 0.0721750f * rgb.z;
    float Z = 0.0193339f * rgb.x + 0.1191920f * rgb.y + 0.9503041f * rgb.z;
    float fx = lab_f(X / 0.95047f);
    float fy = lab_f(Y);
    float fz = lab_f(Z / 1.08883f);
    float a = 500.0f * (fx - fy);
    float b = 200.0f * (fy - fz);
    float chroma = sqrtf(a * a + b * b);

    float plausibility = 1.0f - smoothstep_lb(0.6f * neutralGate, neutralGate, chroma);
    if (plausibility <= 0.0005f)
        return rgb;

    float errorAmount = smoothstep_lb(0.3f * tolerance, 2.2f * tolerance, chroma);
    float3 norm = rgb / lb_fmaxf(luma, 1e-6f);
    float3 castColor = lb_clamp3(0.5f + (norm - 1.0f) * 4.0f, 0.0f, 1.0f);
    float3 green = make_float3(0.0f, 1.0f, 0.0f);
    float3 overlay = green + (castColor - green) * errorAmount;

    float zebra = lb_clampf((errorAmount - 0.5f) * 2.0f, 0.0f, 1.0f) * 0.45f;
    if (zebra > 0.0f) {
        float stripe = lb_fractf((float)(x + y) / 10.0f) < 0.5f ? 1.0f : 0.0f;
        overlay = overlay + (make_float3(stripe, stripe, stripe) - overlay) * zebra;
    }
    return rgb + (overlay - rgb) * (0.5f * bandMask * plausibility);
}

#endif
