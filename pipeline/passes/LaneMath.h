// N pixels at a time for the row functions of the costly passes: one channel of N neighbouring
// pixels in one vector (GCC vector extensions), so the same code is four lanes on SSE2 and eight on
// AVX2. Every lane does the single-precision operations of the scalar kernel function it stands
// for, in the same order and without fused multiply-adds, so both widths give the bits of the
// per-pixel definition.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_MATH_H
#define LUMBRA_PIPELINE_PASSES_LANE_MATH_H

#include <cstddef>

#include "lut/CubeLut3D.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/kernel/lbmath.h"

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
    typedef unsigned U __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int I __attribute__((vector_size(32)));
    typedef unsigned U __attribute__((vector_size(32)));
};

template <int N>
struct Lanes {
    using F = typename LaneTypes<N>::F;
    using I = typename LaneTypes<N>::I;
    using U = typename LaneTypes<N>::U;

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

    typedef float V4 __attribute__((vector_size(16)));

    // Four vectors of four-float rows, transposed: on four lanes rows 0 to 3 become columns; on
    // eight, vector k holds row k in its low half and row k + 4 in its high half, and each half is
    // transposed on its own. Its own inverse.
    static LB_LANES void transpose4(const F in[4], F out[4])
    {
        if constexpr (N == 4) {
            const F t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
            const F t1 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
            const F t2 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
            const F t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
            out[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
            out[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
            out[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
            out[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
        } else {
            static_assert(N == 8, "four or eight lanes");
            const F t0 = __builtin_shufflevector(in[0], in[1], 0, 8, 1, 9, 4, 12, 5, 13);
            const F t1 = __builtin_shufflevector(in[2], in[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const F t2 = __builtin_shufflevector(in[0], in[1], 2, 10, 3, 11, 6, 14, 7, 15);
            const F t3 = __builtin_shufflevector(in[2], in[3], 2, 10, 3, 11, 6, 14, 7, 15);
            out[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
            out[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
            out[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
            out[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }

    // Rows for transpose4 from the four floats of lane k at row(k).
    template <class Row>
    static LB_LANES void loadRows(Row row, F out[4])
    {
        F in[4];
        for (int k = 0; k < 4; ++k) {
            V4 lo;
            __builtin_memcpy(&lo, row(k), sizeof lo);
            if constexpr (N == 4) {
                in[k] = lo;
            } else {
                V4 hi;
                __builtin_memcpy(&hi, row(k + 4), sizeof hi);
                in[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
            }
        }
        transpose4(in, out);
    }

    // The four floats from table + index[k] for every lane k, as four vectors: vector j holds float
    // j of every lane. One load a lane and a transpose, where four gathers would take four loads a
    // lane, each inserted on its own.
    static LB_LANES void gather4(const float* table, I index, F out[4])
    {
        loadRows([&](int k) { return table + index[k]; }, out);
    }

    // N RGBA pixels from px as channel vectors, and back.
    static LB_LANES void loadRgba(const float* px, F out[4])
    {
        loadRows([px](int k) { return px + 4 * k; }, out);
    }
    static LB_LANES void storeRgba(float* px, F r, F g, F b, F a)
    {
        const F in[4] = {r, g, b, a};
        F rows[4];
        transpose4(in, rows);
        for (int k = 0; k < 4; ++k) {
            const V4 lo = __builtin_shufflevector(rows[k], rows[k], 0, 1, 2, 3);
            __builtin_memcpy(px + 4 * k, &lo, sizeof lo);
            if constexpr (N == 8) {
                const V4 hi = __builtin_shufflevector(rows[k], rows[k], 4, 5, 6, 7);
                __builtin_memcpy(px + 4 * (k + 4), &hi, sizeof hi);
            }
        }
    }

    // lb_as_int / lb_as_float lane by lane.
    static LB_LANES I bits(F v) { return (I)v; }
    static LB_LANES F fromBits(I v) { return (F)v; }
    static LB_LANES F head12(F v) { return fromBits(bits(v) & splatInt(int(0xfffff000))); }

    // lb_log_parts lane by lane.
    struct LogParts {
        F e, hi, lo;
    };
    static LB_LANES LogParts logParts(F x)
    {
        const I small = bits(x) < 0x00800000;
        const F xs = small ? x * 33554432.0f : x;
        const U t = (U)bits(xs) + (unsigned)(0x3f800000 - 0x3f3504f3);
        const I e = (I)(t >> 23) - 127 - (small & 25);
        const F m = fromBits((I)((t & 0x007fffffu) + 0x3f3504f3u));
        const F f = m - 1.0f;
        const F s = f / (2.0f + f);
        const F z = s * s;
        const F w = z * z;
        const F r = z * (LB_LOG_C1 + w * LB_LOG_C3) + w * (LB_LOG_C2 + w * LB_LOG_C4);
        const F hfsq = 0.5f * f * f;
        const F hi = head12(f - hfsq);
        return {toFloat(e), hi, ((f - hi) - hfsq) + s * (hfsq + r)};
    }

    // lb_log10f lane by lane, the special classes by selection instead of branches.
    static LB_LANES F log10(F x)
    {
        const I ix = bits(x);
        const LogParts p = logParts(x);
        const F y = p.e * LB_LOG10_2_LO + (p.lo + p.hi) * LB_INV_LN10_LO + p.lo * LB_INV_LN10_HI +
                    p.hi * LB_INV_LN10_HI + p.e * LB_LOG10_2_HI;
        const F special = ix >= 0x7f800000 ? x + x
                                           : ((ix & 0x7fffffff) == 0 ? fromBits(splatInt(int(0xff800000)))
                                                                     : fromBits(splatInt(0x7fc00000)));
        return (ix >= 0x7f800000) | ((ix & 0x7fffffff) == 0) | (ix < 0) ? special : y;
    }

    // lb_exp_scaled lane by lane; k / 2 rounded toward zero as the C division is.
    static LB_LANES F expScaled(F r, float cHi, float cLo, I k)
    {
        const F rh = head12(r);
        const F th = rh * cHi;
        const F tl = (r - rh) * cHi + r * cLo;
        const F t = th + tl;
        const F q =
            t * t *
            (0.5f + t * (1.6666667163e-01f +
                         t * (4.1666667908e-02f +
                              t * (8.3333337680e-03f +
                                   t * (1.3888889225e-03f + t * (1.9841270114e-04f + t * 2.4801587642e-05f))))));
        const F v = 1.0f + (th + (tl + q));
        const I k1 = (k + (I)((U)k >> 31)) >> 1;
        const I k2 = k - k1;
        return v * fromBits((k1 + 127) << 23) * fromBits((k2 + 127) << 23);
    }

    // The nearest integer of v, |v| <= 200, as the kernel rounds it: half away from zero.
    static LB_LANES I roundInt(F v) { return toInt(v + (v < 0.0f ? splat(-0.5f) : splat(0.5f))); }

    // lb_exp10f lane by lane.
    static LB_LANES F exp10(F y)
    {
        const F yc = min(max(y, splat(-50.0f)), splat(50.0f));
        const I k = roundInt(yc * LB_LOG2_10);
        const F fk = toFloat(k);
        const F r = (yc - fk * LB_LOG10_2_HI) - fk * LB_LOG10_2_LO;
        const F v = expScaled(r, LB_LN10_HI, LB_LN10_LO, k);
        return y != y ? y + y : v;
    }

    // lb_powf lane by lane, its special cases by selection in the same order.
    static LB_LANES F pow(F x, F y)
    {
        const F inf = fromBits(splatInt(0x7f800000)), nan = fromBits(splatInt(0x7fc00000));
        const F zero = splat(0.0f), one = splat(1.0f);
        const F ax = fromBits(bits(x) & 0x7fffffff);
        const LogParts p = logParts(ax);
        const F p1 = p.hi * LB_INV_LN2_HI;
        const F p2 = p.lo * LB_INV_LN2_HI + (p.lo + p.hi) * LB_INV_LN2_LO;
        const F lmh = head12(p1 + p2);
        const F lml = (p1 - lmh) + p2;
        const F yh = head12(y);
        const F yl = y - yh;
        const F a = yh * p.e;
        const F b = yh * lmh;
        const F s = a + b;
        const F bb = s - a;
        const F err = (a - (s - bb)) + (b - bb);
        const F tlo = err + (yl * p.e + (yh * lml + yl * (lmh + lml)));
        const F sc = min(max(s, splat(-200.0f)), splat(200.0f));
        const I k = roundInt(sc);
        F v = expScaled((sc - toFloat(k)) + min(max(tlo, splat(-1.0f)), one), LB_LN2_HI, LB_LN2_LO, k);

        const F yb = min(max(y, splat(-16777216.0f)), splat(16777216.0f));
        const I yi = toInt(yb);
        const I isInt = toFloat(yi) == yb;
        const I odd = isInt & ((yi & 1) != 0);
        v = ax == 0.0f ? (y < 0.0f ? inf : zero) : v;
        v = ax == inf ? (y < 0.0f ? zero : inf) : v;
        const F negative = odd ? -v : (isInt | (ax == 0.0f) | (ax == inf) ? v : nan);
        v = (x < 0.0f) | (bits(x) == int(0x80000000)) ? negative : v;
        const F yInf = ax == 1.0f ? one : ((ax < 1.0f) != (y > 0.0f) ? inf : zero);
        v = fromBits(bits(y) & 0x7fffffff) == inf ? yInf : v;
        v = (x != x) | (y != y) ? x + y : v;
        return (y == 0.0f) | (x == 1.0f) ? one : v;
    }
};

// Three channels of N pixels.
template <int N>
struct LaneRgb {
    typename Lanes<N>::F r, g, b;
};

// linear_to_logc3 and logc3_to_linear on N lanes: both branches computed, the kernel's chosen.
template <int N>
LB_LANES typename Lanes<N>::F linearToLogc3Lanes(typename Lanes<N>::F x)
{
    using L = Lanes<N>;
    const auto logBranch = 0.385537f + 0.2471896f * L::log10(L::max(5.55556f * x + 0.052272f, L::splat(1e-6f)));
    return x > 0.010591f ? logBranch : 5.367655f * x + 0.092809f;
}

template <int N>
LB_LANES typename Lanes<N>::F logc3ToLinearLanes(typename Lanes<N>::F x)
{
    using L = Lanes<N>;
    const auto expBranch = (L::exp10((x - 0.385537f) / 0.2471896f) - 0.052272f) / 5.55556f;
    const auto lin = x > 0.1496582f ? expBranch : (x - 0.092809f) / 5.367655f;
    // limit_scene_linear's selects: NaN fails both comparisons and stays.
    const auto high = lin > LB_SCENE_LINEAR_LIMIT ? L::splat(LB_SCENE_LINEAR_LIMIT) : lin;
    return high < -LB_SCENE_LINEAR_LIMIT ? L::splat(-LB_SCENE_LINEAR_LIMIT) : high;
}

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
    F v0[4], v1[4], v2[4], v3[4];
    L::gather4(data, base, v0);
    L::gather4(data, p1, v1);
    L::gather4(data, p2, v2);
    L::gather4(data, p3, v3);
    F out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = ((w0 * v0[k] + w1 * v1[k]) + w2 * v2[k]) + w3 * v3[k];
    return {out[0], out[1], out[2]};
}

}  // namespace lumbra::pipeline

#endif
