#include "pipeline/passes/HalationBlurV.h"

#include <algorithm>

#include "pipeline/kernel/halation.h"

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame) { return {makeHalationBlurKernel(frame)}; }

void runHalationBlurVRow(const CpuFrame& frame, const HalationBlurVSetup& s, int y)
{
    const HalationBlurKernel& k = s.kernel;
    const int width = frame.width;
    const int last = frame.height - 1;
    const int hw = k.halfWindow;
    float* out = frame.row(frame.b, y);
    // The output row holds the running sums, tap after tap, so that every source row is read
    // front to back.
    std::fill(out, out + 4 * std::size_t(width), 0.0f);
    for (int d = -hw; d <= hw; ++d) {
        const float* in = frame.row(frame.c, std::clamp(y + d, 0, last));
        const float4 w = k.weights[std::size_t(d + hw)];
        for (int x = 0; x < width; ++x) {
            float* o = out + 4 * x;
            const float* v = in + 4 * x;
            o[0] += v[0] * w.x;
            o[1] += v[1] * w.y;
            o[2] += v[2] * w.z;
            o[3] += v[3] * w.w;
        }
    }
    for (int x = 0; x < width; ++x) {
        float* o = out + 4 * x;
        const float4 g = halationNormalise(make_float4(o[0], o[1], o[2], o[3]), k.weightSum);
        const float scatter = k.gaussian ? g.x : halation_exp_combine(g);
        o[0] = o[1] = o[2] = o[3] = scatter;
    }
}
