#include "pipeline/passes/GrainGenerate.h"

#include <cstddef>
#include <memory>
#include <new>

#include "pipeline/passes/GrainGenerateRows.h"

namespace lumbra::pipeline {

// The field of grain_generate_pixel, computed a row at a time. Within a row every octave reads
// only two lattice rows, and neighbouring pixels share lattice points, so the Gaussian draws are
// made once per lattice point of a tile of the row (four, eight or sixteen lanes at a time) and
// each pixel then interpolates between them. The per-pixel arithmetic is the kernel's own
// (same expressions, same order), so the field is identical to the per-pixel definition.

namespace {

constexpr int kTile = 512;
// Floats after a lattice row's points that its vector reads may touch: the last whole vector of
// the hashes, and the two vectors the interpolation loads from a lane's first point.
constexpr int kLatticePad = 32;
// Lattice points a tile can touch: the finest grid is 1.04 / 0.5 cells a pixel.
constexpr int kTileLattice = 3 * kTile + kLatticePad;

void latticeScalar(uint ux0, int n, uint r, uint q, float* g)
{
    for (int k = 0; k < n; ++k)
        g[k] = grain_lattice_gauss(ux0 + (uint)k, r, q);
}

void latticeSse2(uint ux0, int n, uint r, uint q, float* g) { latticeLanes<4>(ux0, n, r, q, g); }

LB_TARGET_AVX2 void latticeAvx2(uint ux0, int n, uint r, uint q, float* g) { latticeLanes<8>(ux0, n, r, q, g); }

// Gaussian draws of the lattice points ux0 .. ux0 + n - 1 on the lattice row whose row words are
// (r, q): exactly rand_gauss at those points. The vector forms fill whole vectors, so g needs
// room for n rounded up to a multiple of the widest vector.
void latticeRow(LaneSimd simd, uint ux0, int n, uint r, uint q, float* g)
{
    switch (simd) {
    case LaneSimd::Avx512: grainLatticeAvx512(ux0, n, r, q, g); break;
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

// The m points of a lattice row and kLatticePad zeros after them, for the vector interpolation's
// loads past the end.
void makeLatticeRow(LaneSimd simd, uint ux0, int m, uint r, uint q, float* g)
{
    latticeRow(simd, ux0, m, r, q, g);
    for (int k = m; k < m + kLatticePad; ++k)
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
    if (slot->room < key.m + kLatticePad) {
        slot->key = {};
        slot->g.reset(new (std::nothrow) float[std::size_t(key.m) + kLatticePad]);
        slot->room = slot->g != nullptr ? key.m + kLatticePad : 0;
        if (slot->g == nullptr)
            return nullptr;
    }
    slot->key = key;
    makeLatticeRow(key.simd, key.ux0, key.m, r, q, slot->g.get());
    return slot->g.get();
}

inline float octavePos(float v, const GrainOctave& o) { return (v / o.cell) * o.scale; }

void interpSse2(const GrainOctave& o, const OctaveTile& t, int n, float* out) { interpLanes<4>(o, t, n, out); }

LB_TARGET_AVX2 void interpAvx2(const GrainOctave& o, const OctaveTile& t, int n, float* out)
{
    interpLanes<8>(o, t, n, out);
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
    if (m + kLatticePad > kTileLattice && n > 1) {
        const int half = n / 2;
        sampleOctave(o, simd, y, cellPos, half, out);
        sampleOctave(o, simd, y, cellPos + half, n - half, out + half);
        return;
    }
    if (m < 2 || m + kLatticePad > kTileLattice) {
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
    case LaneSimd::Avx512: grainInterpAvx512(o, t, n, out); break;
    case LaneSimd::Avx2: interpAvx2(o, t, n, out); break;
    case LaneSimd::Sse2: interpSse2(o, t, n, out); break;
    default: interpScalar(o, t, 0, n, out); break;
    }
}

}  // namespace

namespace {

LB_TARGET_AVX2 int gaussAvx2(const uint* h1, const uint* h2, int n, float* out)
{
    return gaussLanes<8>(h1, h2, n, out);
}

}  // namespace

void grainGaussLanes(LaneSimd simd, const uint* h1, const uint* h2, int n, float* out)
{
    int k = 0;
    if (simd == LaneSimd::Avx512)
        k = grainGaussAvx512(h1, h2, n, out);
    else if (simd == LaneSimd::Avx2)
        k = gaussAvx2(h1, h2, n, out);
    else if (simd == LaneSimd::Sse2)
        k = gaussLanes<4>(h1, h2, n, out);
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
