#include "pipeline/passes/HalationBlurH.h"

HalationBlurHSetup prepareHalationBlurH(const CpuFrame&) { return {}; }

// Zero-radius blur until the halation kernel lands: the mask passes through.
void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup&, int y)
{
    const float* in = frame.row(frame.b, y);
    float* out = frame.row(frame.c, y);
    for (int x = 0; x < frame.width; ++x) {
        const float v = in[4 * x];
        out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = v;
    }
}
