/* The creative colour stage: Technicolor 3-strip, film saturation, CMYG, skin tone, film density and
 * split tone, acting on the developed negative in the log working encoding. Portable kernel dialect
 * (see compat.h).
 *
 * Every step is a pure function of one RGB triple and its controls; alpha never reaches this stage.
 * Steps whose controls are neutral are skipped by the caller's guards, so they cost nothing.
 */
#ifndef LUMBRA_KERNEL_COLOR_H
#define LUMBRA_KERNEL_COLOR_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

#define LB_TWO_PI 6.28318530717958647692f
#define LB_SQRT2 1.41421356237309504880f
#define LB_SQRT3 1.73205080756887729353f
#define LB_SQRT6 2.44948974278317809820f
#define LB_SQRT1_5 1.22474487139158904910f

/* ---- Rotations -------------------------------------------------------------------------------- */

/* Rows of a 3x3 matrix, applied as M * v. */
typedef struct LBMat3 {
    float3 r0;
    float3 r1;
    float3 r2;
} LBMat3;

LB_DEVICE float3 lb_mat3_apply(LBMat3 m, float3 v)
{
    return make_float3(m.r0.x * v.x + m.r0.y * v.y + m.r0.z * v.z, m.r1.x * v.x + m.r1.y * v.y + m.r1.z * v.z,
                       m.r2.x * v.x + m.r2.y * v.y + m.r2.z * v.z);
}

/* Right-handed rotation by angle about the unit axis a (Rodrigues):
 * cos(angle) I + sin(angle) [a]x + (1 - cos(angle)) a a^T. */
LB_DEVICE LBMat3 make_rot_mat(float3 a, float angle)
{
    float c = cosf(angle);
    float s = sinf(angle);
    float t = 1.0f - c;
    LBMat3 m;
    m.r0 = make_float3(c + t * a.x * a.x, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y);
    m.r1 = make_float3(t * a.y * a.x + s * a.z, c + t * a.y * a.y, t * a.y * a.z - s * a.x);
    m.r2 = make_float3(t * a.z * a.x - s * a.y, t * a.z * a.y + s * a.x, c + t * a.z * a.z);
    return m;
}

/* ---- Spherical colour model ------------------------------------------------------------------- */

/* The fixed rotations of the spherical model: r1 carries the achromatic axis onto the red axis, r2
 * turns the hue origin about it. They are the same for every pixel: built once per frame into the
 * prepared frame, as 36 plain floats (the GPU's float3 is four floats wide), and read back per
 * pass with sphere_geom_of. */
typedef struct LBSphereGeom {
    LBMat3 r1;
    LBMat3 r2;
    LBMat3 r1Inv;
    LBMat3 r2Inv;
} LBSphereGeom;

LB_DEVICE LBSphereGeom make_sphere_geom(void)
{
    float inv3 = 1.0f / sqrtf(3.0f);
    float inv2 = 1.0f / sqrtf(2.0f);
    /* normalize(red x achromatic) and the angle between the two axes. */
    float3 rotAxis = make_float3(0.0f, -inv2, inv2);
    float3 redAxis = make_float3(1.0f, 0.0f, 0.0f);
    float angle = acosf(inv3);
    LBSphereGeom g;
    g.r1 = make_rot_mat(rotAxis, -angle);
    g.r2 = make_rot_mat(redAxis, 0.75f * LB_PI);
    g.r1Inv = make_rot_mat(rotAxis, angle);
    g.r2Inv = make_rot_mat(redAxis, -0.75f * LB_PI);
    return g;
}

/* Nine floats, row after row, as a matrix. */
LB_DEVICE LBMat3 lb_mat3_of(LB_GLOBAL const float* m)
{
    LBMat3 r;
    r.r0 = make_float3(m[0], m[1], m[2]);
    r.r1 = make_float3(m[3], m[4], m[5]);
    r.r2 = make_float3(m[6], m[7], m[8]);
    return r;
}

/* The geometry from its 36 floats: r1, r2, r1Inv, r2Inv, each row after row. */
LB_DEVICE LBSphereGeom sphere_geom_of(LB_GLOBAL const float* m)
{
    LBSphereGeom g;
    g.r1 = lb_mat3_of(m);
    g.r2 = lb_mat3_of(m + 9);
    g.r1Inv = lb_mat3_of(m + 18);
    g.r2Inv = lb_mat3_of(m + 27);
    return g;
}

