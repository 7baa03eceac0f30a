/*
 * Turns the negative into the print, with the vector width picked for each span at run time. The
 * prepare functions gather what the rows share, and the row functions only read it. The output
 * path prints short spans into a stack buffer and composites each one at once, while
 * runColorPrintRow fills whole rows of planes a and b.
 */
#include "pipeline/passes/ColorPrint.h"

#include <algorithm>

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
        // The product is formed in std::size_t, not int. A table of size 33 must hold 4 * 35937 =
        // 143748 floats; on a mismatch print stays null and the print step is skipped.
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
    if (setup.path == LaneSimd::Avx512)
        printSpanAvx512(frame, setup, y, x0, x1, print, preContrast);
    else if (setup.path == LaneSimd::Avx2)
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
    // The window is cut to the frame's columns; if nothing is left, x0 >= x1 and the loop below
    // does not run.
    const int x0 = std::max(frame.windowX0, 0), x1 = std::min(frame.windowX1, frame.width);
    const bool keepPreContrast = compositeReadsPreContrast(setup.composite, y);
    alignas(64) float print[4 * kOutputSpan];
    alignas(64) float preContrast[4 * kOutputSpan];
    // Columns 10 .. 149 go as 10 .. 73, 74 .. 137 and 138 .. 149. Both buffers are indexed from
    // s0, so each span starts again at their first float.
    for (int s0 = x0; s0 < x1; s0 += kOutputSpan) {
        const int s1 = std::min(s0 + kOutputSpan, x1);
        printSpan(frame, setup.print, y, s0, s1, print, keepPreContrast ? preContrast : nullptr);
        // Where keepPreContrast is false, preContrast holds no valid pixels.
        compositeSpan(frame, setup.composite, y, s0, s1, print, preContrast);
    }
}

}  // namespace lumbra::pipeline
