#include "pipeline/passes/GrainBlurH.h"

GrainBlurHSetup prepareGrainBlurH(const CpuFrame& frame)
{
    GrainBlurHSetup s;
    s.psf = makeGrainPsf(frame.grain);
    return s;
}

// Same tap order as grain_blur_h_pixel, one RGBA pixel per SSE vector; the interior of the row
// needs no edge clamp.
void runGrainBlurHRow(const CpuFrame& frame, const GrainBlurHSetup& setup, int y)
{
    const GrainPsf& psf = setup.psf;
    const int hw = psf.halfWin;
    const int width = frame.width;
    const float* in = frame.row(frame.a, y);
    float* out = frame.row(frame.d, y);
    alignas(16) float v[4];
    for (int x = 0; x < width; ++x) {
        __m128 acc = _mm_setzero_ps();
        if (x - hw >= 0 && x + hw < width) {
            const float* p = in + std::size_t(4) * std::size_t(x - hw);
            for (int k = 0; k <= 2 * hw; ++k, p += 4)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(psf.w[k])));
        } else {
            for (int d = -hw; d <= hw; ++d) {
                int xx = x + d;
                xx = xx < 0 ? 0 : (xx > width - 1 ? width - 1 : xx);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(in + std::size_t(4) * std::size_t(xx)),
                                                 _mm_set1_ps(psf.w[d + hw])));
            }
        }
        _mm_store_ps(v, grainPsfFinish(psf, acc));
        v[3] = 1.0f;
        _mm_storeu_ps(out + std::size_t(4) * std::size_t(x), _mm_load_ps(v));
    }
}
