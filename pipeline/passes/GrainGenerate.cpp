#include "pipeline/passes/GrainGenerate.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <memory>
#include <new>

namespace lumbra::pipeline {

// The field of grain_generate_pixel, computed a row at a time. Within a row every octave reads
// only two lattice rows, and neighbouring pixels share lattice points, so the Gaussian draws are
// made once per lattice point of a tile of the row (the hashes four or eight lanes at a time) and
// each pixel then interpolates between them. The per-pixel arithmetic is the kernel's own
// (same expressions, same order), so the field is identical to the per-pixel definition.

namespace {

constexpr int kTile = 512;
// Lattice points a tile can touch: the finest grid is 1.04 / 0.5 cells a pixel.
constexpr int kTileLattice = 3 * kTile + 16;

void latticeScalar(uint ux0, int n, uint r, uint q, float* g)
{
    for (int k = 0; k < n; ++k)
        g[k] = grain_lattice_gauss(ux0 + (uint)k, r, q);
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

// grain_gauss_from_bits on four lanes: the same operations in the same order, so the same bits.
inline __m128 selectPs(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 gaussSse2(__m128i h1, __m128i h2)
{
    const __m128i low24 = _mm_set1_epi32(0xFFFFFF);
    // ln(max(k 2^-24, 0.000001)): exponent and mantissa of k from its exact float conversion
    __m128i k = _mm_and_si128(h1, low24);
    __m128i bits = _mm_castps_si128(_mm_cvtepi32_ps(k));
    __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    __m128 m =
        _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000)));
    __m128 big = _mm_cmpgt_ps(m, _mm_set1_ps(LB_GRAIN_SQRT2));
    m = selectPs(big, _mm_mul_ps(m, _mm_set1_ps(0.5f)), m);
    e = _mm_sub_epi32(e, _mm_castps_si128(big));
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 sv = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
    __m128 z = _mm_mul_ps(sv, sv);
    __m128 p = _mm_add_ps(_mm_set1_ps(1.0f / 9.0f), _mm_mul_ps(z, _mm_set1_ps(1.0f / 11.0f)));
    p = _mm_add_ps(_mm_set1_ps(1.0f / 7.0f), _mm_mul_ps(z, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f / 5.0f), _mm_mul_ps(z, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f / 3.0f), _mm_mul_ps(z, p));
    __m128 lnm = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_add_ps(sv, _mm_mul_ps(_mm_mul_ps(sv, z), p)));
    __m128 ef = _mm_cvtepi32_ps(_mm_sub_epi32(e, _mm_set1_epi32(24)));
    __m128 ln = _mm_add_ps(_mm_mul_ps(ef, _mm_set1_ps(LB_GRAIN_LN2_HI)),
                           _mm_add_ps(lnm, _mm_mul_ps(ef, _mm_set1_ps(LB_GRAIN_LN2_LO))));
    __m128 floorMask = _mm_castsi128_ps(_mm_cmplt_epi32(k, _mm_set1_epi32(17)));
    ln = selectPs(floorMask, _mm_set1_ps(LB_GRAIN_LN_U1_FLOOR), ln);

