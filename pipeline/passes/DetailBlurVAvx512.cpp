// DetailBlurV's four-pixel vectors. The build compiles this file alone for AVX-512; the pass calls
// it only where the processor has it.
#include "pipeline/passes/DetailBlurVRows.h"

namespace lumbra::pipeline {

void detailBlurVStripAvx512(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    detailBlurStrip<16>(frame, s, strip);
}

}  // namespace lumbra::pipeline
