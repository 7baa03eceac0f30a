// FilmStock's sixteen-lane rows. The build compiles this file alone for AVX-512; the pass calls it
// only where the processor has it.
#include "pipeline/passes/FilmStockRows.h"

namespace lumbra::pipeline {

void stockRowAvx512(const CpuFrame& frame, const FilmStockSetup& s, int y) { stockRowLanes<16>(frame, s, y); }

}  // namespace lumbra::pipeline
