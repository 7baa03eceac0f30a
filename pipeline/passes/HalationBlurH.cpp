#include "pipeline/passes/HalationBlurH.h"

#include <algorithm>

HalationBlurHSetup prepareHalationBlurH(const CpuFrame& frame) { return {makeHalationBlurKernel(frame)}; }

void runHalationBlurHRow(const CpuFrame& frame, const HalationBlurHSetup& s, int y)
{
    const HalationBlurKernel& k = s.kernel;
    const float* in = frame.row(frame.b, y);
    float* out = frame.row(frame.c, y);
    const int last = frame.width - 1;
    const int hw = k.halfWindow;
    for (int x = 0; x < frame.width; ++x) {
        float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        for (int d = -hw; d <= hw; ++d) {
            const float v = in[4 * std::clamp(x + d, 0, last)];
            sum += k.weights[std::size_t(d + hw)] * v;
        }
        float4 r = halationNormalise(sum, k.weightSum);
        float* o = out + 4 * x;
        if (k.gaussian) {
            o[0] = o[1] = o[2] = o[3] = r.x;
        } else {
            o[0] = r.x;
            o[1] = r.y;
            o[2] = r.z;
            o[3] = r.w;
        }
    }
}
