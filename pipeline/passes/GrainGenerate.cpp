#include "pipeline/passes/GrainGenerate.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>

// The field of grain_generate_pixel, computed a row at a time. Within a row every octave reads
// only two lattice rows, and neighbouring pixels share lattice points, so the Gaussian draws are
// made once per lattice point of a tile of the row (the hashes four or eight lanes at a time) and
// each pixel then interpolates between them. The per-pixel arithmetic is the kernel's own
// (same expressions, same order), so the field is identical to the per-pixel definition.

namespace {

constexpr int kTile = 128;
// Lattice points a tile can touch: the finest grid is 1.04 / 0.5 cells a pixel.
constexpr int kTileLattice = 3 * kTile + 8;

void hashLanesScalar(uint ux0, int n, uint r, uint q, uint* a, uint* b)
{
    for (int k = 0; k < n; ++k) {
        uint ux = ux0 + (uint)k;
        a[k] = pcg_hash(ux ^ r);
        b[k] = pcg_hash((ux + LB_GRAIN_U2_OFFSET_X) ^ q);
    }
}

// 32-bit lane products, which SSE2 lacks: even and odd lanes through the 64-bit multiply.
inline __m128i mulLo32Sse2(__m128i a, __m128i k)
{
    __m128i even = _mm_mul_epu32(a, k);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Lane-wise select of v >> 1, 2, 4, 8 by the bits of the state's top nibble: together with the
// fixed shift of 4 that is the hash's data-dependent shift, which SSE2 has no instruction for.
inline __m128i shiftBy(__m128i v, __m128i state, int bit, int amount)
{
    __m128i m = _mm_srai_epi32(_mm_slli_epi32(state, 3 - bit), 31);
    return _mm_or_si128(_mm_andnot_si128(m, v), _mm_and_si128(m, _mm_srl_epi32(v, _mm_cvtsi32_si128(amount))));
}

inline __m128i pcgHashSse2(__m128i v)
{
    const __m128i mulState = _mm_set1_epi32((int)747796405u);
    const __m128i incState = _mm_set1_epi32((int)2891336453u);
    const __m128i mulWord = _mm_set1_epi32((int)277803737u);
    __m128i state = _mm_add_epi32(mulLo32Sse2(v, mulState), incState);
    __m128i t = _mm_srli_epi32(state, 4);
    t = shiftBy(t, state, 0, 1);
    t = shiftBy(t, state, 1, 2);
    t = shiftBy(t, state, 2, 4);
    t = shiftBy(t, state, 3, 8);
    __m128i word = mulLo32Sse2(_mm_xor_si128(t, state), mulWord);
    return _mm_xor_si128(_mm_srli_epi32(word, 22), word);
}

void hashLanesSse2(uint ux0, int n, uint r, uint q, uint* a, uint* b)
{
    const __m128i vr = _mm_set1_epi32((int)r), vq = _mm_set1_epi32((int)q);
    const __m128i off = _mm_set1_epi32((int)LB_GRAIN_U2_OFFSET_X);
    __m128i ux = _mm_add_epi32(_mm_set1_epi32((int)ux0), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i four = _mm_set1_epi32(4);
    int k = 0;
    for (; k + 4 <= n; k += 4, ux = _mm_add_epi32(ux, four)) {
        _mm_storeu_si128((__m128i*)(a + k), pcgHashSse2(_mm_xor_si128(ux, vr)));
        _mm_storeu_si128((__m128i*)(b + k), pcgHashSse2(_mm_xor_si128(_mm_add_epi32(ux, off), vq)));
    }
    hashLanesScalar(ux0 + (uint)k, n - k, r, q, a + k, b + k);
}

__attribute__((target("avx2"))) inline __m256i pcgHashAvx2(__m256i v)
{
    __m256i state = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32((int)747796405u)),
                                     _mm256_set1_epi32((int)2891336453u));
    __m256i shift = _mm256_add_epi32(_mm256_srli_epi32(state, 28), _mm256_set1_epi32(4));
    __m256i word = _mm256_mullo_epi32(_mm256_xor_si256(_mm256_srlv_epi32(state, shift), state),
                                      _mm256_set1_epi32((int)277803737u));
    return _mm256_xor_si256(_mm256_srli_epi32(word, 22), word);
}

__attribute__((target("avx2"))) void hashLanesAvx2(uint ux0, int n, uint r, uint q, uint* a, uint* b)
{
    const __m256i vr = _mm256_set1_epi32((int)r), vq = _mm256_set1_epi32((int)q);
    const __m256i off = _mm256_set1_epi32((int)LB_GRAIN_U2_OFFSET_X);
    __m256i ux = _mm256_add_epi32(_mm256_set1_epi32((int)ux0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    int k = 0;
    for (; k + 8 <= n; k += 8, ux = _mm256_add_epi32(ux, eight)) {
        _mm256_storeu_si256((__m256i*)(a + k), pcgHashAvx2(_mm256_xor_si256(ux, vr)));
        _mm256_storeu_si256((__m256i*)(b + k), pcgHashAvx2(_mm256_xor_si256(_mm256_add_epi32(ux, off), vq)));
    }
    hashLanesScalar(ux0 + (uint)k, n - k, r, q, a + k, b + k);
}

void hashLanes(GrainSimd simd, uint ux0, int n, uint r, uint q, uint* a, uint* b)
{
    switch (simd) {
    case GrainSimd::Avx2: hashLanesAvx2(ux0, n, r, q, a, b); break;
    case GrainSimd::Sse2: hashLanesSse2(ux0, n, r, q, a, b); break;
    default: hashLanesScalar(ux0, n, r, q, a, b); break;
    }
}

// Gaussian draws of the lattice points ux0 .. ux0 + n - 1 on the lattice row whose row words are
// (r, q): exactly rand_gauss at those points.
void latticeRow(GrainSimd simd, uint ux0, int n, uint r, uint q, float* g)
{
    uint a[kTileLattice], b[kTileLattice];
    hashLanes(simd, ux0, n, r, q, a, b);
    for (int k = 0; k < n; ++k)
        g[k] = grain_gauss_from_bits(a[k], b[k]);
}

inline float octavePos(float v, const GrainOctave& o) { return (v / o.cell) * o.scale; }

// One octave over pixels x0 .. x0 + n - 1 of row y: out[i] = sample_smooth_gauss at that pixel.
void sampleOctave(const GrainOctave& o, GrainSimd simd, int y, int x0, int n, float* out)
{
    float py = octavePos((float)y, o);
    float fy = floorf(py);
    float uy = grain_quintic(py - fy);
    uint uy0 = (uint)((int)fy) + (uint)LB_GRAIN_LATTICE_OFFSET;
    uint uy1 = uy0 + 1u;
    uint r0 = pcg_hash(uy0 ^ o.seedU1), r1 = pcg_hash(uy1 ^ o.seedU1);
    uint q0 = pcg_hash((uy0 + LB_GRAIN_U2_OFFSET_Y) ^ o.seedU2), q1 = pcg_hash((uy1 + LB_GRAIN_U2_OFFSET_Y) ^ o.seedU2);

    int ixLo = (int)floorf(octavePos((float)x0, o));
    int ixHi = (int)floorf(octavePos((float)(x0 + n - 1), o)) + 1;
    int m = ixHi - ixLo + 1;
    float g0[kTileLattice], g1[kTileLattice];
    if (m < 2 || m > kTileLattice) {
        // Not reachable with the cell floor of 0.5; kept so no geometry can index past the tile.
        for (int i = 0; i < n; ++i) {
            float px = octavePos((float)(x0 + i), o);
            float fx = floorf(px);
            float ux = grain_quintic(px - fx);
            uint kx0 = (uint)((int)fx) + (uint)LB_GRAIN_LATTICE_OFFSET;
            float a[2], b[2];
            latticeRow(GrainSimd::Scalar, kx0, 2, r0, q0, a);
            latticeRow(GrainSimd::Scalar, kx0, 2, r1, q1, b);
            out[i] = grain_smooth_combine(a[0], a[1], b[0], b[1], ux, uy);
        }
        return;
    }
    uint ux0 = (uint)ixLo + (uint)LB_GRAIN_LATTICE_OFFSET;
    latticeRow(simd, ux0, m, r0, q0, g0);
    latticeRow(simd, ux0, m, r1, q1, g1);
    for (int i = 0; i < n; ++i) {
        float px = octavePos((float)(x0 + i), o);
        float fx = floorf(px);
        float ux = grain_quintic(px - fx);
        int k = (int)fx - ixLo;
        out[i] = grain_smooth_combine(g0[k], g0[k + 1], g1[k], g1[k + 1], ux, uy);
    }
}

GrainSimd bestSimd()
{
    return grainSimdAvailable(GrainSimd::Avx2) ? GrainSimd::Avx2 : GrainSimd::Sse2;
}

}  // namespace

bool grainSimdAvailable(GrainSimd simd)
{
    if (simd == GrainSimd::Avx2)
        return __builtin_cpu_supports("avx2");
    return true;
}

GrainGenerateSetup prepareGrainGenerate(const CpuFrame& frame)
{
    const LBGrainGeometry& g = frame.grain;
    const uint seed = frame.params.grainSeedHash;
    GrainGenerateSetup s;
    s.wFine = g.wFine;
    s.wMed = g.wMed;
    s.wClump = g.wClump;
    s.sat = g.sat;
    s.dye = g.sat > LB_GRAIN_SAT_MIN;
    s.simd = bestSimd();
    auto octave = [&](float cell, float scale, uint seedOffset) {
        GrainOctave o;
        o.cell = cell;
        o.scale = scale;
        o.seedU1 = pcg_hash(seed + seedOffset);
        o.seedU2 = pcg_hash((seed + seedOffset) ^ LB_GRAIN_U2_SEED_XOR);
        return o;
    };
    const float cellMed = g.baseCell * LB_GRAIN_MED_CELL;
    const float cellClump = g.baseCell * LB_GRAIN_CLUMP_CELL;
    s.octave[0] = octave(g.baseCell, 1.0f, LB_GRAIN_SEED_FINE);
    s.octave[1] = octave(cellMed, 1.0f, LB_GRAIN_SEED_MED);
    s.octave[2] = octave(cellClump, 1.0f, LB_GRAIN_SEED_CLUMP);
    for (int c = 0; c < 3; ++c) {
        s.octave[3 + 2 * c] = octave(g.baseCell, kGrainDyeScale[c], kGrainDyeSeedFine[c]);
        s.octave[4 + 2 * c] = octave(cellMed, kGrainDyeScale[c], kGrainDyeSeedMed[c]);
    }
    return s;
}

void runGrainGenerateRow(const CpuFrame& frame, const GrainGenerateSetup& s, int y)
{
    float* out = frame.row(frame.a, y);
    float luma[kTile], dye[3][kTile], tmp[kTile];
    for (int x0 = 0; x0 < frame.width; x0 += kTile) {
        const int n = frame.width - x0 < kTile ? frame.width - x0 : kTile;
        sampleOctave(s.octave[0], s.simd, y, x0, n, tmp);
        for (int i = 0; i < n; ++i) luma[i] = s.wFine * tmp[i];
        sampleOctave(s.octave[1], s.simd, y, x0, n, tmp);
        for (int i = 0; i < n; ++i) luma[i] = luma[i] + s.wMed * tmp[i];
        sampleOctave(s.octave[2], s.simd, y, x0, n, tmp);
        for (int i = 0; i < n; ++i) luma[i] = luma[i] + s.wClump * tmp[i];
        float* px = out + std::size_t(4) * std::size_t(x0);
        if (!s.dye) {
            for (int i = 0; i < n; ++i) lbStoreRgba(px + 4 * i, make_float3(luma[i], luma[i], luma[i]), 1.0f);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            sampleOctave(s.octave[3 + 2 * c], s.simd, y, x0, n, tmp);
            for (int i = 0; i < n; ++i) dye[c][i] = kGrainDyeWeightFine[c] * tmp[i];
            sampleOctave(s.octave[4 + 2 * c], s.simd, y, x0, n, tmp);
            for (int i = 0; i < n; ++i) dye[c][i] = dye[c][i] + kGrainDyeWeightMed[c] * tmp[i];
        }
        for (int i = 0; i < n; ++i)
            lbStoreRgba(px + 4 * i, grain_dye_mix(luma[i], dye[0][i], dye[1][i], dye[2][i], s.sat), 1.0f);
    }
}
