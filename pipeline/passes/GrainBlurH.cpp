#include "pipeline/passes/GrainBlurH.h"

#include <immintrin.h>

namespace lumbra::pipeline {

GrainBlurHSetup prepareGrainBlurH(const CpuFrame& frame)
{
    GrainBlurHSetup s;
    s.psf = frame.constants().grainPsfH;
    s.path = laneSimdPath();
    return s;
}

namespace {

// Pixels x0 .. x1 - 1 of the row interior (every tap inside the row), two at a time.
__attribute__((target("avx2"))) int blurInteriorAvx2(const GrainPsf& psf, const float* in, float* out, int x0, int x1)
{
    const int hw = psf.halfWin;
    const __m256 rgbMask = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const __m256 alphaOne = _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1);
    const __m256 norm = _mm256_set1_ps(psf.norm), gain = _mm256_set1_ps(psf.gain);
    int x = x0;
    for (; x + 2 <= x1; x += 2) {
        const float* p = in + std::size_t(4) * std::size_t(x - hw);
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k <= 2 * hw; ++k, p += 4)
            acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_set1_ps(psf.w[k])));
        __m256 r = _mm256_mul_ps(_mm256_div_ps(acc, norm), gain);
        _mm256_storeu_ps(out + std::size_t(4) * std::size_t(x), _mm256_or_ps(_mm256_and_ps(r, rgbMask), alphaOne));
    }
    return x;
}

}  // namespace

// Same tap order as grain_blur_h_pixel, one RGBA pixel per SSE vector (two per AVX2 vector in
// the interior, where no tap needs the edge clamp).
void runGrainBlurHRow(const CpuFrame& frame, const GrainBlurHSetup& setup, int y)
{
    const GrainPsf& psf = setup.psf;
    const int hw = psf.halfWin;
    const int width = frame.width;
    const float* in = frame.row(frame.a, y);
    float* out = frame.row(frame.d, y);
    int avxFrom = width, avxTo = width;
    if (setup.path == LaneSimd::Avx2 && width - hw > hw) {
        avxFrom = hw;
        avxTo = blurInteriorAvx2(psf, in, out, hw, width - hw);
    }
    // RGB from the sum, alpha 1, without a round trip through memory
    const __m128 rgbMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 alphaOne = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    for (int x = 0; x < width; ++x) {
        if (x == avxFrom)
            x = avxTo;
        if (x >= width)
            break;
        __m128 acc = _mm_setzero_ps();
        if (x - hw >= 0 && x + hw < width) {
            const float* p = in + std::size_t(4) * std::size_t(x - hw);
            for (int k = 0; k <= 2 * hw; ++k, p += 4)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(psf.w[k])));
        } else {
            for (int d = -hw; d <= hw; ++d) {
                int xx = x + d;
                xx = xx < 0 ? 0 : (xx > width - 1 ? width - 1 : xx);
                acc = _mm_add_ps(
                    acc, _mm_mul_ps(_mm_loadu_ps(in + std::size_t(4) * std::size_t(xx)), _mm_set1_ps(psf.w[d + hw])));
            }
        }
        __m128 r = _mm_or_ps(_mm_and_ps(grainPsfFinish(psf, acc), rgbMask), alphaOne);
        _mm_storeu_ps(out + std::size_t(4) * std::size_t(x), r);
    }
}

}  // namespace lumbra::pipeline
