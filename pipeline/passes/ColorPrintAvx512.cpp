// ColorPrint's sixteen-lane rows. The build compiles this file alone for AVX-512; the pass calls it
// only where the processor has it.
#include "pipeline/passes/ColorPrintRows.h"

namespace lumbra::pipeline {

void printSpanAvx512(const CpuFrame& frame, const ColorPrintSetup& setup, int y, int x0, int x1, float* print,
                     float* preContrast)
{
    printSpanLanes<16>(frame, setup, y, x0, x1, print, preContrast);
}

}  // namespace lumbra::pipeline