    // cos(2 pi j 2^-24)
    __m128i j = _mm_and_si128(h2, low24);
    __m128i q = _mm_srli_epi32(j, 22);
    __m128i t = _mm_and_si128(j, _mm_set1_epi32(0x3FFFFF));
    __m128i swapI = _mm_cmpgt_epi32(t, _mm_set1_epi32(0x200000));
    __m128i tt =
        _mm_or_si128(_mm_and_si128(swapI, _mm_sub_epi32(_mm_set1_epi32(0x400000), t)), _mm_andnot_si128(swapI, t));
    __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(tt), _mm_set1_ps(LB_GRAIN_TURN_STEP));
    __m128 x2 = _mm_mul_ps(x, x);
    __m128 c = _mm_add_ps(_mm_set1_ps(1.0f / 40320.0f), _mm_mul_ps(x2, _mm_set1_ps(-1.0f / 3628800.0f)));
    c = _mm_add_ps(_mm_set1_ps(-1.0f / 720.0f), _mm_mul_ps(x2, c));
    c = _mm_add_ps(_mm_set1_ps(1.0f / 24.0f), _mm_mul_ps(x2, c));
    c = _mm_add_ps(_mm_set1_ps(-0.5f), _mm_mul_ps(x2, c));
    c = _mm_add_ps(one, _mm_mul_ps(x2, c));
    __m128 sn = _mm_add_ps(
        _mm_set1_ps(1.0f / 120.0f),
        _mm_mul_ps(x2, _mm_add_ps(_mm_set1_ps(-1.0f / 5040.0f), _mm_mul_ps(x2, _mm_set1_ps(1.0f / 362880.0f)))));
    sn = _mm_add_ps(_mm_set1_ps(-1.0f / 6.0f), _mm_mul_ps(x2, sn));
    sn = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(x, x2), sn));
    __m128 swap = _mm_castsi128_ps(swapI);
    __m128 cphi = selectPs(swap, sn, c), sphi = selectPs(swap, c, sn);
    __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    __m128 base = selectPs(odd, sphi, cphi);
    // quadrants 1 and 2 are negative
    __m128i negI = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30);
    __m128 cs = _mm_xor_ps(base, _mm_castsi128_ps(negI));

    return _mm_mul_ps(_mm_sqrt_ps(_mm_mul_ps(_mm_set1_ps(-2.0f), ln)), cs);
}

void latticeSse2(uint ux0, int n, uint r, uint q, float* g)
{
    const __m128i vr = _mm_set1_epi32((int)r), vq = _mm_set1_epi32((int)q);
    const __m128i off = _mm_set1_epi32((int)LB_GRAIN_U2_OFFSET_X);
    __m128i ux = _mm_add_epi32(_mm_set1_epi32((int)ux0), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i four = _mm_set1_epi32(4);
    int k = 0;
    for (; k < n; k += 4, ux = _mm_add_epi32(ux, four)) {
        __m128i a = pcgHashSse2(_mm_xor_si128(ux, vr));
        __m128i b = pcgHashSse2(_mm_xor_si128(_mm_add_epi32(ux, off), vq));
        _mm_storeu_ps(g + k, gaussSse2(a, b));
    }
}

#define LB_AVX2 __attribute__((target("avx2")))

LB_AVX2 inline __m256i pcgHashAvx2(__m256i v)
{
    __m256i state = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32((int)747796405u)),
                                     _mm256_set1_epi32((int)2891336453u));
    __m256i shift = _mm256_add_epi32(_mm256_srli_epi32(state, 28), _mm256_set1_epi32(4));
    __m256i word = _mm256_mullo_epi32(_mm256_xor_si256(_mm256_srlv_epi32(state, shift), state),
                                      _mm256_set1_epi32((int)277803737u));
    return _mm256_xor_si256(_mm256_srli_epi32(word, 22), word);
}

