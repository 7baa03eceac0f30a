// N pixels at a time for the row functions of the costly passes: one channel of N neighbouring
// pixels in one vector (GCC vector extensions), so the same code is four lanes on SSE2 and eight on
// AVX2. Every lane does the single-precision operations of the scalar kernel function it stands
// for, in the same order and without fused multiply-adds, so both widths give the bits of the
// per-pixel definition.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_MATH_H
#define LUMBRA_PIPELINE_PASSES_LANE_MATH_H

#include <cstddef>

#include "lut/CubeLut3D.h"

// Eight-lane vectors passed between the always-inlined helpers below change no calling convention:
// no helper is ever called. Left on for the files that use them, where the templates are instantiated.
#pragma GCC diagnostic ignored "-Wpsabi"

// Inlined into the AVX2 or the SSE2 row function that calls it, and compiled for that target there.
#define LB_LANES inline __attribute__((always_inline))

namespace lumbra::pipeline {

template <int N>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int I __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int I __attribute__((vector_size(32)));
};

template <int N>
struct Lanes {
    using F = typename LaneTypes<N>::F;
    using I = typename LaneTypes<N>::I;

    static LB_LANES F splat(float v) { return F{} + v; }
    static LB_LANES I splatInt(int v) { return I{} + v; }
    static LB_LANES F load(const float* p)
    {
        F v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static LB_LANES void store(float* p, F v) { __builtin_memcpy(p, &v, sizeof v); }

    // lb_fmaxf / lb_fminf lane by lane: the non-NaN operand, the second when both compare equal.
    static LB_LANES F max(F a, F b) { return ((a > b) | (b != b)) ? a : b; }
    static LB_LANES F min(F a, F b) { return ((a < b) | (b != b)) ? a : b; }
    static LB_LANES I maxInt(I a, I b) { return a > b ? a : b; }
    static LB_LANES I minInt(I a, I b) { return a < b ? a : b; }
    // Truncation toward zero, as a C cast; lanes out of the int range are the caller's to mask.
    static LB_LANES I toInt(F v) { return __builtin_convertvector(v, I); }
    static LB_LANES F toFloat(I v) { return __builtin_convertvector(v, F); }

    static LB_LANES F gather(const float* table, I index)
    {
        F v;
        for (int k = 0; k < N; ++k)
            v[k] = table[index[k]];
        return v;
    }
};

// Three channels of N pixels.
template <int N>
struct LaneRgb {
    typename Lanes<N>::F r, g, b;
};

// CubeLutCache::sampleTetrahedral on N pixels of a whole table (size >= 2, size^3 entries): the
// same clamps, cell, tetrahedron and sums per lane. Ties between the fractions go to the same
// tetrahedra as there, so every lane has the scalar sampler's value to the bit.
template <int N>
LB_LANES LaneRgb<N> sampleTetrahedralLanes(const lut::CubeLut3D& lut, LaneRgb<N> in)
{
    using L = Lanes<N>;
    using F = typename L::F;
    using I = typename L::I;
    const int n = lut.size;
    const float top = float(n - 1);
    const F v[3] = {in.r, in.g, in.b};
    F f[3];
    I cell[3];
    for (int c = 0; c < 3; ++c) {
        F u = (v[c] - lut.domainMin[c]) / (lut.domainMax[c] - lut.domainMin[c]);
        u = u > 0.0f ? u : L::splat(0.0f);
        u = u < 1.0f ? u : L::splat(1.0f);
        const F t = u * top;
        const I i = L::minInt(L::toInt(t), L::splatInt(n - 2));
        cell[c] = i;
        f[c] = t - L::toFloat(i);
    }
    const F fr = f[0], fg = f[1], fb = f[2];
    const int dr = 4, dg = 4 * n, db = 4 * n * n;
    const I base = 4 * ((cell[2] * n + cell[1]) * n + cell[0]);

    // The ordering of the three fractions picks the tetrahedron: its walk from c000 to c111 takes
    // the axis of the largest fraction first (offset o1), then the middle one (o2).
    const I rg = fr > fg, gb = fg > fb, rb = fr > fb, bg = fb > fg, br = fb > fr;
    // The six cases of the scalar sampler, in its order of tests.
    const I c1 = rg & gb, c2 = rg & ~gb & rb, c3 = rg & ~gb & ~rb;
    const I c4 = ~rg & bg, c5 = ~rg & ~bg & br;
    F hi = c1 | c2 ? fr : (c3 | c4 ? fb : fg);
    F mid = c1 ? fg : (c2 ? fb : (c3 ? fr : (c4 ? fg : (c5 ? fb : fr))));
    F lo = c1 ? fb : (c2 ? fg : (c3 ? fg : (c4 ? fr : (c5 ? fr : fb))));
    const I o1 = c1 | c2 ? L::splatInt(dr) : (c3 | c4 ? L::splatInt(db) : L::splatInt(dg));
    const I o2 = c1 ? L::splatInt(dr + dg)
                    : (c2 | c3 ? L::splatInt(dr + db) : (c4 | c5 ? L::splatInt(dg + db) : L::splatInt(dr + dg)));
    const F w0 = 1.0f - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;

    const float* data = lut.data.data();
    const I p1 = base + o1, p2 = base + o2, p3 = base + (dr + dg + db);
    F out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = ((w0 * L::gather(data + k, base) + w1 * L::gather(data + k, p1)) + w2 * L::gather(data + k, p2)) +
                 w3 * L::gather(data + k, p3);
    return {out[0], out[1], out[2]};
}

}  // namespace lumbra::pipeline

#endif
