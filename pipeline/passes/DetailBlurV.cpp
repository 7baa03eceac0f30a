/*
 * Sets up the vertical detail blur once per frame, then runs each column strip through the same
 * template at sixteen, eight or four floats a vector.
 */
#include "pipeline/passes/DetailBlurV.h"

#include "pipeline/passes/DetailBlurVRows.h"
#include "pipeline/passes/LaneSimd.h"
#include "pipeline/passes/StripLayout.h"

namespace lumbra::pipeline {

DetailBlurVSetup prepareDetailBlurV(const CpuFrame& frame)
{
    // Four floats a pixel, as the strip rows assume in their offsets; b and d must be laid out the
    // same way.
    const StripLayout layout(frame.width, frame.height, 4);
    return {makeDetailBlurKernel(frame, BlurAxis::Vertical), layout, layout.count()};
}

namespace {

LB_TARGET_AVX2 void blurStripAvx2(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    detailBlurStrip<8>(frame, s, strip);
}

}  // namespace

void runDetailBlurVStrip(const CpuFrame& frame, const DetailBlurVSetup& s, int strip)
{
    switch (laneSimdPath()) {
    case LaneSimd::Avx512: detailBlurVStripAvx512(frame, s, strip); break;
    case LaneSimd::Avx2: blurStripAvx2(frame, s, strip); break;
    default: detailBlurStrip<4>(frame, s, strip); break;
    }
}

}  // namespace lumbra::pipeline