LB_AVX2 inline __m256 gaussAvx2(__m256i h1, __m256i h2)
{
    const __m256i low24 = _mm256_set1_epi32(0xFFFFFF);
    __m256i k = _mm256_and_si256(h1, low24);
    __m256i bits = _mm256_castps_si256(_mm256_cvtepi32_ps(k));
    __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
    __m256 m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x3F800000)));
    __m256 big = _mm256_cmp_ps(m, _mm256_set1_ps(LB_GRAIN_SQRT2), _CMP_GT_OQ);
    m = _mm256_blendv_ps(m, _mm256_mul_ps(m, _mm256_set1_ps(0.5f)), big);
    e = _mm256_sub_epi32(e, _mm256_castps_si256(big));
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 sv = _mm256_div_ps(_mm256_sub_ps(m, one), _mm256_add_ps(m, one));
    __m256 z = _mm256_mul_ps(sv, sv);
    __m256 p = _mm256_add_ps(_mm256_set1_ps(1.0f / 9.0f), _mm256_mul_ps(z, _mm256_set1_ps(1.0f / 11.0f)));
    p = _mm256_add_ps(_mm256_set1_ps(1.0f / 7.0f), _mm256_mul_ps(z, p));
    p = _mm256_add_ps(_mm256_set1_ps(1.0f / 5.0f), _mm256_mul_ps(z, p));
    p = _mm256_add_ps(_mm256_set1_ps(1.0f / 3.0f), _mm256_mul_ps(z, p));
    __m256 lnm = _mm256_mul_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(sv, _mm256_mul_ps(_mm256_mul_ps(sv, z), p)));
    __m256 ef = _mm256_cvtepi32_ps(_mm256_sub_epi32(e, _mm256_set1_epi32(24)));
    __m256 ln = _mm256_add_ps(_mm256_mul_ps(ef, _mm256_set1_ps(LB_GRAIN_LN2_HI)),
                              _mm256_add_ps(lnm, _mm256_mul_ps(ef, _mm256_set1_ps(LB_GRAIN_LN2_LO))));
    __m256 floorMask = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(17), k));
    ln = _mm256_blendv_ps(ln, _mm256_set1_ps(LB_GRAIN_LN_U1_FLOOR), floorMask);

    __m256i j = _mm256_and_si256(h2, low24);
    __m256i q = _mm256_srli_epi32(j, 22);
    __m256i t = _mm256_and_si256(j, _mm256_set1_epi32(0x3FFFFF));
    __m256i swapI = _mm256_cmpgt_epi32(t, _mm256_set1_epi32(0x200000));
    __m256i tt = _mm256_blendv_epi8(t, _mm256_sub_epi32(_mm256_set1_epi32(0x400000), t), swapI);
    __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(tt), _mm256_set1_ps(LB_GRAIN_TURN_STEP));
    __m256 x2 = _mm256_mul_ps(x, x);
    __m256 c = _mm256_add_ps(_mm256_set1_ps(1.0f / 40320.0f), _mm256_mul_ps(x2, _mm256_set1_ps(-1.0f / 3628800.0f)));
    c = _mm256_add_ps(_mm256_set1_ps(-1.0f / 720.0f), _mm256_mul_ps(x2, c));
    c = _mm256_add_ps(_mm256_set1_ps(1.0f / 24.0f), _mm256_mul_ps(x2, c));
    c = _mm256_add_ps(_mm256_set1_ps(-0.5f), _mm256_mul_ps(x2, c));
    c = _mm256_add_ps(one, _mm256_mul_ps(x2, c));
    __m256 sn = _mm256_add_ps(_mm256_set1_ps(1.0f / 120.0f),
                              _mm256_mul_ps(x2, _mm256_add_ps(_mm256_set1_ps(-1.0f / 5040.0f),
                                                              _mm256_mul_ps(x2, _mm256_set1_ps(1.0f / 362880.0f)))));
    sn = _mm256_add_ps(_mm256_set1_ps(-1.0f / 6.0f), _mm256_mul_ps(x2, sn));
    sn = _mm256_add_ps(x, _mm256_mul_ps(_mm256_mul_ps(x, x2), sn));
    __m256 swap = _mm256_castsi256_ps(swapI);
    __m256 cphi = _mm256_blendv_ps(c, sn, swap), sphi = _mm256_blendv_ps(sn, c, swap);
    __m256 odd = _mm256_castsi256_ps(_mm256_slli_epi32(q, 31));
    __m256 base = _mm256_blendv_ps(cphi, sphi, odd);
    __m256i negI =
        _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(q, _mm256_set1_epi32(1)), _mm256_set1_epi32(2)), 30);
    __m256 cs = _mm256_xor_ps(base, _mm256_castsi256_ps(negI));

    return _mm256_mul_ps(_mm256_sqrt_ps(_mm256_mul_ps(_mm256_set1_ps(-2.0f), ln)), cs);
}

LB_AVX2 void gaussLanesAvx2(const uint* h1, const uint* h2, float* out)
{
    _mm256_storeu_ps(out, gaussAvx2(_mm256_loadu_si256((const __m256i*)h1), _mm256_loadu_si256((const __m256i*)h2)));
}

