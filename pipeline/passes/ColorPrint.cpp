#include "pipeline/passes/ColorPrint.h"

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

ColorPrintSetup prepareColorPrint(const CpuFrame& frame)
{
    ColorPrintSetup s;
    if (frame.negativeGrain)
        s.grainPsf = makeGrainPsf(frame.grain, BlurAxis::Vertical);
    s.sphere = make_sphere_geom();
    const lut::CubeLut3D* lut = frame.printLut;
    if (lut != nullptr && lut->size >= 2) {
        const std::size_t n = std::size_t(lut->size);
        if (lut->data.size() == 4 * n * n * n)
            s.print = lut;
    }
    s.path = laneSimdPath();
    return s;
}

namespace {

// Grain in the negative, the colour stage and contrast, per pixel through the kernel functions
// (their powf, atan2f and cosf keep the C library's bits); writes the picture before contrast.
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

// The print LUT and its blend on N pixels at a time; the pixels after the last whole block, and
// rows without a print LUT, one at a time.
template <int N>
LB_LANES void printRowLanes(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    using L = Lanes<N>;
    const float strength = frame.params.printStrength;
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        alignas(32) float r[N], g[N], b[N];
        for (int k = 0; k < N; ++k) {
            const float3 c = contrastedPixel(frame, setup, stock, preContrast, x + k, y);
            r[k] = c.x, g[k] = c.y, b[k] = c.z;
        }
        const LaneRgb<N> c{L::load(r), L::load(g), L::load(b)};
        const LaneRgb<N> o = sampleTetrahedralLanes<N>(*setup.print, c);
        const LaneRgb<N> m{c.r + (o.r - c.r) * strength, c.g + (o.g - c.g) * strength, c.b + (o.b - c.b) * strength};
        for (int k = 0; k < N; ++k)
            lbStoreRgba(print + 4 * (x + k), make_float3(m.r[k], m.g[k], m.b[k]), orig[4 * (x + k) + 3]);
    }
    for (; x < frame.width; ++x) {
        float3 c = contrastedPixel(frame, setup, stock, preContrast, x, y);
        float3 printed;
        lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
        lbStoreRgba(print + 4 * x, apply_print_blend(c, printed, strength), orig[4 * x + 3]);
    }
}

__attribute__((target("avx2"))) void printRowAvx2(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    printRowLanes<8>(frame, setup, y);
}

void printRowSse2(const CpuFrame& frame, const ColorPrintSetup& setup, int y) { printRowLanes<4>(frame, setup, y); }

}  // namespace

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    if (setup.print != nullptr && setup.path == LaneSimd::Avx2)
        return printRowAvx2(frame, setup, y);
    if (setup.print != nullptr && setup.path == LaneSimd::Sse2)
        return printRowSse2(frame, setup, y);
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 c = contrastedPixel(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr) {
            float3 printed;
            lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, frame.params.printStrength);
        }
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}

}  // namespace lumbra::pipeline
