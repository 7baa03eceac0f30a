#include "pipeline/passes/DetailBlurV.h"

DetailBlurVSetup prepareDetailBlurV(const CpuFrame&) { return {}; }

// Zero-radius blurs and no sharpening until the detail kernel lands: the stock image stays.
void runDetailBlurVRow(const CpuFrame& frame, const DetailBlurVSetup&, int y)
{
    const float* narrow = frame.row(frame.b, y);
    float* out = frame.row(frame.c, y);
    for (int x = 0; x < frame.width; ++x)
        lbStoreRgb(out + 4 * x, lbLoadRgb(narrow + 4 * x));
}
