// ColorPrint's sixteen-lane rows. The build compiles this file alone for AVX-512; the pass calls it
// only where the processor has it.
#include "pipeline/passes/ColorPrintRows.h"

namespace lumbra::pipeline {

void printRowAvx512(const CpuFrame& frame, const ColorPrintSetup& setup, int y) { printRowLanes<16>(frame, setup, y); }

}  // namespace lumbra::pipeline
