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
// stores the picture before contrast where preContrast is not null.
inline float3 contrastedPixel(const CpuFrame& frame, const ColorPrintSetup& setup, const float* stock,
                              float* preContrast, int x, int y)
{
    const LumbraParams& p = frame.params;
    float3 c = lbLoadRgb(stock + 4 * x);
    if (frame.negativeGrain)
        c = grainCompositeAt(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
    if (p.enableColors != 0)
        c = apply_color_stage(c, &p, setup.sphere);
    if (preContrast != nullptr)
        lbStoreRgba(preContrast, c, 1.0f);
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
    if (preContrast != nullptr)
        Lanes<N>::storeRgba(preContrast, c.x, c.y, c.z, Lanes<N>::splat(1.0f));
    return lanes::apply_contrast_stage(c, &p);
}

// Pixels x0 .. x1 - 1 of row y one at a time; pixel x of the print at print + 4 (x - x0), of the
// picture before contrast likewise unless preContrast is null.
void printSpanScalar(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
                     float* preContrast)
{
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    for (int x = x0; x < x1; ++x) {
        float* pre = preContrast != nullptr ? preContrast + 4 * (x - x0) : nullptr;
        float3 c = contrastedPixel(frame, setup, stock, pre, x, y);
        if (setup.print != nullptr) {
            float3 printed;
            lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, frame.params.printStrength);
        }
        lbStoreRgba(print + 4 * (x - x0), c, orig[4 * x + 3]);
    }
}

// The same N pixels at a time through grain, colour, contrast, the print LUT and its blend; the
// pixels after the last whole block one at a time.
template <int N>
LB_LANES void printSpanLanes(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
                             float* preContrast)
{
    const float strength = frame.params.printStrength;
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    int x = x0;
    for (; x + N <= x1; x += N) {
        float* pre = preContrast != nullptr ? preContrast + 4 * (x - x0) : nullptr;
        LaneF3<N> m = contrastedLanes<N>(frame, setup, stock, pre, x, y);
        if (setup.print != nullptr)
            m = lanes::apply_print_blend(m, sampleTetrahedralLanes<N>(*setup.print, m), strength);
        typename Lanes<N>::F alpha;
        for (int k = 0; k < N; ++k)
            alpha[k] = orig[4 * (x + k) + 3];
        Lanes<N>::storeRgba(print + 4 * (x - x0), m.x, m.y, m.z, alpha);
    }
    if (x < x1)
        printSpanScalar(frame, setup, y, x, x1, print + 4 * (x - x0),
                        preContrast != nullptr ? preContrast + 4 * (x - x0) : nullptr);
}

}  // namespace

// printSpanLanes<16>, built for AVX-512 in ColorPrintAvx512.cpp; only for a processor that has it.
void printSpanAvx512(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
                     float* preContrast);

}  // namespace lumbra::pipeline

#endif
