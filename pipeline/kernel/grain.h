/* Three-layer emulsion grain: format presets, frame geometry, the procedural field, the
 * separable optical PSF and the tonal composite. Portable kernel dialect (see compat.h).
 *
 * The field is a pure function of pixel position, frame-level constants and one 32-bit seed:
 * no stored noise and no random state, so any worker can produce any row and every path
 * (scalar, vectorised CPU rows, GPU) agrees on the pattern.
 */
#ifndef LUMBRA_KERNEL_GRAIN_H
#define LUMBRA_KERNEL_GRAIN_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/frame_scale.h"
#include "pipeline/kernel/grain_hash.h"
#include "pipeline/kernel/lbmath.h"

/* Grain laid into the negative goes through colour, contrast and print afterwards, which
 * amplify it; this scale keeps the printed amount in line with final-image grain. */
LB_CONSTANT float kGrainNegativeScale = 0.43f;

/* Offset of the lattice keys from the cell indices; fixed, since it selects the pattern. */
#define LB_GRAIN_LATTICE_OFFSET 65536

/* Second-draw key offsets of the Box-Muller pair. */
#define LB_GRAIN_U2_OFFSET_X 1013u
#define LB_GRAIN_U2_OFFSET_Y 1619u
#define LB_GRAIN_U2_SEED_XOR 0x9E3779B9u

/* Restores a standard deviation of about 1 after bilinear-quintic interpolation. */
#define LB_GRAIN_FIELD_GAIN 1.45f

/* Octave grids relative to the fine cell, and their seed offsets. */
#define LB_GRAIN_MED_CELL 2.15f
#define LB_GRAIN_CLUMP_CELL 5.2f
#define LB_GRAIN_SEED_FINE 101u
#define LB_GRAIN_SEED_MED 307u
#define LB_GRAIN_SEED_CLUMP 613u

/* Below this dye-cloud amount the field is monochrome and the six dye samples are skipped. */
#define LB_GRAIN_SAT_MIN 0.001f

typedef struct LBGrainPreset {
    float sizeMul;
    float strMul;
    float softBias;
    float satMul;
} LBGrainPreset;

/* Film format multipliers; every index outside 0..4 is the neutral custom format. */
LB_DEVICE LBGrainPreset get_grain_preset_params(int preset)
{
    LBGrainPreset p;
    p.sizeMul = 1.0f;
    p.strMul = 1.0f;
    p.softBias = 0.0f;
    p.satMul = 1.0f;
    if (preset == 0) {
        p.sizeMul = 1.00f;
        p.strMul = 0.85f;
        p.softBias = 0.00f;
        p.satMul = 0.90f;
    } else if (preset == 1) {
        p.sizeMul = 1.30f;
        p.strMul = 1.15f;
        p.softBias = 0.05f;
        p.satMul = 1.05f;
    } else if (preset == 2) {
        p.sizeMul = 1.95f;
        p.strMul = 1.45f;
        p.softBias = 0.12f;
        p.satMul = 1.15f;
    } else if (preset == 3) {
        p.sizeMul = 3.10f;
        p.strMul = 1.85f;
        p.softBias = 0.18f;
        p.satMul = 1.25f;
    } else if (preset == 4) {
        p.sizeMul = 0.65f;
        p.strMul = 0.55f;
        p.softBias = -0.08f;
        p.satMul = 0.80f;
    }
    return p;
}

/* Below this strength the grain would not reach a code value anywhere, so neither grain pass runs
 * and the image is left untouched by grain. */
LB_DEVICE bool grain_running(LB_PARAMS_ARG LumbraParams* p)
{
    return p->enableFilmGrain != 0 && p->grainStrength > 0.0005f;
}

/* Frame-level grain geometry, in pixels of the processed frame. The CPU driver derives it once per
 * frame, always (also when grain is off); the GPU derives it per work item from the same function.
 * The cell and PSF sizes are vertical; their horizontal twins (the ...H fields) are the same sizes
 * over the pixel aspect. */
