#include "pipeline/passes/GrainGenerate.h"

GrainGenerateSetup prepareGrainGenerate(const CpuFrame&) { return {}; }

// An empty field until the grain kernel lands.
void runGrainGenerateRow(const CpuFrame& frame, const GrainGenerateSetup&, int y)
{
    float* out = frame.row(frame.a, y);
    for (int x = 0; x < frame.width; ++x)
        lbStoreRgba(out + 4 * x, make_float3(0.0f, 0.0f, 0.0f), 1.0f);
}
