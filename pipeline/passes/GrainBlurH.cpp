#include "pipeline/passes/GrainBlurH.h"

namespace lumbra::pipeline {

GrainBlurHSetup prepareGrainBlurH(const CpuFrame& frame)
{
    GrainBlurHSetup s;
    s.psf = frame.constants().grainPsfH;
    s.path = laneSimdPath();
    return s;
}

namespace {

// W / 4 pixels of the row from x, as their grain_blur_h_pixel: RGB from the sum, alpha 1.
template <int W>
LB_LANES void blurPixels(const GrainPsf& psf, const float* in, float* out, int width, int x)
{
    using L = Lanes<W>;
    typename L::I rgb;
    for (int k = 0; k < W; ++k)
        rgb[k] = k % 4 != 3 ? -1 : 0;
    typename L::F sum[1];
    grainPsfSums<W, 1>(psf, in, 4, width, x, sum);
    L::store(out + std::size_t(4) * std::size_t(x), rgb ? sum[0] : 1.0f);
}

// Pixels x0 .. x1 - 1 of the row interior (every tap inside the row), W / 4 at a time; returns
// the pixel it stopped at.
template <int W>
LB_LANES int blurInteriorLanes(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1)
{
    int x = x0;
    for (; x + W / 4 <= x1; x += W / 4)
        blurPixels<W>(psf, in, out, width, x);
    return x;
}

LB_TARGET_AVX2 int blurInteriorAvx2(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1)
{
    return blurInteriorLanes<8>(psf, in, out, width, x0, x1);
}

LB_TARGET_AVX512 int blurInteriorAvx512(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1)
{
    return blurInteriorLanes<16>(psf, in, out, width, x0, x1);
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
        wideTo = setup.path == LaneSimd::Avx512 ? blurInteriorAvx512(psf, in, out, width, hw, width - hw)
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
