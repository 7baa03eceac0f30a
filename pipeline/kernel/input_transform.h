/* Camera input transform into the LogC3 / AWG3 working encoding, and the working-linear conversion
 * around the linear-light stages. Portable kernel dialect (see compat.h).
 *
 * Decodes take normalised code values and return scene linear with 0.18 as mid grey. Nothing is
 * clamped that the curve itself does not clamp: negative and above-one values go through as they are.
 */
#ifndef LUMBRA_KERNEL_INPUT_TRANSFORM_H
#define LUMBRA_KERNEL_INPUT_TRANSFORM_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/lbmath.h"

/* ---- The largest scene linear a decode hands on ---- */

/* limit_scene_linear, and linear_to_logc3 and logc3_to_linear, which the vector rows also run per
 * lane. */
#include "pipeline/kernel/logc3_lanes.h"

LB_DEVICE float3 limit_scene_linear3(float3 v)
{
    return make_float3(limit_scene_linear(v.x), limit_scene_linear(v.y), limit_scene_linear(v.z));
}

/* ---- Camera decodes ----
 *
 * Every decode but Rec.709's is a logarithmic segment (a power of 10, 2 or e) with a linear,
 * cubic or root toe. Each is written as two halves: the exponent its power takes, and the scene
 * linear made from that power (`p`) and the code value. camera_curve_to_linear raises each base
 * once for whichever space the frame decodes, so that a GPU work item, which carries every space's
 * code, carries three powers a channel instead of one or two for every space. A toe never reads
 * `p`. */

#define LB_CURVE_POW10 10
#define LB_CURVE_EXP2 2
#define LB_CURVE_EXP 1

/* ---- Working encoding: DaVinci Intermediate (LogC3 is in logc3_lanes.h) ---- */

/* The decode of space 3 and of working-linear mode 1. */

LB_DEVICE float dwg_exponent(float x) { return x / 0.07329248f - 7.0f; }

LB_DEVICE float dwg_from_power(float x, float p)
{
    if (x > 0.02740668f)
        return limit_scene_linear(p - 0.0075f);
    return limit_scene_linear(x / 10.44426855f);
}

LB_DEVICE float dwg_to_linear(float x) { return dwg_from_power(x, exp2f(dwg_exponent(x))); }

LB_DEVICE float linear_to_dwg(float x)
{
    if (x > 0.00262409f)
        return 0.07329248f * (log2f(lb_fmaxf(x + 0.0075f, 1e-6f)) + 7.0f);
    return 10.44426855f * x;
}

/* ---- Camera decodes, each as its exponent and its result from the power ---- */

LB_DEVICE float slog3_exponent(float x) { return (1023.0f * x - 420.0f) / 261.5f; }

LB_DEVICE float slog3_from_power(float x, float p)
{
    if (x >= 171.2102946929f / 1023.0f)
        return p * (0.18f + 0.01f) - 0.01f;
    return (1023.0f * x - 95.0f) * 0.01125f / (171.2102946929f - 95.0f);
}

/* The compound constants a = (2^18 - 16) / 117.45, b = (1023 - 95) / 1023, c = 95 / 1023 and the
 * slope and offset of the linear toe below 0, folded to single precision. */
LB_DEVICE float logc4_exponent(float x)
{
    const float b = 0.907135904f;
    const float c = 0.092864126f;
    return 14.0f * (x - c) / b + 6.0f;
}

LB_DEVICE float logc4_from_power(float x, float p)
{
    const float a = 2231.82642f;
    const float s = 0.113597222f;
    const float t = -0.0180569943f;
    if (x >= 0.0f)
        return (p - 64.0f) / a;
    return x * s + t;
}

LB_DEVICE float redlog3g10_exponent(float x) { return x / 0.224282f; }

LB_DEVICE float redlog3g10_from_power(float x, float p)
{
    if (x < 0.0f)
        return x / 15.1927f - 0.01f;
    return (p - 1.0f) / 155.975327f - 0.01f;
}

LB_DEVICE float rec709_24_to_linear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    return powf(x, 2.4f);
}

LB_DEVICE float vlog_exponent(float x) { return (x - 0.598206f) / 0.241514f; }

