// GrainBlurH's four-pixel vectors. The build compiles this file alone for AVX-512; the pass calls it
// only where the processor has it.
#include "pipeline/passes/GrainBlurHRows.h"

namespace lumbra::pipeline {

int grainBlurInteriorAvx512(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1)
{
    return blurInteriorLanes<16>(psf, in, out, width, x0, x1);
}

}  // namespace lumbra::pipeline
