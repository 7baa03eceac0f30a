// N pixels at a time for the row functions of the costly passes: one channel of N neighbouring
// pixels in one vector (GCC vector extensions), so the same code is four lanes on SSE2, eight on
// AVX2 and sixteen on AVX-512. The kernel dialect's lane-generic functions are instantiated here for
// each width from their one text; every lane does the single-precision operations of the per-pixel
// function, in the same order and without fused multiply-adds, so every width gives the bits of the
// per-pixel definition.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_MATH_H
#define LUMBRA_PIPELINE_PASSES_LANE_MATH_H

#include <cstddef>
#include <type_traits>

#include "lut/CubeLut3D.h"
#include "pipeline/kernel/color.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/kernel/lbmath.h"
#include "pipeline/kernel/lut_sample.h"

// Eight- and sixteen-lane vectors passed between the always-inlined helpers below change no calling convention:
// no helper is ever called. Left on for the files that use them, where the templates are instantiated.
#pragma GCC diagnostic ignored "-Wpsabi"

// Inlined into the SSE2, AVX2 or AVX-512 row function that calls it, and compiled for that target there.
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
template <>
struct LaneTypes<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef int I __attribute__((vector_size(64)));
    typedef unsigned U __attribute__((vector_size(64)));
};

template <int N>
struct Lanes {
    using F = typename LaneTypes<N>::F;
    using I = typename LaneTypes<N>::I;
    using U = typename LaneTypes<N>::U;

