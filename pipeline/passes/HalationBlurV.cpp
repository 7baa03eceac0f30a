#include "pipeline/passes/HalationBlurV.h"

#include "pipeline/kernel/halation.h"
#include "pipeline/passes/HalationBlurVRows.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

namespace {

using L4 = Lanes<4>;

// Exponential kernel: a vector is one pixel's four Gaussians.
void blurStripExponential(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    const int n = s.layout.widthOf(strip), x0 = s.layout.stripWidth * strip, last = frame.height - 1;
    const float* in = frame.c + s.layout.offset(strip, 0);
    const std::size_t pitch = 4 * std::size_t(n);
    const int mc = frame.maskChannels;
    auto finish = [&](L4::F sum, float* out) {
        const L4::F g = sum / s.divisor;
        const float glow = halation_exp_combine(make_float4(g[0], g[1], g[2], g[3]));
        if (mc == 1)
            *out = glow;
        else
            L4::store(out, L4::splat(glow));
    };
    for (int y = 0; y < frame.height; ++y) {
        // The output rows of a strip are a row pitch apart, where the hardware does not look ahead.
        if (y + kPrefetchRows < frame.height)
            lbPrefetchFloats(frame.maskRow(y + kPrefetchRows) + mc * x0, mc * n);
        float* out = frame.maskRow(y) + mc * x0;
        if (n == 8) {
            L4::F sum[8];
            sumWindow<8, 4>(in, pitch, s.kernel, y, last, sum);
            for (int j = 0; j < 8; ++j)
                finish(sum[j], out + mc * j);
        } else {
            for (int j = 0; j < n; ++j) {
                L4::F sum[1];
                sumWindow<1, 4>(in + 4 * j, pitch, s.kernel, y, last, sum);
                finish(sum[0], out + mc * j);
            }
        }
    }
}

LB_TARGET_AVX2 void blurStripGaussianAvx2(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    blurStripGaussian<8>(frame, s, strip);
}

}  // namespace

HalationBlurVSetup prepareHalationBlurV(const CpuFrame& frame)
{
    HalationBlurKernel k = makeHalationBlurKernel(frame, BlurAxis::Vertical);
    const L4::F divisor = halationDivisor(k.weightSum);
    const StripLayout layout = halationStripLayout(frame, k);
    return {k, divisor, layout, layout.count()};
}

void runHalationBlurVStrip(const CpuFrame& frame, const HalationBlurVSetup& s, int strip)
{
    const LaneSimd path = laneSimdPath();
    if (!s.kernel.gaussian)
        blurStripExponential(frame, s, strip);
    else if (path == LaneSimd::Avx512)
        halationBlurVGaussianAvx512(frame, s, strip);
    else if (path == LaneSimd::Avx2)
        blurStripGaussianAvx2(frame, s, strip);
    else
        blurStripGaussian<4>(frame, s, strip);
}

}  // namespace lumbra::pipeline
