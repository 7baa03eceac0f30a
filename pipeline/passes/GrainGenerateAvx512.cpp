// GrainGenerate's sixteen-lane rows. The build compiles this file alone for AVX-512; the pass calls
// it only where the processor has it.
#include "pipeline/passes/GrainGenerateRows.h"

namespace lumbra::pipeline {

void grainLatticeAvx512(uint ux0, int n, uint r, uint q, float* g) { latticeLanes<16>(ux0, n, r, q, g); }

void grainInterpAvx512(const GrainOctave& o, const OctaveTile& t, int n, float* out) { interpLanes<16>(o, t, n, out); }

int grainGaussAvx512(const uint* h1, const uint* h2, int n, float* out) { return gaussLanes<16>(h1, h2, n, out); }

}  // namespace lumbra::pipeline