LB_AVX2 void latticeAvx2(uint ux0, int n, uint r, uint q, float* g)
{
    const __m256i vr = _mm256_set1_epi32((int)r), vq = _mm256_set1_epi32((int)q);
    const __m256i off = _mm256_set1_epi32((int)LB_GRAIN_U2_OFFSET_X);
    __m256i ux = _mm256_add_epi32(_mm256_set1_epi32((int)ux0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    int k = 0;
    for (; k < n; k += 8, ux = _mm256_add_epi32(ux, eight)) {
        __m256i a = pcgHashAvx2(_mm256_xor_si256(ux, vr));
        __m256i b = pcgHashAvx2(_mm256_xor_si256(_mm256_add_epi32(ux, off), vq));
        _mm256_storeu_ps(g + k, gaussAvx2(a, b));
    }
}

// Gaussian draws of the lattice points ux0 .. ux0 + n - 1 on the lattice row whose row words are
// (r, q): exactly rand_gauss at those points. The vector forms fill whole vectors, so g needs
// room for n rounded up to a multiple of 8.
void latticeRow(LaneSimd simd, uint ux0, int n, uint r, uint q, float* g)
{
    switch (simd) {
    case LaneSimd::Avx2: latticeAvx2(ux0, n, r, q, g); break;
    case LaneSimd::Sse2: latticeSse2(ux0, n, r, q, g); break;
    default: latticeScalar(ux0, n, r, q, g); break;
    }
}

// The lattice rows a thread made last, kept for the next rows of its chunk: a cell taller than a
// pixel row gives the same two lattice rows to several pixel rows, and the next row's upper one is
// often this row's lower one. A lattice row's points depend on the octave's seeds, its row index
// and the range of points alone, which is the key; what it holds is what latticeRow would make.
struct LatticeRowKey {
    uint seedU1, seedU2, uy, ux0;
    int m;
    LaneSimd simd;
    bool operator==(const LatticeRowKey& k) const
    {
        return seedU1 == k.seedU1 && seedU2 == k.seedU2 && uy == k.uy && ux0 == k.ux0 && m == k.m && simd == k.simd;
    }
};

// The m points of a lattice row and 16 zeros after them, for the vector interpolation's loads
// past the end.
void makeLatticeRow(LaneSimd simd, uint ux0, int m, uint r, uint q, float* g)
{
    latticeRow(simd, ux0, m, r, q, g);
    for (int k = m; k < m + 16; ++k)
        g[k] = 0.0f;
}

struct CachedLatticeRow {
    LatticeRowKey key{};  // m = 0: empty
    std::unique_ptr<float[]> g;
    int room = 0;  // floats at g
};

// A thread meets a few dozen rows per pixel row (two per octave and tile); a row goes to the slot
// its key hashes to, so that finding it costs one comparison.
constexpr unsigned kCachedLatticeRows = 256;

struct LatticeRowCache {
    CachedLatticeRow rows[kCachedLatticeRows];
};

inline unsigned latticeSlot(const LatticeRowKey& k)
{
    uint h = (k.seedU1 * 0x9E3779B1u) ^ k.seedU2 ^ (k.ux0 * 0x85EBCA6Bu) ^ (k.uy * 0xC2B2AE35u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h % kCachedLatticeRows;
}

// The lattice row `key` with words (r, q), from the cache or made into it, never into the row
// `keep`; nullptr when no memory could be had for it, for the caller to make it itself.
const float* cachedLatticeRow(LatticeRowCache& cache, const LatticeRowKey& key, uint r, uint q, const float* keep)
{
    unsigned at = latticeSlot(key);
    CachedLatticeRow* slot = &cache.rows[at];
    if (slot->key == key)
        return slot->g.get();
    if (slot->g != nullptr && slot->g.get() == keep)
        slot = &cache.rows[at ^ 1u];
    if (slot->room < key.m + 16) {
        slot->key = {};
        slot->g.reset(new (std::nothrow) float[std::size_t(key.m) + 16]);
        slot->room = slot->g != nullptr ? key.m + 16 : 0;
        if (slot->g == nullptr)
            return nullptr;
    }
    slot->key = key;
    makeLatticeRow(key.simd, key.ux0, key.m, r, q, slot->g.get());
    return slot->g.get();
}

inline float octavePos(float v, const GrainOctave& o) { return (v / o.cell) * o.scale; }

// The lattice rows of one octave over a tile, and the row's vertical weight.
struct OctaveTile {
    const float* cellPos;  // pixel coordinate / cell, for the tile's pixels (shared by the octaves of one grid)
    const float* g0;       // lattice row iy, from cell ixLo
    const float* g1;       // lattice row iy + 1
    int ixLo;
    float uy;
};

void interpScalar(const GrainOctave& o, const OctaveTile& t, int i0, int n, float* out)
{
    for (int i = i0; i < n; ++i) {
        float px = t.cellPos[i] * o.scale;
        float fx = floorf(px);
        float ux = grain_quintic(px - fx);
        int k = (int)fx - t.ixLo;
        out[i] = grain_smooth_combine(t.g0[k], t.g0[k + 1], t.g1[k], t.g1[k + 1], ux, t.uy);
    }
}

// The kernel's quintic and lerps on vectors, operation for operation.
inline __m128 quinticSse2(__m128 f)
{
    __m128 inner =
        _mm_add_ps(_mm_mul_ps(f, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(6.0f), f), _mm_set1_ps(15.0f))), _mm_set1_ps(10.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, f), f), inner);
}