LB_DEVICE float vlog_from_power(float x, float p)
{
    if (x < 0.181f)
        return (x - 0.125f) / 5.6f;
    return p - 0.00873f;
}

/* The Canon curves are defined on IRE-normalised values; 0.9 brings them to the common scale. Below
 * the cut each mirrors its power of ten: the exponent counts from the low anchor down, above it from
 * the high anchor up. */
LB_DEVICE float canon_log_exponent(float x, float cut, float lowAnchor, float highAnchor, float scale)
{
    if (x < cut)
        return (lowAnchor - x) / scale;
    return (x - highAnchor) / scale;
}

LB_DEVICE float canonlog2_exponent(float x)
{
    return canon_log_exponent(x, 0.092864125f, 0.092864125f, 0.092864125f, 0.24136077f);
}

LB_DEVICE float canonlog2_from_power(float x, float p)
{
    float l = (p - 1.0f) / 87.09937546f;
    return 0.9f * (x < 0.092864125f ? -l : l);
}

LB_DEVICE float canonlog3_exponent(float x)
{
    return canon_log_exponent(x, 0.097465473f, 0.12783901f, 0.12240537f, 0.36726845f);
}

LB_DEVICE float canonlog3_from_power(float x, float p)
{
    float l = (p - 1.0f) / 14.98325f;
    if (x < 0.097465473f)
        l = -l;
    else if (x <= 0.15277891f)
        l = (x - 0.12512219f) / 1.9754798f;
    return 0.9f * l;
}

/* The black offset belongs to the cubic segment only; the exponential segment meets it at 452/1023
 * without it (subtracting it there too would open a step of about 0.008 in linear light). */
LB_DEVICE float nlog_exponent(float x) { return (x - 619.0f / 1023.0f) / (150.0f / 1023.0f); }

LB_DEVICE float nlog_from_power(float x, float p)
{
    if (x < 452.0f / 1023.0f) {
        float t = x / (650.0f / 1023.0f);
        return t * t * t - 0.0075f;
    }
    return p;
}

/* Pt = c * (Rt - R0)^2 with c = 47.28711236, Rt = 0.01, R0 = -0.05641088, folded. */
LB_DEVICE float applelog_exponent(float x)
{
    const float g = 0.08550479f;
    const float d = 0.69336945f;
    return (x - d) / g;
}

LB_DEVICE float applelog_from_power(float x, float p)
{
    const float r0 = -0.05641088f;
    const float c = 47.28711236f;
    const float b = 0.00964052f;
    const float pt = 0.208555311f;
    if (x >= pt)
        return p - b;
    if (x >= 0.0f)
        return sqrtf(x / c) + r0;
    return r0;
}

/* F-Log and F-Log2 are one curve family: a linear toe below the cut, a power of ten above it. */
LB_DEVICE float fujifilm_log_exponent(float x, float c, float d) { return (x - d) / c; }

LB_DEVICE float fujifilm_log_from_power(float x, float p, float a, float b, float e, float f, float cut)
{
    if (x < cut)
        return (x - f) / e;
    return p / a - b / a;
}

/* Their constants as the two halves take them: (a, b), (c, d) and the toe (e, f, cut). */
#define LB_FLOG_A 0.555556f, 0.009468f
#define LB_FLOG_C 0.344676f, 0.790453f
#define LB_FLOG_TOE 8.735631f, 0.092864f, 0.100537775f
#define LB_FLOG2_A 5.555556f, 0.064829f
#define LB_FLOG2_C 0.245281f, 0.384316f
#define LB_FLOG2_TOE 8.799461f, 0.092864f, 0.100686685f

/* logCut = D * 0.005 + E, folded. */
LB_DEVICE float bmdgen5_exponent(float x)
{
    const float a = 0.08692876f;
    const float c = 0.530013339f;
    return (x - c) / a;
}

LB_DEVICE float bmdgen5_from_power(float x, float p)
{
    const float b = 0.005494072f;
    const float d = 8.283605932f;
    const float e = 0.092465753f;
    const float logCut = 0.133883774f;
    if (x < logCut)
        return (x - e) / d;
    return p - b;
}

LB_DEVICE float dlog_exponent(float x) { return 3.89616f * x - 2.27752f; }

