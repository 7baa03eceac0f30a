// GrainGenerate's row bodies: a lattice row's draws and the interpolation between them, per pixel
// and on N lanes for every vector width (GrainGenerate.cpp, GrainGenerateAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_ROWS_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_ROWS_H

#include "pipeline/passes/GrainGenerate.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// The lattice rows of one octave over a tile, and the row's vertical weight.
struct OctaveTile {
    const float* cellPos;  // pixel coordinate / cell, for the tile's pixels (shared by the octaves of one grid)
    const float* g0;       // lattice row iy, from cell ixLo
    const float* g1;       // lattice row iy + 1
    int ixLo;
    float uy;
};

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// The lattice row on N lanes, in whole vectors: g needs room for n rounded up to a multiple of N.
template <int N>
LB_LANES void latticeLanes(uint ux0, int n, uint r, uint q, float* g)
{
    using L = Lanes<N>;
    typename L::U ux = L::iota(ux0);
    for (int k = 0; k < n; k += N, ux += unsigned(N))
        L::store(g + k, lanes::grain_lattice_gauss(ux, r, q));
}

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

// interpScalar on N lanes: N pixels' corners from the lattice rows, their quintic weights and the
// kernel's combination of the four; the pixels after the last whole vector one at a time.
template <int N>
LB_LANES void interpLanes(const GrainOctave& o, const OctaveTile& t, int n, float* out)
{
    using L = Lanes<N>;
    // Held apart from the tile, which the stores to out might otherwise alias.
    const typename L::F scale = L::splat(o.scale), uy = L::splat(t.uy);
    const float *cellPos = t.cellPos, *g0 = t.g0, *g1 = t.g1;
    const int ixLo = t.ixLo;
    int i = 0;
    for (; i + N <= n; i += N) {
        const typename L::F px = L::load(cellPos + i) * scale;
        typename L::I ix;
        const typename L::F fx = L::floor(px, ix);
        typename L::F c00, c10, c01, c11;
        L::gatherPairs(g0, ix - ixLo, c00, c10);
        L::gatherPairs(g1, ix - ixLo, c01, c11);
        L::store(out + i, lanes::grain_smooth_combine(c00, c10, c01, c11, lanes::grain_quintic(px - fx), uy));
    }
    interpScalar(o, t, i, n, out);
}

// grain_gauss_from_bits over the whole vectors of N pairs; returns the pairs done.
template <int N>
LB_LANES int gaussLanes(const uint* h1, const uint* h2, int n, float* out)
{
    int k = 0;
    for (; k + N <= n; k += N) {
        typename Lanes<N>::U a, b;
        __builtin_memcpy(&a, h1 + k, sizeof a);
        __builtin_memcpy(&b, h2 + k, sizeof b);
        Lanes<N>::store(out + k, lanes::grain_gauss_from_bits(a, b));
    }
    return k;
}

}  // namespace

// latticeLanes<16>, interpLanes<16> and gaussLanes<16>, built for AVX-512 in GrainGenerateAvx512.cpp;
// only for a processor that has it.
void grainLatticeAvx512(uint ux0, int n, uint r, uint q, float* g);
void grainInterpAvx512(const GrainOctave& o, const OctaveTile& t, int n, float* out);
int grainGaussAvx512(const uint* h1, const uint* h2, int n, float* out);

}  // namespace lumbra::pipeline

#endif
