// DetailBlurH's four-pixel vectors. The build compiles this file alone for AVX-512; the pass calls
// it only where the processor has it.
#include "pipeline/passes/DetailBlurHRows.h"

namespace lumbra::pipeline {

void detailBlurHRowAvx512(const CpuFrame& frame, const DetailBlurKernel& k, int y) { detailBlurRow<16>(frame, k, y); }

}  // namespace lumbra::pipeline
