// ColorPrint's row bodies: the kernel functions per pixel, and the same on N lanes for every vector
// width (ColorPrint.cpp, ColorPrintAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_COLOR_PRINT_ROWS_H
#define LUMBRA_PIPELINE_PASSES_COLOR_PRINT_ROWS_H

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/GrainLanes.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// Grain in the negative, the colour stage and contrast, per pixel through the kernel functions;
// writes the picture before contrast.
inline float3 contrastedPixel(const CpuFrame& frame, const ColorPrintSetup& setup, const float* stock,
                              float* preContrast, int x, int y)
{
    const LumbraParams& p = frame.params;
    float3 c = lbLoadRgb(stock + 4 * x);
    if (frame.negativeGrain)
        c = grainCompositeAt(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
    if (p.enableColors != 0)
        c = apply_color_stage(c, &p, setup.sphere);
    lbStoreRgba(preContrast + 4 * x, c, 1.0f);
    return apply_contrast_stage(c, &p);
}

// Grain in the negative, the colour stage and contrast on N pixels from x, as contrastedPixel.
template <int N>
LB_LANES LaneF3<N> contrastedLanes(const CpuFrame& frame, const ColorPrintSetup& setup, const float* stock,
                                   float* preContrast, int x, int y)
{
    const LumbraParams& p = frame.params;
    typename Lanes<N>::F px[4];
    Lanes<N>::loadRgba(stock + 4 * x, px);
    LaneF3<N> c{px[0], px[1], px[2]};
    if (frame.negativeGrain)
        c = grainCompositeLanes<N>(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
    if (p.enableColors != 0)
        c = lanes::apply_color_stage(c, &p, setup.sphere);
    Lanes<N>::storeRgba(preContrast + 4 * x, c.x, c.y, c.z, Lanes<N>::splat(1.0f));
    return lanes::apply_contrast_stage(c, &p);
}

// N pixels at a time through grain, colour, contrast, the print LUT and its blend; the pixels
// after the last whole block one at a time.
template <int N>
LB_LANES void printRowLanes(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    const float strength = frame.params.printStrength;
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        LaneF3<N> m = contrastedLanes<N>(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr)
            m = lanes::apply_print_blend(m, sampleTetrahedralLanes<N>(*setup.print, m), strength);
        typename Lanes<N>::F alpha;
        for (int k = 0; k < N; ++k)
            alpha[k] = orig[4 * (x + k) + 3];
        Lanes<N>::storeRgba(print + 4 * x, m.x, m.y, m.z, alpha);
    }
    for (; x < frame.width; ++x) {
        float3 c = contrastedPixel(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr) {
            float3 printed;
            lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, strength);
        }
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}

}  // namespace

// printRowLanes<16>, built for AVX-512 in ColorPrintAvx512.cpp; only for a processor that has it.
void printRowAvx512(const CpuFrame& frame, const ColorPrintSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