typedef struct LBGrainGeometry {
    float resScale; /* max(full-resolution width / 1920, 0.5) x render scale */
    float baseCell; /* fine-grain lattice cell */
    float soft;     /* optical softness after the format's bias */
    float sigma;    /* PSF sigma */
    float gain;     /* PSF variance compensation, applied once per axis */
    int halfWin;    /* PSF taps each side of the centre, 1..64 */
    float wFine;    /* octave weights, sum 1 */
    float wMed;
    float wClump;
    float sat;    /* dye-cloud colour amount */
    float strMul; /* the format's strength multiplier */
    float baseCellH;
    float sigmaH;
    float gainH;
    int halfWinH;
} LBGrainGeometry;

/* PSF gain for a cell and a sigma along one axis: blurring a field of correlation length sc with a
 * Gaussian of sigma s scales its variance along that axis by sc / sqrt(sc^2 + 2 s^2). */
LB_DEVICE float grain_psf_gain(float baseCell, float sigma)
{
    float sc = 0.5f * baseCell;
    float sc2 = sc * sc;
    return powf((sc2 + 2.0f * sigma * sigma) / sc2, 0.25f);
}

LB_DEVICE int grain_psf_half_window(float sigma) { return (int)lb_clampf(ceilf(2.5f * sigma), 1.0f, 64.0f); }

LB_DEVICE LBGrainGeometry grain_geometry(LB_PARAMS_ARG LumbraParams* p, int width)
{
    LBGrainPreset pr = get_grain_preset_params(p->grainPreset);
    LBGrainGeometry g;
    /* Sizes and their floors at full resolution, then scaled to the frame at hand, so that a proxy
     * carries the full render's grain scaled down. */
    float renderScale = frame_render_scale(p);
    float fullRes = frame_full_resolution_scale(p, width, 0.5f);
    g.resScale = fullRes * renderScale;
    g.baseCell = lb_fmaxf(0.85f * p->grainSize * pr.sizeMul * fullRes, 0.5f) * renderScale;
    g.soft = lb_clampf(p->grainSoftness + pr.softBias, 0.0f, 1.0f);
    g.sigma =
        lb_fmaxf(g.soft * 1.35f * sqrtf(lb_fmaxf(p->grainSize * pr.sizeMul, 0.25f)) * fullRes, 0.35f) * renderScale;
    g.gain = grain_psf_gain(g.baseCell, g.sigma);
    g.halfWin = grain_psf_half_window(g.sigma);
    float rough = lb_clampf(p->grainRoughness, 0.0f, 1.0f);
    g.wFine = 0.68f + (0.45f - 0.68f) * rough;
    g.wMed = 0.27f + (0.38f - 0.27f) * rough;
    g.wClump = 0.05f + (0.17f - 0.05f) * rough;
    g.sat = lb_clampf(p->grainSaturation * pr.satMul, 0.0f, 1.0f);
    g.strMul = pr.strMul;
    float aspect = frame_pixel_aspect(p);
    g.baseCellH = g.baseCell / aspect;
    g.sigmaH = g.sigma / aspect;
    g.gainH = grain_psf_gain(g.baseCellH, g.sigmaH);
    g.halfWinH = grain_psf_half_window(g.sigmaH);
    return g;
}

/* Where the grain goes this frame; any non-zero position is the final image. */
LB_DEVICE bool grain_in_negative(LB_PARAMS_ARG LumbraParams* p) { return grain_running(p) && p->grainPosition == 0; }
LB_DEVICE bool grain_on_final(LB_PARAMS_ARG LumbraParams* p) { return grain_running(p) && p->grainPosition != 0; }

/* ---- Draws ------------------------------------------------------------------------------ */

/* 24 hash bits as a uniform value in [0, 1); exact in single precision. */
LB_DEVICE float grain_u01_from_bits(uint h) { return (float)(h & 0xFFFFFFu) * (1.0f / 16777216.0f); }

LB_DEVICE float rand_u01(uint x, uint y, uint seed)
{
    return grain_u01_from_bits(pcg_hash(x ^ pcg_hash(y ^ pcg_hash(seed))));
}

/* The Gaussian draw of a lattice point from its two hashed words, and the smoothing between the
 * points, over the dialect's value type. */
#include "pipeline/kernel/grain_lattice_lanes.h"

LB_DEVICE float rand_gauss(uint x, uint y, uint seed)
{
    uint h1 = pcg_hash(x ^ pcg_hash(y ^ pcg_hash(seed)));
    uint h2 = pcg_hash((x + LB_GRAIN_U2_OFFSET_X) ^
                       pcg_hash((y + LB_GRAIN_U2_OFFSET_Y) ^ pcg_hash(seed ^ LB_GRAIN_U2_SEED_XOR)));
    return grain_gauss_from_bits(h1, h2);
}

