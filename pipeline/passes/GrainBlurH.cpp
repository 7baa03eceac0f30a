#include "pipeline/passes/GrainBlurH.h"

#include "pipeline/passes/GrainBlurHRows.h"

namespace lumbra::pipeline {

GrainBlurHSetup prepareGrainBlurH(const CpuFrame& frame)
{
    GrainBlurHSetup s;
    s.psf = frame.constants().grainPsfH;
    s.path = laneSimdPath();
    return s;
}

namespace {

LB_TARGET_AVX2 int blurInteriorAvx2(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1)
{
    return blurInteriorLanes<8>(psf, in, out, width, x0, x1);
}

}  // namespace

// One pixel a four-float vector, several a wider vector in the row interior, where no tap needs
// the edge clamp; the same sums either way.
void runGrainBlurHRow(const CpuFrame& frame, const GrainBlurHSetup& setup, int y)
{
    const GrainPsf& psf = setup.psf;
    const int hw = psf.halfWin;
    const int width = frame.width;
    const float* in = frame.row(frame.a, y);
    float* out = frame.row(frame.d, y);
    int wideFrom = width, wideTo = width;
    if (setup.path >= LaneSimd::Avx2 && width - hw > hw) {
        wideFrom = hw;
        wideTo = setup.path == LaneSimd::Avx512 ? grainBlurInteriorAvx512(psf, in, out, width, hw, width - hw)
                                                : blurInteriorAvx2(psf, in, out, width, hw, width - hw);
    }
    for (int x = 0; x < width; ++x) {
        if (x == wideFrom)
            x = wideTo;
        if (x >= width)
            break;
        blurPixels<4>(psf, in, out, width, x);
    }
}

}  // namespace lumbra::pipeline