LB_DEVICE float dlog_from_power(float x, float p)
{
    if (x <= 0.14f)
        return (x - 0.0929f) / 6.025f;
    return (p - 0.0108f) / 0.9892f;
}

/* ---- Camera decodes, whole ---- */

LB_DEVICE float slog3_to_linear(float x) { return slog3_from_power(x, powf(10.0f, slog3_exponent(x))); }
LB_DEVICE float logc4_to_linear(float x) { return logc4_from_power(x, exp2f(logc4_exponent(x))); }
LB_DEVICE float redlog3g10_to_linear(float x) { return redlog3g10_from_power(x, powf(10.0f, redlog3g10_exponent(x))); }
LB_DEVICE float vlog_to_linear(float x) { return vlog_from_power(x, powf(10.0f, vlog_exponent(x))); }
LB_DEVICE float canonlog2_to_linear(float x) { return canonlog2_from_power(x, powf(10.0f, canonlog2_exponent(x))); }
LB_DEVICE float canonlog3_to_linear(float x) { return canonlog3_from_power(x, powf(10.0f, canonlog3_exponent(x))); }
LB_DEVICE float nlog_to_linear(float x) { return nlog_from_power(x, expf(nlog_exponent(x))); }
LB_DEVICE float applelog_to_linear(float x) { return applelog_from_power(x, exp2f(applelog_exponent(x))); }
LB_DEVICE float flog_to_linear(float x)
{
    return fujifilm_log_from_power(x, powf(10.0f, fujifilm_log_exponent(x, LB_FLOG_C)), LB_FLOG_A, LB_FLOG_TOE);
}
LB_DEVICE float flog2_to_linear(float x)
{
    return fujifilm_log_from_power(x, powf(10.0f, fujifilm_log_exponent(x, LB_FLOG2_C)), LB_FLOG2_A, LB_FLOG2_TOE);
}
LB_DEVICE float bmdgen5_to_linear(float x) { return bmdgen5_from_power(x, expf(bmdgen5_exponent(x))); }
LB_DEVICE float dlog_to_linear(float x) { return dlog_from_power(x, powf(10.0f, dlog_exponent(x))); }

/* The base a space's logarithmic segment raises (LB_CURVE_*), 0 for a decode without one. */
LB_DEVICE int camera_curve_base(int space)
{
    switch (space) {
    case LB_IDT_ARRI_LOGC4_AWG4:
    case LB_IDT_DAVINCI_DWG_INTERMEDIATE:
    case LB_IDT_APPLE_LOG: return LB_CURVE_EXP2;
    case LB_IDT_NIKON_NLOG:
    case LB_IDT_BMD_FILM_GEN5: return LB_CURVE_EXP;
    case LB_IDT_SONY_SLOG3_SGAMUT3CINE:
    case LB_IDT_SONY_SLOG3_SGAMUT3:
    case LB_IDT_RED_LOG3G10_RWG:
    case LB_IDT_PANASONIC_VLOG:
    case LB_IDT_CANON_LOG2:
    case LB_IDT_CANON_LOG3:
    case LB_IDT_FUJI_FLOG:
    case LB_IDT_FUJI_FLOG2:
    case LB_IDT_DJI_DLOG: return LB_CURVE_POW10;
    default: return 0;
    }
}

LB_DEVICE float camera_curve_exponent(float x, int space)
{
    switch (space) {
    case LB_IDT_SONY_SLOG3_SGAMUT3CINE:
    case LB_IDT_SONY_SLOG3_SGAMUT3: return slog3_exponent(x);
    case LB_IDT_ARRI_LOGC4_AWG4: return logc4_exponent(x);
    case LB_IDT_DAVINCI_DWG_INTERMEDIATE: return dwg_exponent(x);
    case LB_IDT_RED_LOG3G10_RWG: return redlog3g10_exponent(x);
    case LB_IDT_PANASONIC_VLOG: return vlog_exponent(x);
    case LB_IDT_CANON_LOG2: return canonlog2_exponent(x);
    case LB_IDT_CANON_LOG3: return canonlog3_exponent(x);
    case LB_IDT_NIKON_NLOG: return nlog_exponent(x);
    case LB_IDT_APPLE_LOG: return applelog_exponent(x);
    case LB_IDT_FUJI_FLOG: return fujifilm_log_exponent(x, LB_FLOG_C);
    case LB_IDT_FUJI_FLOG2: return fujifilm_log_exponent(x, LB_FLOG2_C);
    case LB_IDT_BMD_FILM_GEN5: return bmdgen5_exponent(x);
    case LB_IDT_DJI_DLOG: return dlog_exponent(x);
    default: return 0.0f;
    }
}