inline __m128 lerpSse2(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }

void interpSse2(const GrainOctave& o, const OctaveTile& t, int n, float* out)
{
    const __m128 scale = _mm_set1_ps(o.scale), uy = _mm_set1_ps(t.uy);
    int i = 0;
    alignas(16) int k[4];
    for (; i + 4 <= n; i += 4) {
        __m128 px = _mm_mul_ps(_mm_loadu_ps(t.cellPos + i), scale);
        // The floor from the truncation: one less where it rounded a negative position up.
        __m128i ix = _mm_cvttps_epi32(px);
        ix = _mm_add_epi32(ix, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(ix), px)));
        __m128 fx = _mm_cvtepi32_ps(ix);
        __m128 ux = quinticSse2(_mm_sub_ps(px, fx));
        _mm_store_si128((__m128i*)k, _mm_sub_epi32(ix, _mm_set1_epi32(t.ixLo)));
        __m128 g00 = _mm_setr_ps(t.g0[k[0]], t.g0[k[1]], t.g0[k[2]], t.g0[k[3]]);
        __m128 g10 = _mm_setr_ps(t.g0[k[0] + 1], t.g0[k[1] + 1], t.g0[k[2] + 1], t.g0[k[3] + 1]);
        __m128 g01 = _mm_setr_ps(t.g1[k[0]], t.g1[k[1]], t.g1[k[2]], t.g1[k[3]]);
        __m128 g11 = _mm_setr_ps(t.g1[k[0] + 1], t.g1[k[1] + 1], t.g1[k[2] + 1], t.g1[k[3] + 1]);
        __m128 v = lerpSse2(lerpSse2(g00, g10, ux), lerpSse2(g01, g11, ux), uy);
        _mm_storeu_ps(out + i, _mm_mul_ps(v, _mm_set1_ps(LB_GRAIN_FIELD_GAIN)));
    }
    interpScalar(o, t, i, n, out);
}

LB_AVX2 inline __m256 quinticAvx2(__m256 f)
{
    __m256 inner =
        _mm256_add_ps(_mm256_mul_ps(f, _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(6.0f), f), _mm256_set1_ps(15.0f))),
                      _mm256_set1_ps(10.0f));
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(f, f), f), inner);
}

LB_AVX2 inline __m256 lerpAvx2(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

LB_AVX2 void interpAvx2(const GrainOctave& o, const OctaveTile& t, int n, float* out)
{
    const __m256 scale = _mm256_set1_ps(o.scale), uy = _mm256_set1_ps(t.uy);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 px = _mm256_mul_ps(_mm256_loadu_ps(t.cellPos + i), scale);
        __m256 fx = _mm256_floor_ps(px);
        __m256 ux = quinticAvx2(_mm256_sub_ps(px, fx));
        __m256i k = _mm256_sub_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(t.ixLo));
        __m256 g00, g10, g01, g11;
        // k rises with the pixel; when the eight pixels' corners lie within 16 lattice points,
        // two loads and permutes per row replace the (slow) gathers.
        const int kb = _mm_cvtsi128_si32(_mm256_castsi256_si128(k));
        const int ke = _mm256_extract_epi32(k, 7);
        if (ke + 1 - kb <= 15) {
            __m256i idx = _mm256_sub_epi32(k, _mm256_set1_epi32(kb));
            __m256i idx1 = _mm256_add_epi32(idx, _mm256_set1_epi32(1));
            __m256 hi = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28));  // sign bit = index >= 8
            __m256 hi1 = _mm256_castsi256_ps(_mm256_slli_epi32(idx1, 28));
            __m256 lo0 = _mm256_loadu_ps(t.g0 + kb), up0 = _mm256_loadu_ps(t.g0 + kb + 8);
            __m256 lo1 = _mm256_loadu_ps(t.g1 + kb), up1 = _mm256_loadu_ps(t.g1 + kb + 8);
            g00 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo0, idx), _mm256_permutevar8x32_ps(up0, idx), hi);
            g10 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo0, idx1), _mm256_permutevar8x32_ps(up0, idx1), hi1);
            g01 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo1, idx), _mm256_permutevar8x32_ps(up1, idx), hi);
            g11 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo1, idx1), _mm256_permutevar8x32_ps(up1, idx1), hi1);
        } else {
            g00 = _mm256_i32gather_ps(t.g0, k, 4), g10 = _mm256_i32gather_ps(t.g0 + 1, k, 4);
            g01 = _mm256_i32gather_ps(t.g1, k, 4), g11 = _mm256_i32gather_ps(t.g1 + 1, k, 4);
        }
        __m256 v = lerpAvx2(lerpAvx2(g00, g10, ux), lerpAvx2(g01, g11, ux), uy);
        _mm256_storeu_ps(out + i, _mm256_mul_ps(v, _mm256_set1_ps(LB_GRAIN_FIELD_GAIN)));
    }
    interpScalar(o, t, i, n, out);
}

