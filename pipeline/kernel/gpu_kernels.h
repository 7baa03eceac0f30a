/* The ten GPU kernels: one work item per pixel, each a thin wrapper over the per-pixel maths of the
 * stage headers, so that a kernel computes what the CPU pass of the same name computes.
 *
 * Bindings, the same for every kernel: width at argument 0, height at 1, the parameter record by
 * value at 2, then the images (arrays of four-float pixels, pixel (x, y) at y * width + x) from 3
 * on, and last the frame's prepared constants (prepared_frame.h: the record, its tap table right
 * after it), which no work item derives again. The grid covers the frame rounded up to whole work
 * groups; items outside the frame return at once (in GrainGenerate they first take their part in
 * the group's shared work), and an item writes only its own pixel. Neighbour reads clamp to the frame and read only
 * images that earlier kernels wrote. A kernel never reads a buffer through one argument that it
 * writes through another, so the images are `restrict`; only the host's source and output, which a
 * host may hand over as one buffer, are not.
 *
 * The optional passes (HalationBlurH/V, DetailBlurH/V, GrainGenerate/GrainBlurH) are enqueued only
 * under the conditions halation_active, stock_detail_active and grain_running, and the kernels read
 * their outputs only under the same conditions. In bypass the four kernels that still run pass the
 * source through.
 *
 * OpenCL C only; the C++ build never sees these wrappers, only the functions they call.
 */
#ifndef LUMBRA_KERNEL_GPU_KERNELS_H
#define LUMBRA_KERNEL_GPU_KERNELS_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/final_mix.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/kernel/lut_sample.h"
#include "pipeline/kernel/overlays.h"
#include "pipeline/kernel/prepared_frame.h"

#if defined(LB_OPENCL)

/* The record as the host filled it must be the record declared here: the driver passes its own
 * size, and the compile fails when the two disagree. */
#if defined(LB_HOST_PARAMS_SIZE)
typedef char lb_params_host_size_check[(sizeof(LumbraParams) == LB_HOST_PARAMS_SIZE) ? 1 : -1];
#endif
#if defined(LB_HOST_PREPARED_SIZE)
typedef char lb_prepared_host_size_check[(sizeof(LBPreparedFrame) == LB_HOST_PREPARED_SIZE) ? 1 : -1];
#endif

#define LB_KERNEL_PROLOGUE                                                                                             \
    int x = (int)get_global_id(0);                                                                                     \
    int y = (int)get_global_id(1);                                                                                     \
    if (x >= width || y >= height)                                                                                     \
        return;                                                                                                        \
    size_t i = (size_t)y * (size_t)width + (size_t)x;                                                                  \
    const LumbraParams* pp = &p;

#define LB_IMAGE(buffer) ((__global const float*)(buffer))

/* The blur tap table the driver uploads right after the prepared record. */
LB_DEVICE __global const float* prepared_taps(__global const LBPreparedFrame* pf)
{
    return (__global const float*)(pf + 1);
}

/* A LUT as the record describes it: its size and domain, the entries in the bound buffer. */
LB_DEVICE float3 lut_block_sample(__global const float* entries, LBLutBlock b, float3 c)
{
    float3 lo = make_float3(b.domainMin[0], b.domainMin[1], b.domainMin[2]);
    float3 hi = make_float3(b.domainMax[0], b.domainMax[1], b.domainMax[2]);
    return sample_lut_tetrahedral(entries, b.size, lo, hi, c);
}

__kernel void PreHalationKernel(int width, int height, LumbraParams p, __global const float4* restrict src,
                                __global float4* restrict dstLin, __global float4* restrict dstHal,
                                __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float4 s = src[i];
    if (pp->bypass != 0) {
        dstLin[i] = s;
        dstHal[i] = (float4)(0.0f);
        return;
    }
    float3 c = apply_idt_to_logc3(s.xyz, pp->inputSpace);
    c = to_working_linear(c, pp->workingLinearMode);
    c = apply_film_matrix(c, pp->enableFilmMatrix, pp->filmMatrixStrength);
    c = apply_exposure_wb(c, pf->exposureGain, make_float3(pf->wbGain[0], pf->wbGain[1], pf->wbGain[2]));
    if (pp->showWbIndicator != 0)
        c = apply_wb_indicator(c, pp->wbIndTolerance, pp->wbIndNeutralGate, x, y);
    dstLin[i] = make_float4(c.x, c.y, c.z, s.w);
    dstHal[i] = (float4)(halation_mask(c, pp));
}

__kernel void HalationBlurHKernel(int width, int height, LumbraParams p, __global const float4* restrict src,
                                  __global float4* restrict dst, __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    dst[i] = halation_blur_h_pixel(LB_IMAGE(src), x, y, width, prepared_taps(pf), pf->halationH);
}

