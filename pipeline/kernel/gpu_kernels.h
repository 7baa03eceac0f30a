/* The ten GPU kernels: one work item per pixel, each a thin wrapper over the per-pixel maths of the
 * stage headers, so that a kernel computes what the CPU pass of the same name computes.
 *
 * Bindings, the same for every kernel: width at argument 0, height at 1, the parameter record by
 * value at 2, then the images (arrays of four-float pixels, pixel (x, y) at y * width + x) from 3
 * on, and last the frame's prepared constants (prepared_frame.h: the record, its tap table right
 * after it), which no work item derives again. The grid covers the frame rounded up to whole work groups; items outside the frame return at
 * once, and an item writes only its own pixel. Neighbour reads clamp to the frame and read only
 * images that earlier kernels wrote.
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

__kernel void PreHalationKernel(int width, int height, LumbraParams p, __global const float4* src,
                                __global float4* dstLin, __global float4* dstHal, __global const LBPreparedFrame* pf)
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

__kernel void HalationBlurHKernel(int width, int height, LumbraParams p, __global const float4* src,
                                  __global float4* dst, __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    dst[i] = halation_blur_h_pixel(LB_IMAGE(src), x, y, width, prepared_taps(pf), pf->halationH);
}

__kernel void HalationBlurVKernel(int width, int height, LumbraParams p, __global const float4* src,
                                  __global float4* dst, __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    dst[i] = (float4)(halation_blur_v_pixel(LB_IMAGE(src), x, y, width, height, prepared_taps(pf), pf->halationV,
                                            pf->halationGaussian));
}

__kernel void FilmStockKernel(int width, int height, LumbraParams p, __global const float4* linSrc,
                              __global const float4* halBlur, __global const float4* stockLut,
                              __global float4* dstStock, __global const LBPreparedFrame* pf)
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

__kernel void DetailBlurHKernel(int width, int height, LumbraParams p, __global const float4* src,
                                __global float4* dstA, __global float4* dstB, __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    float3 narrow = detail_blur_pixel(LB_IMAGE(src), x, y, width, height, 1, 0, prepared_taps(pf), pf->detailNarrowH);
    float3 wide = detail_blur_pixel(LB_IMAGE(src), x, y, width, height, 1, 0, prepared_taps(pf), pf->detailWideH);
    dstA[i] = make_float4(narrow.x, narrow.y, narrow.z, 1.0f);
    dstB[i] = make_float4(wide.x, wide.y, wide.z, 1.0f);
}

__kernel void DetailBlurVKernel(int width, int height, LumbraParams p, __global const float4* srcA,
                                __global const float4* srcB, __global float4* dstStock,
                                __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    float3 narrow = detail_blur_pixel(LB_IMAGE(srcA), x, y, width, height, 0, 1, prepared_taps(pf), pf->detailNarrowV);
    float3 wide = detail_blur_pixel(LB_IMAGE(srcB), x, y, width, height, 0, 1, prepared_taps(pf), pf->detailWideV);
    float3 c = stock_detail_combine(narrow, wide, pf->detailAmount);
    dstStock[i] = make_float4(c.x, c.y, c.z, dstStock[i].w);
}

__kernel void GrainGenerateKernel(int width, int height, LumbraParams p, __global float4* dstGrain,
                                  __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    LBGrainGeometry g = pf->grain;
    float3 c = grain_generate_pixel((float)(x + pp->originX), (float)(y + pp->originY), g.baseCellH, g.baseCell,
                                    pp->grainSeedHash, g.wFine, g.wMed, g.wClump, g.sat);
    dstGrain[i] = make_float4(c.x, c.y, c.z, 1.0f);
}

__kernel void GrainBlurHKernel(int width, int height, LumbraParams p, __global const float4* srcGrain,
                               __global float4* dstGrain, __global const LBPreparedFrame* pf)
{
    LB_KERNEL_PROLOGUE
    float3 c = grain_blur_h_pixel(LB_IMAGE(srcGrain), x, y, width, &pf->grainPsfH);
    dstGrain[i] = make_float4(c.x, c.y, c.z, 1.0f);
}

__kernel void ColorPrintKernel(int width, int height, LumbraParams p, __global const float4* origSrc,
                               __global const float4* stockSrc, __global const float4* printLut,
                               __global float4* dstPrint, __global float4* dstPreContrast,
                               __global const float4* grainH, __global const LBPreparedFrame* pf)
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
                                   __global const float4* printSrc, __global const float4* grainH,
                                   __global const float4* preContrastSrc, __global float4* dst,
                                   __global const LBPreparedFrame* pf)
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
