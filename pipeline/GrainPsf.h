// The grain PSF on the CPU: the tap weights of the prepared frame, and the vertical half evaluated
// per pixel where the grain is consumed (ColorPrint in the negative, GrainComposite on the final
// image). Sums run over the taps in the same order as grain_blur_h_pixel / grain_vertical, so the
// result is bit-identical to those kernel functions.
#ifndef LUMBRA_PIPELINE_GRAIN_PSF_H
#define LUMBRA_PIPELINE_GRAIN_PSF_H

#include <emmintrin.h>

#include <cstddef>

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/grain.h"

namespace lumbra::pipeline {

// The frame's PSF of one axis, from the prepared frame.
using GrainPsf = LBGrainPsf;

// One RGBA pixel's worth of the normalised, gained sum; the alpha lane is carried along and ignored.
inline __m128 grainPsfFinish(const GrainPsf& psf, __m128 acc)
{
    return _mm_mul_ps(_mm_div_ps(acc, _mm_set1_ps(psf.norm)), _mm_set1_ps(psf.gain));
}

// grain_vertical at (x, y) of grainH (width x height RGBA), returned as one RGBA vector.
inline __m128 grainVerticalSse(const GrainPsf& psf, const float* grainH, int width, int height, int x, int y)
{
    const int hw = psf.halfWin;
    const std::size_t stride = std::size_t(4) * std::size_t(width);
    const float* col = grainH + std::size_t(4) * std::size_t(x);
    __m128 acc = _mm_setzero_ps();
    if (y - hw >= 0 && y + hw < height) {
        const float* p = col + std::size_t(y - hw) * stride;
        for (int k = 0; k <= 2 * hw; ++k, p += stride)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(psf.w[k])));
    } else {
        for (int d = -hw; d <= hw; ++d) {
            int yy = y + d;
            yy = yy < 0 ? 0 : (yy > height - 1 ? height - 1 : yy);
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(col + std::size_t(yy) * stride), _mm_set1_ps(psf.w[d + hw])));
        }
    }
    return grainPsfFinish(psf, acc);
}

inline float3 grainVerticalAt(const GrainPsf& psf, const float* grainH, int width, int height, int x, int y)
{
    alignas(16) float v[4];
    _mm_store_ps(v, grainVerticalSse(psf, grainH, width, height, x, y));
    return make_float3(v[0], v[1], v[2]);
}

// The grain composite where a pass consumes the grain: the vertical PSF of grainH (frame.d) at
// (x, y), laid onto c as apply_grain does. scale: kGrainNegativeScale in the negative, 1 on the
// final image.
inline float3 grainCompositeAt(const CpuFrame& frame, const GrainPsf& psf, int x, int y, float3 c, float scale)
{
    const float3 g = grainVerticalAt(psf, frame.d, frame.width, frame.height, x, y);
    return apply_grain(&frame.params, c, g, frame.grain().strMul, scale);
}

}  // namespace lumbra::pipeline

#endif