// One octave over pixels x0 .. x0 + n - 1 of pixel row y: out[i] = sample_smooth_gauss at that pixel.
// cellPos[i] = (x0 + i) / o.cellH. Both are pixel coordinates, not frame rows and columns.
void sampleOctave(const GrainOctave& o, LaneSimd simd, int y, const float* cellPos, int n, float* out)
{
    float py = octavePos((float)y, o);
    float fy = floorf(py);
    float uy = grain_quintic(py - fy);
    uint uy0 = grain_lattice_key((int)fy);
    uint uy1 = uy0 + 1u;
    uint r0 = grain_row_word(uy0, o.seedU1), r1 = grain_row_word(uy1, o.seedU1);
    uint q0 = grain_row_word2(uy0, o.seedU2), q1 = grain_row_word2(uy1, o.seedU2);

    int ixLo = (int)floorf(cellPos[0] * o.scale);
    int ixHi = (int)floorf(cellPos[n - 1] * o.scale) + 1;
    int m = ixHi - ixLo + 1;
    // Cells narrower than half a pixel (proxies, wide pixels) touch more lattice points than a tile
    // holds: the pixels are then taken in smaller tiles, each with its own lattice rows.
    if (m + 16 > kTileLattice && n > 1) {
        const int half = n / 2;
        sampleOctave(o, simd, y, cellPos, half, out);
        sampleOctave(o, simd, y, cellPos + half, n - half, out + half);
        return;
    }
    if (m < 2 || m + 16 > kTileLattice) {
        // Not reachable (a single pixel touches two lattice points); kept so that no geometry can
        // index past the tile.
        for (int i = 0; i < n; ++i) {
            float px = cellPos[i] * o.scale;
            float fx = floorf(px);
            float ux = grain_quintic(px - fx);
            uint kx0 = grain_lattice_key((int)fx);
            float a[2], b[2];
            latticeScalar(kx0, 2, r0, q0, a);
            latticeScalar(kx0, 2, r1, q1, b);
            out[i] = grain_smooth_combine(a[0], a[1], b[0], b[1], ux, uy);
        }
        return;
    }
    uint ux0 = grain_lattice_key(ixLo);
    thread_local LatticeRowCache cache;
    const float* row0 = cachedLatticeRow(cache, {o.seedU1, o.seedU2, uy0, ux0, m, simd}, r0, q0, nullptr);
    const float* row1 = cachedLatticeRow(cache, {o.seedU1, o.seedU2, uy1, ux0, m, simd}, r1, q1, row0);
    float g0[kTileLattice], g1[kTileLattice];
    if (row0 == nullptr) {
        makeLatticeRow(simd, ux0, m, r0, q0, g0);
        row0 = g0;
    }
    if (row1 == nullptr) {
        makeLatticeRow(simd, ux0, m, r1, q1, g1);
        row1 = g1;
    }
    const OctaveTile t{cellPos, row0, row1, ixLo, uy};
    switch (simd) {
    case LaneSimd::Avx2: interpAvx2(o, t, n, out); break;
    case LaneSimd::Sse2: interpSse2(o, t, n, out); break;
    default: interpScalar(o, t, 0, n, out); break;
    }
}

}  // namespace