/* (hue in turns, saturation as the angle from the achromatic axis in radians, vector length). */
LB_DEVICE float3 rgb_to_spherical(float3 x, LBSphereGeom g)
{
    float3 rc = lb_mat3_apply(g.r2, lb_mat3_apply(g.r1, x));
    float theta = lb_atan2f(rc.z, rc.y);
    float val = sqrtf(rc.x * rc.x + rc.y * rc.y + rc.z * rc.z);
    float hue = mod_pos(theta, LB_TWO_PI);
    float sat = lb_atan2f(sqrtf(rc.y * rc.y + rc.z * rc.z), rc.x);
    /* Opposite the achromatic axis the hue is undefined; pin it so the round trip is stable. */
    if (fabsf(sat - LB_PI) < 0.00001f)
        hue = 0.0f;
    return make_float3(hue / LB_TWO_PI, sat, val);
}

LB_DEVICE float3 spherical_to_rgb(float h, float s, float v, LBSphereGeom g)
{
    float hue = mod_pos(h * LB_TWO_PI, LB_TWO_PI);
    LBSinCos ss = lb_sincosf(s);
    LBSinCos sh = lb_sincosf(hue);
    float3 dir = make_float3(v * ss.c, v * sh.c * ss.s, v * sh.s * ss.s);
    return lb_mat3_apply(g.r1Inv, lb_mat3_apply(g.r2Inv, dir));
}

/* Complementary three-strip separation: each channel loses the others' cross-talk, the hue turns a
 * little and the saturation angle is compressed, then Rec.601 luminance is restored. */
LB_DEVICE float3 apply_technicolor(float3 in, float strength, LBSphereGeom g)
{
    float str = strength * 0.75f;
    float3 ws = lb_max3s(
        make_float3(in.x - str * in.y + str * in.z, in.y - str * in.x + str * in.z, in.z - str * in.x + str * in.y),
        0.0f);
    float3 hsv = rgb_to_spherical(ws, g);
    float h = hsv.x + 0.03f * strength;
    float s = lb_powf(lb_fmaxf(0.6f * hsv.y, 0.0f), 1.0f / 1.08f);
    ws = spherical_to_rgb(h, s, hsv.z, g);
    float lumWs = 0.29912f * ws.x + 0.58749f * ws.y + 0.11437f * ws.z;
    float lumIn = 0.29912f * in.x + 0.58749f * in.y + 0.11437f * in.z;
    ws = ws - (lumWs - lumIn);
    return lb_max3s(ws, 0.0f);
}

/* ---- Saturation about the brightest channel ---------------------------------------------------- */

/* In color_lanes.h, with the stage: the vector rows run it per lane. */

/* ---- HSV model --------------------------------------------------------------------------------- */

LB_DEVICE float3 rgb_to_hsv_lb(float3 c)
{
    float mn = lb_fminf(lb_fminf(c.x, c.y), c.z);
    float mx = lb_fmaxf(lb_fmaxf(c.x, c.y), c.z);
    float d = mx - mn;
    float s = mx > 0.0001f ? d / mx : 0.0f;
    float h = 0.0f;
    if (d > 0.0001f) {
        if (mx == c.x) {
            h = (c.y - c.z) / d;
            if (h < 0.0f)
                h += 6.0f;
        } else if (mx == c.y) {
            h = 2.0f + (c.z - c.x) / d;
        } else {
            h = 4.0f + (c.x - c.y) / d;
        }
        /* A red whose blue is a hair above its green gives h + 6 == 6 exactly; wrap it to 0, not 1. */
        h = lb_fractf(h / 6.0f);
    }
    return make_float3(h, s, mx);
}

LB_DEVICE float3 hsv_to_rgb_lb(float h, float s, float v)
{
    if (s <= 0.0001f)
        return make_float3(v, v, v);
    float h6 = lb_fractf(lb_clampf(h, 0.0f, 1.0f)) * 6.0f;
    float i = lb_clampf(floorf(h6), 0.0f, 5.0f);
    float f = h6 - i;
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    int sector = (int)i;
    if (sector == 0)
        return make_float3(v, t, p);
    if (sector == 1)
        return make_float3(q, v, p);
    if (sector == 2)
        return make_float3(p, v, t);
    if (sector == 3)
        return make_float3(p, q, v);
    if (sector == 4)
        return make_float3(t, p, v);
    return make_float3(v, p, q);
}

LB_DEVICE float smooth_falloff(float val, float center, float width)
{
    float d = val - center;
    return lb_fmaxf(0.0f, 1.0f - (d * d) / (width * width));
}

LB_DEVICE float cmyg_region_gain(float control, float weight)
{
    return 1.0f + (control - 1.0f) * lb_powf(weight, 1.2f);
}

