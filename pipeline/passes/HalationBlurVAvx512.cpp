// HalationBlurV's sixteen-float vectors: sixteen pixels of the Gaussian kernel, four of the
// exponential one. The build compiles this file alone
// for AVX-512; the pass calls it only where the processor has it.
#include "pipeline/passes/HalationBlurVRows.h"

namespace lumbra::pipeline {

void halationBlurVGaussianAvx512(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    blurStripGaussian<16>(frame, s, strip);
}

void halationBlurVExponentialAvx512(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    blurStripExponential<16>(frame, s, strip);
}

}  // namespace lumbra::pipeline
