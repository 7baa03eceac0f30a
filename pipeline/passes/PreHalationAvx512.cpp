// PreHalation's sixteen-lane rows. The build compiles this file alone for AVX-512; the pass calls it
// only where the processor has it.
#include "pipeline/passes/PreHalationRows.h"

namespace lumbra::pipeline {

void preRowAvx512(const CpuFrame& frame, const PreHalationSetup& s, int y) { preRowLanes<16>(frame, s, y); }

}  // namespace lumbra::pipeline