LB_DEVICE float camera_curve_from_power(float x, float p, int space)
{
    switch (space) {
    case LB_IDT_SONY_SLOG3_SGAMUT3CINE:
    case LB_IDT_SONY_SLOG3_SGAMUT3: return slog3_from_power(x, p);
    case LB_IDT_ARRI_LOGC4_AWG4: return logc4_from_power(x, p);
    case LB_IDT_DAVINCI_DWG_INTERMEDIATE: return dwg_from_power(x, p);
    case LB_IDT_RED_LOG3G10_RWG: return redlog3g10_from_power(x, p);
    case LB_IDT_REC709_24: return rec709_24_to_linear(x);
    case LB_IDT_PANASONIC_VLOG: return vlog_from_power(x, p);
    case LB_IDT_CANON_LOG2: return canonlog2_from_power(x, p);
    case LB_IDT_CANON_LOG3: return canonlog3_from_power(x, p);
    case LB_IDT_NIKON_NLOG: return nlog_from_power(x, p);
    case LB_IDT_APPLE_LOG: return applelog_from_power(x, p);
    case LB_IDT_FUJI_FLOG: return fujifilm_log_from_power(x, p, LB_FLOG_A, LB_FLOG_TOE);
    case LB_IDT_FUJI_FLOG2: return fujifilm_log_from_power(x, p, LB_FLOG2_A, LB_FLOG2_TOE);
    case LB_IDT_BMD_FILM_GEN5: return bmdgen5_from_power(x, p);
    case LB_IDT_DJI_DLOG: return dlog_from_power(x, p);
    default: return x;
    }
}

/* The decode of spaces 1 to 15, each the same bits as its whole function above; only the power of
 * the space's own base is raised. */
LB_DEVICE float camera_curve_to_linear(float x, int space)
{
    int base = camera_curve_base(space);
    float e = camera_curve_exponent(x, space);
    float p = 0.0f;
    if (base == LB_CURVE_POW10)
        p = powf(10.0f, e);
    else if (base == LB_CURVE_EXP2)
        p = exp2f(e);
    else if (base == LB_CURVE_EXP)
        p = expf(e);
    return camera_curve_from_power(x, p, space);
}

/* The decodes of spaces 6 to 15; any other space is returned unchanged. The callers hold the results
 * to the scene-linear limit. */
LB_DEVICE float camera_log_to_linear(float x, int space)
{
    if (space < LB_IDT_SONY_SLOG3_SGAMUT3 || space > LB_IDT_DJI_DLOG)
        return x;
    return camera_curve_to_linear(x, space);
}

/* ---- Camera gamuts to AWG3 (D65; every row sums to 1, so neutral stays neutral) ---- */

/* The matrices of spaces 1 to 15 to AWG3, row after row, by space (row 0, passthrough, is never
 * read): a frame reads one entry for all its pixels. */