__kernel void HalationBlurVKernel(int width, int height, LumbraParams p, __global const float4* restrict src,
                                  __global float4* restrict dst, __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    dst[i] = (float4)(halation_blur_v_pixel(LB_IMAGE(src), x, y, width, height, prepared_taps(pf), pf->halationV,
                                            pf->halationGaussian));
}

__kernel void FilmStockKernel(int width, int height, LumbraParams p, __global const float4* restrict linSrc,
                              __global const float4* restrict halBlur, __global const float4* restrict stockLut,
                              __global float4* restrict dstStock, __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float4 s = linSrc[i];
    if (pp->bypass != 0) {
        dstStock[i] = s;
        return;
    }
    float3 lin = s.xyz;
    if (halation_active(pp))
        lin = halation_apply(lin, halBlur[i].x, pf->glow, pp);
    float3 c = from_working_linear(lin, pp->workingLinearMode);
    if (pp->enableFilmStock != 0) {
        c = apply_stock_curve_uniform(c, pp->highCurveStrength, pf->stockPreSeg);
        if (pp->filmStockStrength > 0.0f && pp->stockLut.size >= 2)
            c = stock_lut_blend(c, lut_block_sample(LB_IMAGE(stockLut), pp->stockLut, c), pp);
        c = apply_stock_curve_uniform(c, pp->filmCurveStrength, pf->stockPostSeg);
        c = stock_clamp(c);
    }
    dstStock[i] = make_float4(c.x, c.y, c.z, s.w);
}

__kernel void DetailBlurHKernel(int width, int height, LumbraParams p, __global const float4* restrict src,
                                __global float4* restrict dstA, __global float4* restrict dstB,
                                __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float3 narrow = detail_blur_pixel(LB_IMAGE(src), x, y, width, height, 1, 0, prepared_taps(pf), pf->detailNarrowH);
    float3 wide = detail_blur_pixel(LB_IMAGE(src), x, y, width, height, 1, 0, prepared_taps(pf), pf->detailWideH);
    dstA[i] = make_float4(narrow.x, narrow.y, narrow.z, 1.0f);
    dstB[i] = make_float4(wide.x, wide.y, wide.z, 1.0f);
}

__kernel void DetailBlurVKernel(int width, int height, LumbraParams p, __global const float4* restrict srcA,
                                __global const float4* restrict srcB, __global float4* restrict dstStock,
                                __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float3 narrow = detail_blur_pixel(LB_IMAGE(srcA), x, y, width, height, 0, 1, prepared_taps(pf), pf->detailNarrowV);
    float3 wide = detail_blur_pixel(LB_IMAGE(srcB), x, y, width, height, 0, 1, prepared_taps(pf), pf->detailWideV);
    float3 c = stock_detail_combine(narrow, wide, pf->detailAmount);
    dstStock[i] = make_float4(c.x, c.y, c.z, dstStock[i].w);
}

/* Lattice draws a work group keeps for one octave: a 64 x 16 group over cells of about a quarter
 * pixel. Finer lattices (deep proxies) are drawn per pixel. */
#define LB_GRAIN_GROUP_LATTICE 2048

/* j / n for 0 <= j < 2^24 and n >= 1: a float estimate, within one of the quotient, corrected to it.
 * An integer division is some thirty instructions on a GPU; this is eight. */
LB_DEVICE int grain_lattice_row(int j, int n)
{
    int q = (int)((float)j / (float)n);
    q = q * n > j ? q - 1 : q;
    return (q + 1) * n <= j ? q + 1 : q;
}

/* One octave of the field at this work item's lattice position (px, py). The group's pixels, from
 * pixel coordinates `first` to `last`, span lattice columns lo.x .. hi.x and rows lo.y .. hi.y; when
 * those fit, the group draws each point once into `lattice` and every item interpolates its four
 * corners from there, instead of each item drawing its own four. Every item of the group calls this
 * with the same octave. Inlined, so that the octave's record is no argument in memory. */
