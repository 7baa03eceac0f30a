#include "pipeline/passes/HalationBlurV.h"

HalationBlurVSetup prepareHalationBlurV(const CpuFrame&) { return {}; }

// Zero-radius blur until the halation kernel lands: the horizontal result passes through.
void runHalationBlurVRow(const CpuFrame& frame, const HalationBlurVSetup&, int y)
{
    const float* in = frame.row(frame.c, y);
    float* out = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        const float v = in[4 * x];
        out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = v;
    }
}