/* Saturation of four hue regions (in sextants: cyan 3, magenta 5 and 0, yellow 1, green 2) with the
 * luminance restored, blended in only as far as the controls move away from neutral. */
LB_DEVICE float3 apply_cmyg_hsv(float3 rgb, float cy, float ma, float ye, float gr)
{
    float origLum = get_lum709(rgb);
    float3 hsv = rgb_to_hsv_lb(rgb);
    float hue = hsv.x * 6.0f;

    float cyI = smooth_falloff(hue, 3.0f, 1.5f);
    float maI = smooth_falloff(hue, 5.0f, 1.5f);
    if (hue < 1.0f)
        maI = lb_fmaxf(maI, smooth_falloff(hue, 0.0f, 1.5f));
    float yeI = smooth_falloff(hue, 1.0f, 1.5f);
    float grI = smooth_falloff(hue, 2.0f, 1.2f);

    float cyA = cmyg_region_gain(cy, cyI);
    float maA = cmyg_region_gain(ma, maI);
    float yeA = cmyg_region_gain(ye, yeI);
    float grA = cmyg_region_gain(gr, grI);

    float tot = lb_fmaxf(cyI + maI + yeI + grI, 0.001f);
    float wAdj = (cyA * cyI + maA * maI + yeA * yeI + grA * grI) / tot;

    float3 res = hsv_to_rgb_lb(hsv.x, lb_clampf(hsv.y * wAdj, 0.0f, 1.0f), hsv.z);
    float newLum = get_lum709(res);
    if (newLum > 0.0f)
        res = res * origLum / newLum;

    float bf = smoothstep_lb(0.0f, 0.3f, fabsf(wAdj - 1.0f));
    return rgb + (res - rgb) * bf;
}

/* ---- Reuleaux model and skin tone -------------------------------------------------------------- */

/* Normalised (hue, saturation, value): hue in turns, value the maximum channel. The two conversions
 * keep the C library's atan2f, cosf and sinf: the map back divides by a term that comes near 0 for
 * pixels without a positive channel, where an ulp of an angle moves the result by more than the
 * stage's tolerance. */
LB_DEVICE float3 rgb_to_reuleaux(float3 rgb)
{
    float rx = LB_SQRT2 / 6.0f * (2.0f * rgb.x - rgb.y - rgb.z);
    float ry = (rgb.y - rgb.z) / LB_SQRT6;
    float rz = (rgb.x + rgb.y + rgb.z) / 3.0f;
    float h = LB_PI - atan2f(ry, -rx);
    float s = rz == 0.0f ? 0.0f : sqrtf(rx * rx + ry * ry) / rz;
    float v = lb_fmaxf(lb_fmaxf(rgb.x, rgb.y), rgb.z);
    return make_float3(h / LB_TWO_PI, s / LB_SQRT2, v);
}

LB_DEVICE float3 reuleaux_to_rgb(float3 rlx)
{
    float h = rlx.x * LB_TWO_PI;
    float s = rlx.y * LB_SQRT2;
    float v = rlx.z;
    /* Value 0 is the limit of black whatever the hue; m below can be 0 there too (no positive
     * channel), and 0/0 would turn a dark pixel into NaN. */
    if (fabsf(s) < 0.000001f || v == 0.0f)
        return make_float3(v, v, v);
    float third = LB_TWO_PI / 3.0f;
    float m = LB_SQRT2 * lb_fmaxf(cosf(h), lb_fmaxf(cosf(h + third), cosf(h - third))) + 1.0f / s;
    float ox = v * cosf(h) / m;
    float oy = v * sinf(h) / m;
    float edge = lb_fmaxf(fabsf(oy), LB_SQRT3 * ox);
    return make_float3(v - LB_SQRT1_5 * lb_fmaxf(fabsf(oy) - LB_SQRT3 * ox, 0.0f), v - LB_SQRT1_5 * (edge - oy),
                       v - LB_SQRT1_5 * (edge + oy));
}

/* Remaps hues of the red-yellow sector by moving the red and yellow anchors of a piecewise-linear
 * hue map; the green, cyan, blue and magenta sectors map onto themselves. Only hue and saturation
 * are taken from the map: the value stays the input's maximum channel. */