LB_CONSTANT float kIdtGamutToAwg3[16][9] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.974435f, 0.023802f, 0.001763f, -0.089226f, 1.071257f, 0.017969f, -0.035354f, 0.038226f, 0.997128f},
    {1.138221f, -0.144940f, 0.006719f, -0.095585f, 1.008229f, 0.087357f, -0.008318f, 0.058954f, 0.949363f},
    {1.140988f, -0.127800f, -0.013188f, -0.084755f, 1.097935f, -0.013180f, -0.093504f, -0.055440f, 1.148944f},
    {1.193058f, -0.214524f, 0.021466f, -0.085618f, 1.065702f, 0.019916f, -0.076961f, -0.238711f, 1.315673f},
    {0.631321f, 0.270801f, 0.097878f, 0.036820f, 0.793037f, 0.170143f, 0.017370f, 0.148789f, 0.833841f},
    {1.135123f, -0.150051f, 0.014928f, -0.075528f, 1.016898f, 0.058629f, -0.015536f, 0.063459f, 0.952077f},
    {1.092002f, -0.100674f, 0.008672f, -0.072659f, 0.983774f, 0.088885f, -0.014945f, 0.053426f, 0.961520f},
    {1.156928f, -0.140305f, -0.016623f, -0.095219f, 1.085411f, 0.009809f, -0.016732f, -0.141620f, 1.158352f},
    {1.156928f, -0.140305f, -0.016623f, -0.095219f, 1.085411f, 0.009809f, -0.016732f, -0.141620f, 1.158352f},
    {1.012798f, -0.074045f, 0.061247f, -0.040722f, 0.859682f, 0.181040f, -0.004824f, 0.074489f, 0.930335f},
    {1.012798f, -0.074045f, 0.061247f, -0.040722f, 0.859682f, 0.181040f, -0.004824f, 0.074489f, 0.930335f},
    {1.012798f, -0.074045f, 0.061247f, -0.040722f, 0.859682f, 0.181040f, -0.004824f, 0.074489f, 0.930335f},
    {1.012798f, -0.074045f, 0.061247f, -0.040722f, 0.859682f, 0.181040f, -0.004824f, 0.074489f, 0.930335f},
    {0.961712f, 0.009833f, 0.028455f, -0.019592f, 1.004979f, 0.014613f, -0.029001f, -0.016710f, 1.045712f},
    {1.026716f, -0.028572f, 0.001856f, -0.023094f, 0.995209f, 0.027886f, -0.019665f, -0.014198f, 1.033863f},
};

/* The matrix of a space from 1 to 15. */
LB_DEVICE float3 idt_gamut_to_awg3(float3 v, int space)
{
    LB_CONSTANT_ARG float* m = kIdtGamutToAwg3[space];
    return mul3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], v);
}

/* The gamut matrices of spaces 6 to 15; identity for any other space. */
LB_DEVICE float3 camera_gamut_to_awg3(float3 v, int space)
{
    if (space < LB_IDT_SONY_SLOG3_SGAMUT3 || space > LB_IDT_DJI_DLOG)
        return v;
    return idt_gamut_to_awg3(v, space);
}

/* The source pixel in the chosen camera encoding, to LogC3 / AWG3. Passthrough is bit-exact; an
 * unknown space is taken as scene linear AWG3 and only encoded. Spaces 1 to 15 share one decode
 * and one matrix lookup, so that the code for all of them raises each base once a channel. */
LB_DEVICE float3 apply_idt_to_logc3(float3 rgb, int inputSpace)
{
    if (inputSpace == LB_IDT_PASSTHROUGH_LOGC3)
        return rgb;
    float3 lin = rgb;
    if (inputSpace >= LB_IDT_SONY_SLOG3_SGAMUT3CINE && inputSpace <= LB_IDT_DJI_DLOG)
        lin = idt_gamut_to_awg3(limit_scene_linear3(make_float3(camera_curve_to_linear(rgb.x, inputSpace),
                                                                camera_curve_to_linear(rgb.y, inputSpace),
                                                                camera_curve_to_linear(rgb.z, inputSpace))),
                                inputSpace);
    return make_float3(linear_to_logc3(lin.x), linear_to_logc3(lin.y), linear_to_logc3(lin.z));
}

/* ---- Working-linear conversion (PreHalation) and its inverse (FilmStock) ---- */

LB_DEVICE float3 to_working_linear(float3 rgb, int mode)
{
    if (mode == LB_LIN_LOGC3)
        return make_float3(logc3_to_linear(rgb.x), logc3_to_linear(rgb.y), logc3_to_linear(rgb.z));
    if (mode == LB_LIN_DWG)
        return make_float3(dwg_to_linear(rgb.x), dwg_to_linear(rgb.y), dwg_to_linear(rgb.z));
    return rgb;
}

LB_DEVICE float3 from_working_linear(float3 rgb, int mode)
{
    if (mode == LB_LIN_LOGC3)
        return make_float3(linear_to_logc3(rgb.x), linear_to_logc3(rgb.y), linear_to_logc3(rgb.z));
    if (mode == LB_LIN_DWG)
        return make_float3(linear_to_dwg(rgb.x), linear_to_dwg(rgb.y), linear_to_dwg(rgb.z));
    return rgb;
}

#endif
