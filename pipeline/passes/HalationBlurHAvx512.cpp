// HalationBlurH's four-pixel vectors for the exponential kernel. The build compiles this file alone
// for AVX-512; the pass calls it only where the processor has it.
#include "pipeline/passes/HalationBlurHRows.h"

namespace lumbra::pipeline {

void halationBlurHExponentialAvx512(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    if (frame.maskChannels == 1)
        halationBlurRowExponential<1, 16>(frame, s, y);
    else
        halationBlurRowExponential<4, 16>(frame, s, y);
}

}  // namespace lumbra::pipeline
