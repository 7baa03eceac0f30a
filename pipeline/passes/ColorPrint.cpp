#include "pipeline/passes/ColorPrint.h"

#include <algorithm>

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/passes/GrainLanes.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

ColorPrintSetup prepareColorPrint(const CpuFrame& frame)
{
    ColorPrintSetup s;
    s.grainPsf = frame.constants().grainPsfV;
    s.sphere = sphere_geom_of(frame.constants().sphere);
    const lut::CubeLut3D* lut = frame.printLut;
    if (lut != nullptr && lut->size >= 2) {
        const std::size_t n = std::size_t(lut->size);
        if (lut->data.size() == 4 * n * n * n)
            s.print = lut;
    }
    s.path = laneSimdPath();
    return s;
}

ColorPrintOutputSetup prepareColorPrintOutput(const CpuFrame& frame)
{
    return {prepareColorPrint(frame), prepareGrainComposite(frame)};
}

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

__attribute__((target("avx2"))) void printSpanAvx2(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0,
                                                   int x1, float* print, float* preContrast)
{
    printSpanLanes<8>(frame, setup, y, x0, x1, print, preContrast);
}

void printSpanSse2(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
                   float* preContrast)
{
    printSpanLanes<4>(frame, setup, y, x0, x1, print, preContrast);
}

void printSpan(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
               float* preContrast)
{
    if (setup.path == LaneSimd::Avx2)
        printSpanAvx2(frame, setup, y, x0, x1, print, preContrast);
    else if (setup.path == LaneSimd::Sse2)
        printSpanSse2(frame, setup, y, x0, x1, print, preContrast);
    else
        printSpanScalar(frame, setup, y, x0, x1, print, preContrast);
}

// Pixels of the print a span of the output row holds on the stack: a few cache lines, read back by
// the composite while they are still in the nearest cache.
constexpr int kOutputSpan = 64;

}  // namespace

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    printSpan(frame, setup, y, 0, frame.width, frame.row(frame.a, y), frame.row(frame.b, y));
}

void runColorPrintOutputRow(const CpuFrame& frame, const ColorPrintOutputSetup& setup, int y)
{
    // Only the render window of the host's output is written, and nothing else reads the print.
    if (y < frame.windowY0 || y >= frame.windowY1)
        return;
    const int x0 = std::max(frame.windowX0, 0), x1 = std::min(frame.windowX1, frame.width);
    const bool keepPreContrast = compositeReadsPreContrast(setup.composite, y);
    alignas(64) float print[4 * kOutputSpan];
    alignas(64) float preContrast[4 * kOutputSpan];
    for (int s0 = x0; s0 < x1; s0 += kOutputSpan) {
        const int s1 = std::min(s0 + kOutputSpan, x1);
        printSpan(frame, setup.print, y, s0, s1, print, keepPreContrast ? preContrast : nullptr);
        compositeSpan(frame, setup.composite, y, s0, s1, print, preContrast);
    }
}

}  // namespace lumbra::pipeline