/* ---- Smooth Gaussian field ---------------------------------------------------------------- */

/* A lattice point's key along one axis: its cell index, offset. */
LB_DEVICE uint grain_lattice_key(int cell) { return (uint)cell + (uint)LB_GRAIN_LATTICE_OFFSET; }

/* The two hashed words of the octave seed, the same for every lattice point of the octave. */
LB_DEVICE uint grain_seed_word(uint seed) { return pcg_hash(seed); }
LB_DEVICE uint grain_seed_word2(uint seed) { return pcg_hash(seed ^ LB_GRAIN_U2_SEED_XOR); }

/* The words of lattice row uy (a key) for the first and the second draw, from the seed words. */
LB_DEVICE uint grain_row_word(uint uy, uint s1) { return pcg_hash(uy ^ s1); }
LB_DEVICE uint grain_row_word2(uint uy, uint s2) { return pcg_hash((uy + LB_GRAIN_U2_OFFSET_Y) ^ s2); }

/* Smooth Gaussian noise at (px, py) in cell units. The four lattice corners are independent:
 * the seed and row words are hashed once and the four corner hashes run as four lanes. */
LB_DEVICE float sample_smooth_gauss(float px, float py, uint seed)
{
    float fx = floorf(px);
    float fy = floorf(py);
    float ux = grain_quintic(px - fx);
    float uy = grain_quintic(py - fy);
    uint ux0 = grain_lattice_key((int)fx);
    uint uy0 = grain_lattice_key((int)fy);
    uint ux1 = ux0 + 1u;
    uint uy1 = uy0 + 1u;

    uint s1 = grain_seed_word(seed);
    uint s2 = grain_seed_word2(seed);
    uint r0 = grain_row_word(uy0, s1);
    uint r1 = grain_row_word(uy1, s1);
    uint q0 = grain_row_word2(uy0, s2);
    uint q1 = grain_row_word2(uy1, s2);

    return grain_smooth_combine(grain_lattice_gauss(ux0, r0, q0), grain_lattice_gauss(ux1, r0, q0),
                                grain_lattice_gauss(ux0, r1, q1), grain_lattice_gauss(ux1, r1, q1), ux, uy);
}

/* ---- GrainGenerate ------------------------------------------------------------------------- */

/* Dye layers R, G, B: each mixes a fine and a medium octave on its own slightly different grid
 * (so the clouds are offset in size) with its own seeds. */
LB_CONSTANT float kGrainDyeScale[3] = {0.98f, 1.04f, 0.82f};
LB_CONSTANT float kGrainDyeWeightFine[3] = {0.65f, 0.65f, 0.55f};
LB_CONSTANT float kGrainDyeWeightMed[3] = {0.35f, 0.35f, 0.45f};
LB_CONSTANT uint kGrainDyeSeedFine[3] = {1009u, 2003u, 3001u};
LB_CONSTANT uint kGrainDyeSeedMed[3] = {1301u, 2309u, 3307u};
#define LB_GRAIN_DYE_MIX_K 1.15f

/* The nine octaves of the field: 0 to 2 the luminance's fine, medium and clump octaves, then each
 * dye layer c its fine (3 + 2c) and medium (4 + 2c) octave. An octave's cell is cellH pixels wide
 * and cell pixels high; a pixel's position on its lattice is (x / cellH, y / cell) x scale. */
#define LB_GRAIN_OCTAVES 9
#define LB_GRAIN_LUMA_OCTAVES 3

typedef struct LBGrainOctave {
    float cellH;
    float cell;
    float scale;
    uint seedOffset;
} LBGrainOctave;

LB_DEVICE LBGrainOctave grain_octave(float baseCellH, float baseCell, int octave)
{
    LBGrainOctave o;
    int dye = (octave - LB_GRAIN_LUMA_OCTAVES) / 2;
    int medium = octave == 1 || (octave >= LB_GRAIN_LUMA_OCTAVES && ((octave - LB_GRAIN_LUMA_OCTAVES) & 1) != 0);
    float size = octave == 2 ? LB_GRAIN_CLUMP_CELL : (medium ? LB_GRAIN_MED_CELL : 1.0f);
    o.cellH = baseCellH * size;
    o.cell = baseCell * size;
    if (octave < LB_GRAIN_LUMA_OCTAVES) {
        o.scale = 1.0f;
        o.seedOffset = octave == 0 ? LB_GRAIN_SEED_FINE : (octave == 1 ? LB_GRAIN_SEED_MED : LB_GRAIN_SEED_CLUMP);
    } else {
        o.scale = kGrainDyeScale[dye];
        o.seedOffset = medium ? kGrainDyeSeedMed[dye] : kGrainDyeSeedFine[dye];
    }
    return o;
}

