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

// apply_grain with the four envelope smoothsteps in one vector and the three channels in another:
// the kernel's operations lane by lane (SSE min/max with a constant bound give the same values as
// lb_fminf/lb_fmaxf), so the same bits.
inline __m128 grainApplySse(const LumbraParams& p, __m128 c, __m128 g, float strMul, float scale)
{
    alignas(16) float cv[4];
    _mm_store_ps(cv, c);
    const float luma = lb_clampf(get_lum709(make_float3(cv[0], cv[1], cv[2])), 0.0f, 1.0f);
    const __m128 e0 = _mm_setr_ps(LB_GRAIN_TOE_E0, LB_GRAIN_HIGH_E0, LB_GRAIN_SHADOW_E0, LB_GRAIN_HIGH_BAND_E0);
    const __m128 e1 = _mm_setr_ps(LB_GRAIN_TOE_E1, LB_GRAIN_HIGH_E1, LB_GRAIN_SHADOW_E1, LB_GRAIN_HIGH_BAND_E1);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 t = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(luma), e0), _mm_max_ps(_mm_sub_ps(e1, e0), _mm_set1_ps(0.000001f)));
    t = _mm_min_ps(_mm_max_ps(t, zero), one);
    __m128 ss = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t)));
    alignas(16) float sv[4];
    _mm_store_ps(sv, ss);
    const float tonalEnv = grain_tonal_from_steps(luma, sv[0], sv[1], sv[2], sv[3], p.grainShadow, p.grainHighlight);
    const float amp = grain_amplitude(&p, strMul, tonalEnv, scale);
    const float hi = grain_ceiling(scale);
    __m128 w = _mm_add_ps(_mm_set1_ps(LB_GRAIN_CHANNEL_BASE),
                          _mm_mul_ps(_mm_set1_ps(LB_GRAIN_CHANNEL_SLOPE), _mm_sqrt_ps(_mm_max_ps(c, zero))));
    __m128 out = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(g, _mm_set1_ps(amp)), w));
    return _mm_min_ps(_mm_max_ps(out, zero), _mm_set1_ps(hi));
}

// The grain composite where a pass consumes the grain: the vertical PSF of grainH (frame.d) at
// (x, y), laid onto c as apply_grain does. scale: kGrainNegativeScale in the negative, 1 on the
// final image.
inline float3 grainCompositeAt(const CpuFrame& frame, const GrainPsf& psf, int x, int y, float3 c, float scale)
{
    __m128 g = grainVerticalSse(psf, frame.d, frame.width, frame.height, x, y);
    alignas(16) float v[4];
    _mm_store_ps(v, grainApplySse(frame.params, _mm_setr_ps(c.x, c.y, c.z, 0.0f), g, frame.grain().strMul, scale));
    return make_float3(v[0], v[1], v[2]);
}

}  // namespace lumbra::pipeline

#endif
