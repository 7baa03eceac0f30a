/*
 * Picks the narrow and wide taps of one axis from the frame's prepared constants and bundles them
 * with the detail amount for the blur loops.
 */
#include "pipeline/passes/DetailBlurKernel.h"

namespace lumbra::pipeline {

DetailBlurKernel makeDetailBlurKernel(const CpuFrame& frame, BlurAxis axis)
{
    const LBPreparedFrame& f = frame.constants();
    const bool h = axis == BlurAxis::Horizontal;
    const LBBlurTaps& narrow = h ? f.detailNarrowH : f.detailNarrowV;
    const LBBlurTaps& wide = h ? f.detailWideH : f.detailWideV;
    DetailBlurKernel k;
    k.narrowHalfWindow = narrow.halfWindow;
    k.wideHalfWindow = wide.halfWindow;
    k.amount = f.detailAmount;
    // Pointers into the frame's tap table, so the kernel must not outlive it.
    k.narrowWeights = frame.taps(narrow);
    k.wideWeights = frame.taps(wide);
    k.narrowSum = narrow.sum[0];
    k.wideSum = wide.sum[0];
    return k;
}

}  // namespace lumbra::pipeline
