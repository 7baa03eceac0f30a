#include "pipeline/passes/DetailBlurH.h"

DetailBlurHSetup prepareDetailBlurH(const CpuFrame&) { return {}; }

// Zero-radius blurs until the detail kernel lands: both sums are the pixel itself.
void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup&, int y)
{
    const float* in = frame.row(frame.c, y);
    float* narrow = frame.row(frame.b, y);
    float* wide = frame.row(frame.d, y);
    for (int x = 0; x < frame.width; ++x) {
        const float3 v = lbLoadRgb(in + 4 * x);
        lbStoreRgba(narrow + 4 * x, v, 1.0f);
        lbStoreRgba(wide + 4 * x, v, 1.0f);
    }
}