/* An octave's weight in the field: the luminance octaves' from the frame's geometry, each dye
 * layer's fine and medium octave their fixed share of the layer. */
LB_DEVICE float grain_octave_weight(LBGrainGeometry g, int octave)
{
    if (octave < LB_GRAIN_LUMA_OCTAVES)
        return octave == 0 ? g.wFine : (octave == 1 ? g.wMed : g.wClump);
    int dye = (octave - LB_GRAIN_LUMA_OCTAVES) / 2;
    return ((octave - LB_GRAIN_LUMA_OCTAVES) & 1) != 0 ? kGrainDyeWeightMed[dye] : kGrainDyeWeightFine[dye];
}

/* Only the dye layers' difference from their common mean is added, so the mean of the three
 * channels stays the luminance grain. */
LB_DEVICE float3 grain_dye_mix(float luma, float cR, float cG, float cB, float sat)
{
    float mean = (cR + cG + cB) * (1.0f / 3.0f);
    float k = sat * LB_GRAIN_DYE_MIX_K;
    return make_float3(luma + (cR - mean) * k, luma + (cG - mean) * k, luma + (cB - mean) * k);
}

/* Raw grain at pixel (x, y): three luminance octaves, plus dye colour when sat > 0.001. The fine
 * cell is baseCellH pixels wide and baseCell pixels high. */
LB_DEVICE float3 grain_generate_pixel(float x, float y, float baseCellH, float baseCell, uint seed, float wFine,
                                      float wMed, float wClump, float sat)
{
    float cellMedH = baseCellH * LB_GRAIN_MED_CELL, cellMed = baseCell * LB_GRAIN_MED_CELL;
    float cellClumpH = baseCellH * LB_GRAIN_CLUMP_CELL, cellClump = baseCell * LB_GRAIN_CLUMP_CELL;
    float fxF = x / baseCellH, fyF = y / baseCell;
    float fxM = x / cellMedH, fyM = y / cellMed;
    float fxC = x / cellClumpH, fyC = y / cellClump;

    float luma = wFine * sample_smooth_gauss(fxF, fyF, seed + LB_GRAIN_SEED_FINE) +
                 wMed * sample_smooth_gauss(fxM, fyM, seed + LB_GRAIN_SEED_MED) +
                 wClump * sample_smooth_gauss(fxC, fyC, seed + LB_GRAIN_SEED_CLUMP);
    if (!(sat > LB_GRAIN_SAT_MIN))
        return make_float3(luma, luma, luma);
    float dye[3];
    for (int c = 0; c < 3; ++c) {
        float k = kGrainDyeScale[c];
        dye[c] = kGrainDyeWeightFine[c] * sample_smooth_gauss(fxF * k, fyF * k, seed + kGrainDyeSeedFine[c]) +
                 kGrainDyeWeightMed[c] * sample_smooth_gauss(fxM * k, fyM * k, seed + kGrainDyeSeedMed[c]);
    }
    return grain_dye_mix(luma, dye[0], dye[1], dye[2], sat);
}

/* ---- Optical PSF --------------------------------------------------------------------------- */

LB_DEVICE float grain_psf_weight(int d, float sigma) { return expf(-(float)(d * d) / (2.0f * sigma * sigma)); }

#define LB_GRAIN_PSF_MAX_HALF_WIN 64

/* One axis of the PSF as a frame uses it: the window (1..64 taps each side), the tap weights
 * w[d + halfWin], their sum in tap order floored at 0.000001, and the variance gain. */
typedef struct LBGrainPsf {
    int halfWin;
    float gain;
    float norm;
    float w[2 * LB_GRAIN_PSF_MAX_HALF_WIN + 1];
} LBGrainPsf;

