#include "pipeline/passes/ColorPrint.h"

#include "pipeline/passes/ColorPrintRows.h"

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

namespace {

__attribute__((target("avx2"))) void printRowAvx2(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    printRowLanes<8>(frame, setup, y);
}

void printRowSse2(const CpuFrame& frame, const ColorPrintSetup& setup, int y) { printRowLanes<4>(frame, setup, y); }
}  // namespace

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    if (setup.path == LaneSimd::Avx512)
        return printRowAvx512(frame, setup, y);
    if (setup.path == LaneSimd::Avx2)
        return printRowAvx2(frame, setup, y);
    if (setup.path == LaneSimd::Sse2)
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