LB_DEVICE __attribute__((always_inline)) float grain_group_octave(__local float* lattice, LBGrainOctave o,
                                                                  float2 perCell, uint seed, float px, float py,
                                                                  float2 first, float2 last, int item, int items)
{
    /* The span with a cell of margin each way, so that every item's cell is inside it however
     * either is rounded. */
    int2 lo = convert_int2(floor(first * perCell)) - 1;
    int2 hi = convert_int2(floor(last * perCell)) + 2;
    int nx = hi.x - lo.x + 1, ny = hi.y - lo.y + 1;
    if (nx > LB_GRAIN_GROUP_LATTICE || ny > LB_GRAIN_GROUP_LATTICE || nx * ny > LB_GRAIN_GROUP_LATTICE)
        return sample_smooth_gauss(px, py, seed + o.seedOffset);
    uint s1 = grain_seed_word(seed + o.seedOffset), s2 = grain_seed_word2(seed + o.seedOffset);
    for (int j = item; j < nx * ny; j += items) {
        int row = grain_lattice_row(j, nx);
        uint uy = grain_lattice_key(lo.y + row);
        lattice[j] = grain_lattice_gauss(grain_lattice_key(lo.x + j - row * nx), grain_row_word(uy, s1),
                                         grain_row_word2(uy, s2));
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    float fx = floorf(px), fy = floorf(py);
    /* Clamped as well, so that no position, however rounded, reads outside the lattice drawn. */
    int at = clamp((int)fy - lo.y, 0, ny - 2) * nx + clamp((int)fx - lo.x, 0, nx - 2);
    float v = grain_smooth_combine(lattice[at], lattice[at + 1], lattice[at + nx], lattice[at + nx + 1],
                                   grain_quintic(px - fx), grain_quintic(py - fy));
    barrier(CLK_LOCAL_MEM_FENCE);
    return v;
}

/* v / cell rounded to nearest, from the host's reciprocal of the cell: fast maths may take a
 * division for a product with an estimate of the reciprocal, an ulp off, which on the fine lattices
 * of a proxy far from the origin moves the grain by several times the parity bound. One correction
 * step from the rounded reciprocal gives the rounded quotient. */
LB_DEVICE float grain_divide(float v, float cell, float perCell)
{
    float q = v * perCell;
    return fma(fma(-q, cell, v), perCell, q);
}

/* The field of grain_generate_pixel, octave by octave with the lattice draws shared in the work
 * group. Items beyond the frame's edge take part in the group's draws and write nothing. */
__kernel void GrainGenerateKernel(int width, int height, LumbraParams p, __global float4* restrict dstGrain,
                                  __global const LBPreparedFrame* restrict pf)
{
    __local float lattice[LB_GRAIN_GROUP_LATTICE];
    int x = (int)get_global_id(0), y = (int)get_global_id(1);
    int lx = (int)get_local_id(0), ly = (int)get_local_id(1);
    int lw = (int)get_local_size(0), lh = (int)get_local_size(1);
    const LumbraParams* pp = &p;
    LBGrainGeometry g = pf->grain;
    uint seed = pp->grainSeedHash;
    /* The pixel coordinates of the group's first and last pixel inside the frame. */
    float2 first = (float2)((float)(x - lx + pp->originX), (float)(y - ly + pp->originY));
    float2 last = (float2)((float)(min(x - lx + lw, width) - 1 + pp->originX),
                           (float)(min(y - ly + lh, height) - 1 + pp->originY));
    int item = ly * lw + lx, items = lw * lh;
    /* The lattice positions of grain_generate_pixel, each division rounded as the CPU rounds it. */
    float X = (float)(x + pp->originX), Y = (float)(y + pp->originY);
    __global const float* perPixel = pf->grainCellsPerPixel;
    LBGrainOctave fine = grain_octave(g.baseCellH, g.baseCell, 0), med = grain_octave(g.baseCellH, g.baseCell, 1);
    LBGrainOctave clump = grain_octave(g.baseCellH, g.baseCell, 2);
    float fxF = grain_divide(X, fine.cellH, perPixel[0]), fyF = grain_divide(Y, fine.cell, perPixel[1]);
    float fxM = grain_divide(X, med.cellH, perPixel[2]), fyM = grain_divide(Y, med.cell, perPixel[3]);
    float fxC = grain_divide(X, clump.cellH, perPixel[4]), fyC = grain_divide(Y, clump.cell, perPixel[5]);

    /* One octave a trip, the dye layers' only where the frame has dye clouds (the same for every
     * item): one pair of group barriers in the code, however many octaves run. */
    int octaves = g.sat > LB_GRAIN_SAT_MIN ? LB_GRAIN_OCTAVES : LB_GRAIN_LUMA_OCTAVES;
    float luma = 0.0f, dyeR = 0.0f, dyeG = 0.0f, dyeB = 0.0f;
#pragma unroll 1
    for (int k = 0; k < octaves; ++k) {
        LBGrainOctave o = pf->grainOctave[k];
        float2 perCell = (float2)(pf->grainCellsPerPixel[2 * k], pf->grainCellsPerPixel[2 * k + 1]);
        /* Where the octave's value goes is chosen by selects around one draw, so that the code
         * holds the group's lattice draws once: luminance octaves 0 to 2 (scale 1), then each dye
         * layer's fine and medium octave. */
        int isLuma = k < LB_GRAIN_LUMA_OCTAVES;
        int dye = isLuma ? 0 : (k - LB_GRAIN_LUMA_OCTAVES) / 2;
        int medium = k == 1 || (!isLuma && ((k - LB_GRAIN_LUMA_OCTAVES) & 1) != 0);
        int clump = k == 2;
        float px = (clump ? fxC : (medium ? fxM : fxF)) * o.scale;
        float py = (clump ? fyC : (medium ? fyM : fyF)) * o.scale;
        float part =
            pf->grainOctaveWeight[k] * grain_group_octave(lattice, o, perCell, seed, px, py, first, last, item, items);
        luma = luma + (isLuma ? part : 0.0f);
        dyeR = dyeR + (!isLuma && dye == 0 ? part : 0.0f);
        dyeG = dyeG + (!isLuma && dye == 1 ? part : 0.0f);
        dyeB = dyeB + (!isLuma && dye == 2 ? part : 0.0f);
    }
    float3 c =
        octaves > LB_GRAIN_LUMA_OCTAVES ? grain_dye_mix(luma, dyeR, dyeG, dyeB, g.sat) : make_float3(luma, luma, luma);
    if (x < width && y < height)
        dstGrain[(size_t)y * (size_t)width + (size_t)x] = make_float4(c.x, c.y, c.z, 1.0f);
}

__kernel void GrainBlurHKernel(int width, int height, LumbraParams p, __global const float4* restrict srcGrain,
                               __global float4* restrict dstGrain, __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float3 c = grain_blur_h_pixel(LB_IMAGE(srcGrain), x, y, width, &pf->grainPsfH);
    dstGrain[i] = make_float4(c.x, c.y, c.z, 1.0f);
}

__kernel void ColorPrintKernel(int width, int height, LumbraParams p, __global const float4* restrict origSrc,
                               __global const float4* restrict stockSrc, __global const float4* restrict printLut,
                               __global float4* restrict dstPrint, __global float4* restrict dstPreContrast,
                               __global const float4* restrict grainH, __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float4 o = origSrc[i];
    if (pp->bypass != 0) {
        dstPrint[i] = o;
        dstPreContrast[i] = o;
        return;
    }
    float3 c = stockSrc[i].xyz;
    if (grain_in_negative(pp))
        c = grain_composite_pixel(pp, &pf->grainPsfV, pf->grain.strMul, LB_IMAGE(grainH), x, y, width, height, c,
                                  kGrainNegativeScale);
    if (pp->enableColors != 0)
        c = apply_color_stage(c, pp, sphere_geom_of(pf->sphere));
    dstPreContrast[i] = make_float4(c.x, c.y, c.z, 1.0f);
    c = apply_contrast_stage(c, pp);
    if (pp->enablePrintOdt != 0 && pp->printStrength > 0.0f && pp->printLut.size >= 2)
        c = apply_print_blend(c, lut_block_sample(LB_IMAGE(printLut), pp->printLut, c), pp->printStrength);
    dstPrint[i] = make_float4(c.x, c.y, c.z, o.w);
}

__kernel void GrainCompositeKernel(int width, int height, LumbraParams p, __global const float4* origSrc,
                                   __global const float4* restrict printSrc, __global const float4* restrict grainH,
                                   __global const float4* restrict preContrastSrc, __global float4* dst,
                                   __global const LBPreparedFrame* restrict pf)
{
    LB_KERNEL_PROLOGUE
    float4 o = origSrc[i];
    if (pp->bypass != 0) {
        dst[i] = o;
        return;
    }
    float3 c = printSrc[i].xyz;
    if (grain_on_final(pp))
        c = grain_composite_pixel(pp, &pf->grainPsfV, pf->grain.strMul, LB_IMAGE(grainH), x, y, width, height, c, 1.0f);
    if (skin_indicator_active(pp) != 0)
        c = apply_skin_indicator(c, pp->skinIndTolerance, pp->skinIndOpacity);
    if (contrast_overlays_active(pp) != 0) {
        LBOverlayBox box = pf->overlayBox;
        if (overlay_box_contains(box, x, y))
            c = apply_overlay_box(c, box, x, y, pp->showContrastCurve != 0, pp->showWaveform != 0, pp->contrastAmount,
                                  pp->contrastPivot, pp->contrastToe, pp->contrastShoulder, pp->contrastType,
                                  get_lum709(preContrastSrc[i].xyz));
    }
    c = apply_master_mix(o.xyz, c, pp->masterMix);
    dst[i] = make_float4(c.x, c.y, c.z, o.w);
}

#undef LB_IMAGE
#undef LB_KERNEL_PROLOGUE

#endif /* LB_OPENCL */

#endif
