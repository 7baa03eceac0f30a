// GrainBlurH's row bodies: the PSF sums of one pixel and of several in a wider vector
// (GrainBlurH.cpp, GrainBlurHAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_BLUR_H_ROWS_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_BLUR_H_ROWS_H

#include <cstddef>

#include "pipeline/passes/GrainBlurH.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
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

}  // namespace

// blurInteriorLanes<16>, built for AVX-512 in GrainBlurHAvx512.cpp; only for a processor that has it.
int grainBlurInteriorAvx512(const GrainPsf& psf, const float* in, float* out, int width, int x0, int x1);

}  // namespace lumbra::pipeline

#endif
