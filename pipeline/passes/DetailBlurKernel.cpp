/*
 * Builds the tap weights, their sums and the sharpening amount that the detail blurs share, with
 * both sigmas scaled to the frame width by the film stock kernel.
 */
#include "pipeline/passes/DetailBlurKernel.h"

#include "pipeline/kernel/film_stock.h"

namespace lumbra::pipeline {

namespace {

void fillWeights(std::vector<float>& weights, float& sum, float sigma, int halfWindow)
{
    // Half window 2 gives 5 taps in 20 floats, tap -2 at float 0 and tap 2 at float 16.
    weights.assign(4 * std::size_t(2 * halfWindow + 1), 0.0f);
    sum = 0.0f;
    for (int d = -halfWindow; d <= halfWindow; ++d) {
        const float w = detail_tap_weight(d, sigma, halfWindow);
        float* slot = &weights[4 * std::size_t(d + halfWindow)];
        slot[0] = slot[1] = slot[2] = slot[3] = w;
        // Added in the order detailSums uses, so a constant picture of 1 divides to exactly 1.
        sum += w;
    }
}

}  // namespace

DetailBlurKernel makeDetailBlurKernel(const CpuFrame& frame)
{
    const LumbraParams& p = frame.params;
    DetailBlurKernel k;
    const float3 sigmas = stock_detail_sigmas(&p, frame.width);
    k.narrowHalfWindow = detail_half_window(sigmas.x);
    k.wideHalfWindow = detail_half_window(sigmas.z);
    k.amount = stock_detail_amount(&p);
    fillWeights(k.narrowWeights, k.narrowSum, sigmas.x, k.narrowHalfWindow);
    fillWeights(k.wideWeights, k.wideSum, sigmas.z, k.wideHalfWindow);
    return k;
}

}  // namespace lumbra::pipeline
