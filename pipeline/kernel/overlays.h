/* Diagnostic overlays drawn into the final picture: the skin-tone indicator and the box with the
 * contrast curve and the before/after luma traces. Portable kernel dialect (see compat.h).
 */
#ifndef LUMBRA_KERNEL_OVERLAYS_H
#define LUMBRA_KERNEL_OVERLAYS_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/contrast_print.h"

/* The skin indicator belongs to the colour stage and shows only while that stage is on. */
LB_DEVICE int skin_indicator_active(LB_PARAMS_ARG LumbraParams* p)
{
    return p->enableColors != 0 && p->showSkinIndicator != 0;
}

/* The curve and waveform describe the contrast stage and show only while it is on. */
LB_DEVICE int contrast_overlays_active(LB_PARAMS_ARG LumbraParams* p)
{
    return p->enableContrast != 0 && (p->showContrastCurve != 0 || p->showWaveform != 0);
}

/* ---- Skin-tone indicator ----------------------------------------------------------------------- */

/* Rec.709 luma and the two colour differences, scaled to +-0.5. */
LB_DEVICE float3 rgb_to_ycbcr709(float3 rgb)
{
    float y = 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z;
    return make_float3(y, 0.5f * (rgb.z - y) / (1.0f - 0.0722f), 0.5f * (rgb.x - y) / (1.0f - 0.2126f));
}

/* Vectorscope skin-line check: moderately saturated mid-tones turn green on the skin line and red
 * as their hue leaves it (fully red at twice the tolerance). Greys, strong colours, deep shadows and
 * bright highlights are never marked. */
LB_DEVICE float3 apply_skin_indicator(float3 rgb, float tolDeg, float opacity)
{
    float3 ycc = rgb_to_ycbcr709(rgb);
    float chroma = sqrtf(ycc.y * ycc.y + ycc.z * ycc.z);
    float pl = smoothstep_lb(0.010f, 0.035f, chroma) * (1.0f - smoothstep_lb(0.16f, 0.28f, chroma)) *
               smoothstep_lb(0.06f, 0.12f, ycc.x) * (1.0f - smoothstep_lb(0.90f, 0.97f, ycc.x));
    if (pl <= 0.0005f)
        return rgb;
    /* The skin line is the hue of a reference skin colour, about 126.75 degrees. */
    float3 ref = rgb_to_ycbcr709(make_float3(0.75f, 0.57f, 0.47f));
    float toDeg = 180.0f / LB_PI;
    float rAng = atan2f(ref.z, ref.y) * toDeg;
    float pAng = atan2f(ycc.z, ycc.y) * toDeg;
    float diff = fabsf(mod_pos(pAng - rAng + 180.0f, 360.0f) - 180.0f);
    float err = smoothstep_lb(tolDeg * 0.3f, tolDeg * 2.0f, diff);
    float3 onLine = make_float3(0.0f, 1.0f, 0.0f);
    float3 overlay = onLine + (make_float3(1.0f, 0.1f, 0.1f) - onLine) * err;
    return rgb + (overlay - rgb) * (opacity * pl);
}

/* ---- Curve and waveform box -------------------------------------------------------------------- */

/* The box in pixels: columns sx .. sx + dw - 1, rows sy .. sy + dh - 1 (row 0 is the bottom of the
 * frame). drawn is 0 when the box is too small to show anything. */
typedef struct LBOverlayBox {
    int sx;
    int sy;
    int dw;
    int dh;
    int drawn;
} LBOverlayBox;

/* Pixel count of a fraction of a frame side, truncated towards zero. The product is bounded first
 * so that an out-of-range or NaN fraction cannot make the conversion to int undefined. */
LB_DEVICE int overlay_pixels(int side, float fraction)
{
    return (int)lb_clampf((float)side * fraction, -536870912.0f, 536870912.0f);
}

LB_DEVICE LBOverlayBox overlay_box(int width, int height, float posX, float posY, float size)
{
    LBOverlayBox b;
    b.dw = overlay_pixels(width, size);
    b.dh = overlay_pixels(height, size);
    b.sx = overlay_pixels(width, posX);
    b.sy = overlay_pixels(height, posY);
    b.drawn = b.dw > 4 && b.dh > 4;
    return b;
}

LB_DEVICE int overlay_box_contains(LBOverlayBox b, int px, int py)
{
    return b.drawn && px >= b.sx && px < b.sx + b.dw && py >= b.sy && py < b.sy + b.dh;
}

/* Drawing colour at (ox, oy) in [0, 1)^2 of the box, oy pointing up. The left half plots the contrast
 * curve with the identity diagonal, the 18% guides and the pivot; the right half compares the
 * pixel's luma before contrast (ol, green) and after it (pl, white) with its height in the box. A
 * later rule draws over an earlier one. */
LB_DEVICE float3 overlay_draw_color(float ox, float oy, int showCurve, int showWave, float contrast, float pivot,
                                    float toe, float shoulder, int type, float ol, float pl)
{
    float3 grey = make_float3(0.4f, 0.4f, 0.4f);
    float3 magenta = make_float3(1.0f, 0.0f, 1.0f);
    float3 yellow = make_float3(1.0f, 1.0f, 0.0f);
    float3 white = make_float3(1.0f, 1.0f, 1.0f);
    float3 dc = make_float3(0.1f, 0.1f, 0.1f);
    if (showCurve && showWave && fabsf(ox - 0.5f) < 0.002f)
        dc = grey;
    if (showCurve && ox < 0.5f) {
        float cx = 2.0f * ox;
        float cv = apply_contrast_ch(cx, contrast, pivot, toe, shoulder, type);
        if (fabsf(oy - cx) < 0.003f)
            dc = grey;
        if (fabsf(oy - 0.18f) < 0.003f || fabsf(cx - 0.18f) < 0.003f)
            dc = magenta;
        if (fabsf(oy - cv) < 0.008f)
            dc = white;
        if (fabsf(cx - pivot) < 0.015f && fabsf(oy - pivot) < 0.015f)
            dc = yellow;
    }
    if (showWave && ox >= 0.5f) {
        if (fabsf(oy - 0.18f) < 0.003f)
            dc = magenta;
        if (fabsf(oy - pivot) < 0.003f)
            dc = yellow;
        if (fabsf(oy - ol) < 0.008f)
            dc = make_float3(0.0f, 1.0f, 0.0f);
        if (fabsf(oy - pl) < 0.008f)
            dc = white;
    }
    return dc;
}

/* One pixel inside the box (overlay_box_contains): the drawing colour laid over the picture at 80%,
 * so the image still shows through. ol is the luma of the same pixel before contrast; the luma
 * after is that of c, the picture as it reached the box (after final grain and skin indicator). */
LB_DEVICE float3 apply_overlay_box(float3 c, LBOverlayBox b, int px, int py, int showCurve, int showWave,
                                   float contrast, float pivot, float toe, float shoulder, int type, float ol)
{
    float ox = (float)(px - b.sx) / (float)b.dw;
    float oy = (float)(py - b.sy) / (float)b.dh;
    float3 dc =
        overlay_draw_color(ox, oy, showCurve, showWave, contrast, pivot, toe, shoulder, type, ol, get_lum709(c));
    return c + (dc - c) * 0.8f;
}

#endif
