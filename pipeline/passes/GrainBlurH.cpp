#include "pipeline/passes/GrainBlurH.h"

GrainBlurHSetup prepareGrainBlurH(const CpuFrame&) { return {}; }

// Zero-radius PSF until the grain kernel lands.
void runGrainBlurHRow(const CpuFrame& frame, const GrainBlurHSetup&, int y)
{
    const float* in = frame.row(frame.a, y);
    float* out = frame.row(frame.d, y);
    for (int x = 0; x < frame.width; ++x)
        lbStoreRgba(out + 4 * x, lbLoadRgb(in + 4 * x), 1.0f);
}