    static LB_LANES F splat(float v) { return F{} + v; }
    static LB_LANES F load(const float* p)
    {
        F v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static LB_LANES void store(float* p, F v) { __builtin_memcpy(p, &v, sizeof v); }

    typedef float V4 __attribute__((vector_size(16)));

    // v in every four lanes: one weight per channel for each RGBA pixel of a vector. Widened by
    // concatenating equal halves, which GCC keeps in registers; a single shuffle from four lanes to
    // sixteen goes through the stack, whose narrow stores read back as one wide load stall on the
    // store forwarding.
    static LB_LANES F repeat4(V4 v)
    {
        if constexpr (N == 4) {
            return v;
        } else {
            typedef float V8 __attribute__((vector_size(32)));
            const V8 e = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
            if constexpr (N == 8)
                return e;
            else
                return __builtin_shufflevector(e, e, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
    static LB_LANES F repeat4(const float* p)
    {
        V4 v;
        __builtin_memcpy(&v, p, sizeof v);
        return repeat4(v);
    }

    // first, first + 1, ... first + N - 1.
    static LB_LANES U iota(unsigned first)
    {
        U v;
        for (int k = 0; k < N; ++k)
            v[k] = first + unsigned(k);
        return v;
    }

    // floorf of every lane for |v| < 2^31, and the same as an integer in `whole`: the truncation,
    // one less where it rounded a negative value up.
    static LB_LANES F floor(F v, I& whole)
    {
        const I t = __builtin_convertvector(v, I);
        whole = t + (__builtin_convertvector(t, F) > v);
        return __builtin_convertvector(whole, F);
    }

    // table[index[k]] and table[index[k] + 1] for every lane k, with the indices rising through the
    // lanes (as the lattice points under a row's pixels do). Where they span fewer than 2N floats,
    // two loads and two shuffles of them replace the 2N loads; table must then be readable up to
    // 2N floats from index[0].
    static LB_LANES void gatherPairs(const float* table, I index, F& at, F& next)
    {
        if constexpr (N > 4) {
            const int first = index[0];
            if (index[N - 1] + 1 - first < 2 * N) {
                const F lo = load(table + first), hi = load(table + first + N);
                const I k = index - first;
                at = __builtin_shuffle(lo, hi, k);
                next = __builtin_shuffle(lo, hi, k + 1);
                return;
            }
        }
        for (int k = 0; k < N; ++k)
            at[k] = table[index[k]], next[k] = table[index[k] + 1];
    }

    // lb_fmaxf / lb_fminf lane by lane: the non-NaN operand, the second when both compare equal.
    static LB_LANES F max(F a, F b) { return ((a > b) | (b != b)) ? a : b; }
    static LB_LANES F min(F a, F b) { return ((a < b) | (b != b)) ? a : b; }

    // Four vectors of four-float rows, transposed: on four lanes rows 0 to 3 become columns; on
    // eight, vector k holds row k in its low half and row k + 4 in its high half, on sixteen rows k,
    // k + 4, k + 8 and k + 12 in its quarters, and each half or quarter is transposed on its own.
    // Its own inverse.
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
        } else if constexpr (N == 8) {
            const F t0 = __builtin_shufflevector(in[0], in[1], 0, 8, 1, 9, 4, 12, 5, 13);
            const F t1 = __builtin_shufflevector(in[2], in[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const F t2 = __builtin_shufflevector(in[0], in[1], 2, 10, 3, 11, 6, 14, 7, 15);
            const F t3 = __builtin_shufflevector(in[2], in[3], 2, 10, 3, 11, 6, 14, 7, 15);
            out[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
            out[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
            out[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
            out[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        } else {
            static_assert(N == 16, "four, eight or sixteen lanes");
            const F t0 =
                __builtin_shufflevector(in[0], in[1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
            const F t1 =
                __builtin_shufflevector(in[2], in[3], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
            const F t2 =
                __builtin_shufflevector(in[0], in[1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
            const F t3 =
                __builtin_shufflevector(in[2], in[3], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
            out[0] = __builtin_shufflevector(t0, t1, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
            out[1] = __builtin_shufflevector(t0, t1, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
            out[2] = __builtin_shufflevector(t2, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
            out[3] = __builtin_shufflevector(t2, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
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
            } else if constexpr (N == 8) {
                V4 hi;
                __builtin_memcpy(&hi, row(k + 4), sizeof hi);
                in[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
            } else {
                // Quarter q of vector k from row k + 4q, put together in registers.
                typedef float V8 __attribute__((vector_size(32)));
                V4 q1, q2, q3;
                __builtin_memcpy(&q1, row(k + 4), sizeof q1);
                __builtin_memcpy(&q2, row(k + 8), sizeof q2);
                __builtin_memcpy(&q3, row(k + 12), sizeof q3);
                const V8 lo8 = __builtin_shufflevector(lo, q1, 0, 1, 2, 3, 4, 5, 6, 7);
                const V8 hi8 = __builtin_shufflevector(q2, q3, 0, 1, 2, 3, 4, 5, 6, 7);
                in[k] = __builtin_shufflevector(lo8, hi8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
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
            if constexpr (N == 16) {
                const V4 q0 = __builtin_shufflevector(rows[k], rows[k], 0, 1, 2, 3);
                const V4 q1 = __builtin_shufflevector(rows[k], rows[k], 4, 5, 6, 7);
                const V4 q2 = __builtin_shufflevector(rows[k], rows[k], 8, 9, 10, 11);
                const V4 q3 = __builtin_shufflevector(rows[k], rows[k], 12, 13, 14, 15);
                __builtin_memcpy(px + 4 * k, &q0, sizeof q0);
                __builtin_memcpy(px + 4 * (k + 4), &q1, sizeof q1);
                __builtin_memcpy(px + 4 * (k + 8), &q2, sizeof q2);
                __builtin_memcpy(px + 4 * (k + 12), &q3, sizeof q3);
                continue;
            }
            const V4 lo = __builtin_shufflevector(rows[k], rows[k], 0, 1, 2, 3);
            __builtin_memcpy(px + 4 * k, &lo, sizeof lo);
            if constexpr (N == 8) {
                const V4 hi = __builtin_shufflevector(rows[k], rows[k], 4, 5, 6, 7);
                __builtin_memcpy(px + 4 * (k + 4), &hi, sizeof hi);
            }
        }
    }
};

// The lane-generic kernel functions (pipeline/kernel/lbmath_lanes.h) per lane width, always inlined
// into the SSE2, AVX2 or AVX-512 row that calls them; lanes:: names them for every width and the pixel.
#pragma push_macro("LB_DEVICE")
#pragma push_macro("LB_PIXELWISE")
#undef LB_DEVICE
#undef LB_PIXELWISE
#define LB_DEVICE static inline __attribute__((always_inline))
#define LB_PIXELWISE(c, fn, ...)                                                                                       \
    do {                                                                                                               \
        for (int lane_ = 0; lane_ < LB_LANE_WIDTH; ++lane_) {                                                          \
            const float3 v_ = fn(make_float3((c).x[lane_], (c).y[lane_], (c).z[lane_]), __VA_ARGS__);                  \
            (c).x[lane_] = v_.x, (c).y[lane_] = v_.y, (c).z[lane_] = v_.z;                                             \
        }                                                                                                              \
    } while (0)
#define LB_LANE_INSTANCE 1
namespace lane4 {
#define LB_LANE_WIDTH 4
#include "pipeline/passes/LaneInstance.h"
#undef LB_LANE_WIDTH
}  // namespace lane4
namespace lane8 {
#define LB_LANE_WIDTH 8
#include "pipeline/passes/LaneInstance.h"
#undef LB_LANE_WIDTH
}  // namespace lane8
namespace lane16 {
#define LB_LANE_WIDTH 16
#include "pipeline/passes/LaneInstance.h"
#undef LB_LANE_WIDTH
}  // namespace lane16
#undef LB_LANE_INSTANCE
#pragma pop_macro("LB_PIXELWISE")
#pragma pop_macro("LB_DEVICE")

namespace lanes {
using ::apply_color_stage;
using ::apply_contrast_stage;
using ::apply_exposure_wb;
using ::apply_film_matrix;
using ::apply_grain;
using ::apply_print_blend;
using ::apply_stock_curve_uniform;
using ::grain_gauss_from_bits;
using ::grain_lattice_gauss;
using ::grain_quintic;
using ::grain_smooth_combine;
using ::halation_apply;
using ::halation_mask;
using ::halation_node_mask;
using ::lb_exp10f;
using ::lb_log10f;
using ::lb_powf;
using ::linear_to_logc3;
using ::logc3_to_linear;
using ::lut_sample_tetrahedral_lanes;
using ::stock_clamp;
using ::stock_lut_blend;
using lane16::apply_color_stage;
using lane16::apply_contrast_stage;
using lane16::apply_exposure_wb;
using lane16::apply_film_matrix;
using lane16::apply_grain;
using lane16::apply_print_blend;
using lane16::apply_stock_curve_uniform;
using lane16::grain_gauss_from_bits;
using lane16::grain_lattice_gauss;
using lane16::grain_quintic;
using lane16::grain_smooth_combine;
using lane16::halation_apply;
using lane16::halation_mask;
using lane16::halation_node_mask;
using lane16::lb_exp10f;
using lane16::lb_log10f;
using lane16::lb_powf;
using lane16::linear_to_logc3;
using lane16::logc3_to_linear;
using lane16::lut_sample_tetrahedral_lanes;
using lane16::stock_clamp;
using lane16::stock_lut_blend;
using lane4::apply_color_stage;
using lane4::apply_contrast_stage;
using lane4::apply_exposure_wb;
using lane4::apply_film_matrix;
using lane4::apply_grain;
using lane4::apply_print_blend;
using lane4::apply_stock_curve_uniform;
using lane4::grain_gauss_from_bits;
using lane4::grain_lattice_gauss;
using lane4::grain_quintic;
using lane4::grain_smooth_combine;
using lane4::halation_apply;
using lane4::halation_mask;
using lane4::halation_node_mask;
using lane4::lb_exp10f;
using lane4::lb_log10f;
using lane4::lb_powf;
using lane4::linear_to_logc3;
using lane4::logc3_to_linear;
using lane4::lut_sample_tetrahedral_lanes;
using lane4::stock_clamp;
using lane4::stock_lut_blend;
using lane8::apply_color_stage;
using lane8::apply_contrast_stage;
using lane8::apply_exposure_wb;
using lane8::apply_film_matrix;
using lane8::apply_grain;
using lane8::apply_print_blend;
using lane8::apply_stock_curve_uniform;
using lane8::grain_gauss_from_bits;
using lane8::grain_lattice_gauss;
using lane8::grain_quintic;
using lane8::grain_smooth_combine;
using lane8::halation_apply;
using lane8::halation_mask;
using lane8::halation_node_mask;
using lane8::lb_exp10f;
using lane8::lb_log10f;
using lane8::lb_powf;
using lane8::linear_to_logc3;
using lane8::logc3_to_linear;
using lane8::lut_sample_tetrahedral_lanes;
using lane8::stock_clamp;
using lane8::stock_lut_blend;
}  // namespace lanes

// Three channels of N pixels: the dialect's lbf3 of that width, as the lane-generic functions take it.
template <int N>
using LaneF3 = std::conditional_t<N == 4, lane4::lbf3, std::conditional_t<N == 8, lane8::lbf3, lane16::lbf3>>;

// The LUT sampler on N pixels of a whole table (size >= 2, size^3 entries).
template <int N>
LB_LANES LaneF3<N> sampleTetrahedralLanes(const lut::CubeLut3D& lut, LaneF3<N> in)
{
    typename Lanes<N>::F out[3];
    lanes::lut_sample_tetrahedral_lanes(lut.data.data(), lut.size, lut.domainMin[0], lut.domainMin[1], lut.domainMin[2],
                                        lut.domainMax[0], lut.domainMax[1], lut.domainMax[2], in.x, in.y, in.z, out);
    return {out[0], out[1], out[2]};
}

}  // namespace lumbra::pipeline

#endif