LB_DEVICE LBGrainPsf grain_psf_of(int halfWin, float sigma, float gain)
{
    LBGrainPsf psf;
    psf.halfWin = halfWin < 1 ? 1 : (halfWin > LB_GRAIN_PSF_MAX_HALF_WIN ? LB_GRAIN_PSF_MAX_HALF_WIN : halfWin);
    psf.gain = gain;
    for (int i = 0; i < 2 * LB_GRAIN_PSF_MAX_HALF_WIN + 1; ++i)
        psf.w[i] = 0.0f;
    float norm = 0.0f;
    for (int d = -psf.halfWin; d <= psf.halfWin; ++d) {
        psf.w[d + psf.halfWin] = grain_psf_weight(d, sigma);
        norm = norm + psf.w[d + psf.halfWin];
    }
    psf.norm = lb_fmaxf(norm, 0.000001f);
    return psf;
}

/* Horizontal half of the PSF at (x, y) of the raw field; taps clamp to the row ends. */
LB_DEVICE float3 grain_blur_h_pixel(LB_GLOBAL const float* srcGrain, int x, int y, int width,
                                    LB_GLOBAL const LBGrainPsf* psf)
{
    float3 sum = make_float3(0.0f, 0.0f, 0.0f);
    for (int d = -psf->halfWin; d <= psf->halfWin; ++d) {
        int xx = x + d;
        xx = xx < 0 ? 0 : (xx > width - 1 ? width - 1 : xx);
        float4 p = lb_load4(srcGrain, (size_t)y * (size_t)width + (size_t)xx);
        sum = sum + make_float3(p.x, p.y, p.z) * psf->w[d + psf->halfWin];
    }
    return sum / psf->norm * psf->gain;
}

/* Vertical half of the PSF at (x, y) of grainH, evaluated where the grain is consumed so the
 * fully blurred field never needs a frame of its own. */
LB_DEVICE float3 grain_vertical(LB_GLOBAL const float* grainH, int x, int y, int width, int height,
                                LB_GLOBAL const LBGrainPsf* psf)
{
    float3 sum = make_float3(0.0f, 0.0f, 0.0f);
    for (int d = -psf->halfWin; d <= psf->halfWin; ++d) {
        int yy = y + d;
        yy = yy < 0 ? 0 : (yy > height - 1 ? height - 1 : yy);
        float4 p = lb_load4(grainH, (size_t)yy * (size_t)width + (size_t)x);
        sum = sum + make_float3(p.x, p.y, p.z) * psf->w[d + psf->halfWin];
    }
    return sum / psf->norm * psf->gain;
}

/* ---- Composite ------------------------------------------------------------------------------- */

/* The edges of the envelope's four smoothsteps of luma, in this order: toe protection, highlight
 * protection, shadow band, highlight band. */
#define LB_GRAIN_TOE_E0 0.015f
#define LB_GRAIN_TOE_E1 0.14f
#define LB_GRAIN_HIGH_E0 0.82f
#define LB_GRAIN_HIGH_E1 0.99f
#define LB_GRAIN_SHADOW_E0 0.10f
#define LB_GRAIN_SHADOW_E1 0.45f
#define LB_GRAIN_HIGH_BAND_E0 0.50f
#define LB_GRAIN_HIGH_BAND_E1 0.90f

LB_DEVICE float grain_ceiling(float scale) { return scale == 1.0f ? 1.25f : 1.5f; }

/* Brighter channels take more grain. */
#define LB_GRAIN_CHANNEL_BASE 0.35f
#define LB_GRAIN_CHANNEL_SLOPE 0.65f

/* The envelope, the amplitude and the grain laid on, which the vector rows also run per lane. */
#include "pipeline/kernel/grain_lanes.h"

/* The grain where a GPU pass consumes it: the vertical PSF of grainH at (x, y), laid onto c. scale is
 * kGrainNegativeScale in the negative (ColorPrint) and 1 on the final image (GrainComposite). */
LB_DEVICE float3 grain_composite_pixel(LB_PARAMS_ARG LumbraParams* p, LB_GLOBAL const LBGrainPsf* psf, float strMul,
                                       LB_GLOBAL const float* grainH, int x, int y, int width, int height, float3 c,
                                       float scale)
{
    float3 grain = grain_vertical(grainH, x, y, width, height, psf);
    return apply_grain(p, c, grain, strMul, scale);
}

#endif