void grainGaussLanes(LaneSimd simd, const uint* h1, const uint* h2, int n, float* out)
{
    int k = 0;
    if (simd == LaneSimd::Avx2) {
        for (; k + 8 <= n; k += 8)
            gaussLanesAvx2(h1 + k, h2 + k, out + k);
    } else if (simd == LaneSimd::Sse2) {
        for (; k + 4 <= n; k += 4)
            _mm_storeu_ps(out + k, gaussSse2(_mm_loadu_si128((const __m128i*)(h1 + k)),
                                             _mm_loadu_si128((const __m128i*)(h2 + k))));
    }
    for (; k < n; ++k)
        out[k] = grain_gauss_from_bits(h1[k], h2[k]);
}

GrainGenerateSetup prepareGrainGenerate(const CpuFrame& frame)
{
    const LBGrainGeometry& g = frame.grain();
    const uint seed = frame.params.grainSeedHash;
    GrainGenerateSetup s;
    s.wFine = g.wFine;
    s.wMed = g.wMed;
    s.wClump = g.wClump;
    s.sat = g.sat;
    s.dye = g.sat > LB_GRAIN_SAT_MIN;
    s.simd = laneSimdPath();
    for (int k = 0; k < LB_GRAIN_OCTAVES; ++k) {
        const LBGrainOctave lattice = grain_octave(g.baseCellH, g.baseCell, k);
        GrainOctave& o = s.octave[k];
        o.cellH = lattice.cellH;
        o.cell = lattice.cell;
        o.scale = lattice.scale;
        o.seedU1 = grain_seed_word(seed + lattice.seedOffset);
        o.seedU2 = grain_seed_word2(seed + lattice.seedOffset);
    }
    return s;
}

void runGrainGenerateRow(const CpuFrame& frame, const GrainGenerateSetup& s, int y)
{
    float* out = frame.row(frame.a, y);
    // The lattice is anchored in pixel coordinates, so the frame's origin moves no grain.
    const int originX = frame.params.originX, pixelY = y + frame.params.originY;
    // Pixel coordinates over the fine, medium and clump cells, shared by the dye layers.
    float pos[3][kTile];
    float luma[kTile], dye[3][kTile], tmp[kTile];
    for (int x0 = 0; x0 < frame.width; x0 += kTile) {
        const int n = frame.width - x0 < kTile ? frame.width - x0 : kTile;
        for (int g = 0; g < 3; ++g)
            for (int i = 0; i < n; ++i)
                pos[g][i] = (float)(x0 + i + originX) / s.octave[g].cellH;
        sampleOctave(s.octave[0], s.simd, pixelY, pos[0], n, tmp);
        for (int i = 0; i < n; ++i)
            luma[i] = s.wFine * tmp[i];
        sampleOctave(s.octave[1], s.simd, pixelY, pos[1], n, tmp);
        for (int i = 0; i < n; ++i)
            luma[i] = luma[i] + s.wMed * tmp[i];
        sampleOctave(s.octave[2], s.simd, pixelY, pos[2], n, tmp);
        for (int i = 0; i < n; ++i)
            luma[i] = luma[i] + s.wClump * tmp[i];
        float* px = out + std::size_t(4) * std::size_t(x0);
        if (!s.dye) {
            for (int i = 0; i < n; ++i)
                lbStoreRgba(px + 4 * i, make_float3(luma[i], luma[i], luma[i]), 1.0f);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            sampleOctave(s.octave[3 + 2 * c], s.simd, pixelY, pos[0], n, tmp);
            for (int i = 0; i < n; ++i)
                dye[c][i] = kGrainDyeWeightFine[c] * tmp[i];
            sampleOctave(s.octave[4 + 2 * c], s.simd, pixelY, pos[1], n, tmp);
            for (int i = 0; i < n; ++i)
                dye[c][i] = dye[c][i] + kGrainDyeWeightMed[c] * tmp[i];
        }
        for (int i = 0; i < n; ++i)
            lbStoreRgba(px + 4 * i, grain_dye_mix(luma[i], dye[0][i], dye[1][i], dye[2][i], s.sat), 1.0f);
    }
}

}  // namespace lumbra::pipeline
