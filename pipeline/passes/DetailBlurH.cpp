/*
 * Blurs one row at a time for the development detail, with a kernel built beforehand and shared by
 * the rows, and the vector width chosen on each call.
 */
#include "pipeline/passes/DetailBlurH.h"

#include "pipeline/passes/DetailBlurHRows.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

DetailBlurHSetup prepareDetailBlurH(const CpuFrame& frame)
{
    return {makeDetailBlurKernel(frame, BlurAxis::Horizontal)};
}

namespace {

LB_TARGET_AVX2 void blurRowAvx2(const CpuFrame& frame, const DetailBlurKernel& k, int y)
{
    detailBlurRow<8>(frame, k, y);
}

}  // namespace

void runDetailBlurHRow(const CpuFrame& frame, const DetailBlurHSetup& s, int y)
{
    switch (laneSimdPath()) {
    case LaneSimd::Avx512: detailBlurHRowAvx512(frame, s.kernel, y); break;
    case LaneSimd::Avx2: blurRowAvx2(frame, s.kernel, y); break;
    // Scalar lands here as well as Sse2: both take vectors of one pixel.
    default: detailBlurRow<4>(frame, s.kernel, y); break;
    }
}

}  // namespace lumbra::pipeline