LB_DEVICE float3 apply_skin_tone(float3 in, float adj)
{
    if (fabsf(adj) < 0.000001f)
        return in;
    float rHue = 0.6f * adj;
    float rSat = lb_fminf(0.0f, rHue);
    float yHue = 1.1f * adj;
    float ySat = yHue > 0.0f ? -yHue : 0.0f;
    float yVal = ySat;

    float3 red = make_float3(1.0f, -rSat, rHue - rSat);
    float3 yellow = make_float3(yVal + 1.0f + yHue, yVal + 1.0f, yVal - ySat);
    float3 green = make_float3(0.0f, 1.0f, 0.0f);
    float3 blue = make_float3(0.0f, 0.0f, 1.0f);
    float3 cyan = make_float3(0.0f, 1.0f, 1.0f);
    float3 magenta = make_float3(1.0f, 0.0f, 1.0f);
    float3 white = make_float3(1.0f, 1.0f, 1.0f);

    float r = in.x;
    float gch = in.y;
    float b = in.z;
    float3 out;
    if (r > gch) {
        if (gch > b)
            out = r * red + gch * (yellow - red) + b * (white - yellow);
        else if (r > b)
            out = r * red + gch * (white - magenta) + b * (magenta - red);
        else
            out = r * (magenta - blue) + gch * (white - magenta) + b * blue;
    } else {
        if (b > gch)
            out = r * (white - cyan) + gch * (cyan - blue) + b * blue;
        else if (b > r)
            out = r * (white - cyan) + gch * green + b * (cyan - green);
        else
            out = r * (yellow - green) + gch * green + b * (white - yellow);
    }

    float3 mapped = rgb_to_reuleaux(out);
    float3 orig = rgb_to_reuleaux(in);
    return reuleaux_to_rgb(make_float3(mapped.x, mapped.y, orig.z));
}

/* ---- Density and split tone -------------------------------------------------------------------- */

/* Desaturates towards luminance, then gives the saturation back in HSV: the lower maximum channel
 * stays, so saturated colours gain density while greys are untouched. */
LB_DEVICE float3 apply_film_density(float3 rgb, float density)
{
    if (density <= 0.0f)
        return rgb;
    float luma = get_lum709(rgb);
    float satA = lb_fmaxf(1.0f / (density + 1.0f), 0.05f);
    float3 out = luma + (rgb - luma) * satA;
    float3 hsv = rgb_to_hsv_lb(out);
    return hsv_to_rgb_lb(hsv.x, lb_fminf(hsv.y / satA, 1.0f), hsv.z);
}

/* v modulo 6 for v in [0, 12), the range of the sextant positions below: there v - 6 is exact, so
 * this is fmodf(v, 6) to the bit, without a library call per channel. */
LB_DEVICE float hue_sextant_wrap(float v) { return v >= 6.0f ? v - 6.0f : v; }

/* Fully saturated colour of a hue in degrees; any angle, negative ones included. The sextant
 * position h6 lies in [0, 6] (the fraction may round up to 1). */
LB_DEVICE float3 hue_to_rgb_lb(float hue)
{
    float h6 = 6.0f * lb_fractf(hue / 360.0f);
    return lb_clamp3(make_float3(fabsf(hue_sextant_wrap(h6) - 3.0f) - 1.0f,
                                 fabsf(hue_sextant_wrap(h6 + 4.0f) - 3.0f) - 1.0f,
                                 fabsf(hue_sextant_wrap(h6 + 2.0f) - 3.0f) - 1.0f),
                     0.0f, 1.0f);
}

/* Shadows below the pivot band take the hue, highlights above it the opposite hue; both bands are
 * judged on the input's luminance and tint by multiplying with the tone colour. */
LB_DEVICE float3 apply_split_tone(float3 in, float pivot, float width, float amount, float hueAngle)
{
    if (amount <= 0.0001f)
        return in;
    float3 sc = hue_to_rgb_lb(hueAngle);
    float3 hc = hue_to_rgb_lb(fmodf(hueAngle + 180.0f, 360.0f));
    float luma = get_lum709(in);
    float lb = lb_fmaxf(0.0f, pivot - width * 0.5f);
    float ub = lb_fminf(1.0f, pivot + width * 0.5f);
    float3 out = in;
    if (luma < lb) {
        float sm = (1.0f - smoothstep_lb(0.0f, lb, luma)) * amount;
        out = in * (1.0f - sm) + sc * in * sm;
    }
    if (luma > ub) {
        float hm = smoothstep_lb(ub, 1.0f, luma) * amount;
        out = out * (1.0f - hm) + hc * out * hm;
    }
    return out;
}

/* ---- The stage ---------------------------------------------------------------------------------- */

/* The saturation about the brightest channel and the stage's six steps, which the vector rows also
 * run, the per-hue steps pixel by pixel inside the lanes. */
#include "pipeline/kernel/color_lanes.h"

#endif
