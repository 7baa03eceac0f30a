// The lane prelude of the kernel dialect and the lane-generic kernel functions, instantiated for one
// lane width. LaneMath.h includes this once per width, inside a namespace of that width's own, with
// LB_LANE_WIDTH and LB_PIXELWISE set; nothing else includes it. The prelude gives the dialect's value
// types (lbf, lbi, lbu, lbf3) as vectors of that many lanes, and the per-lane forms of what compat.h
// gives per pixel: bit casts, conversions by value, lb_fmaxf/lb_fminf/lb_clampf, lb_sqrtf, lb_splat,
// lb_any, the shift lb_shr15 and the table read lb_gather4. The pixel forms stay visible beside them,
// for the uniform values
// the functions also handle.
#if !defined(LUMBRA_PIPELINE_PASSES_LANE_INSTANCE_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_PIPELINE_PASSES_LANE_INSTANCE_H
#error "LaneInstance.h is included by LaneMath.h only, once per lane width"
#endif

typedef float lbf __attribute__((vector_size(4 * LB_LANE_WIDTH)));
typedef int lbi __attribute__((vector_size(4 * LB_LANE_WIDTH)));
typedef unsigned lbu __attribute__((vector_size(4 * LB_LANE_WIDTH)));

using ::lb_any;
using ::lb_as_float;
using ::lb_as_int;
using ::lb_clampf;
using ::lb_fmaxf;
using ::lb_fminf;
using ::lb_to_float;
using ::lb_to_int;

// Three channels of the lanes, with float3's lane-wise operators.
struct lbf3 {
    lbf x, y, z;
};
LB_DEVICE lbf3 make_lbf3(lbf a, lbf b, lbf c) { return lbf3{a, b, c}; }
LB_DEVICE lbf3 operator+(lbf3 a, lbf3 b) { return lbf3{a.x + b.x, a.y + b.y, a.z + b.z}; }
LB_DEVICE lbf3 operator-(lbf3 a, lbf3 b) { return lbf3{a.x - b.x, a.y - b.y, a.z - b.z}; }
LB_DEVICE lbf3 operator*(lbf3 a, lbf3 b) { return lbf3{a.x * b.x, a.y * b.y, a.z * b.z}; }
LB_DEVICE lbf3 operator*(lbf3 a, float s) { return lbf3{a.x * s, a.y * s, a.z * s}; }
LB_DEVICE lbf3 operator*(lbf3 a, lbf s) { return lbf3{a.x * s, a.y * s, a.z * s}; }

LB_DEVICE lbf lb_splat(float x) { return lbf{} + x; }
// Any lane of a comparison true, folded in registers: halves, then pairs.
LB_DEVICE int lb_any(lbi truth)
{
#if LB_LANE_WIDTH == 16
    typedef int Half __attribute__((vector_size(32)));
    typedef int Quarter __attribute__((vector_size(16)));
    const Half h = Half(__builtin_shufflevector(truth, truth, 0, 1, 2, 3, 4, 5, 6, 7)) |
                   Half(__builtin_shufflevector(truth, truth, 8, 9, 10, 11, 12, 13, 14, 15));
    Quarter t = Quarter(__builtin_shufflevector(h, h, 0, 1, 2, 3)) | Quarter(__builtin_shufflevector(h, h, 4, 5, 6, 7));
#elif LB_LANE_WIDTH == 8
    typedef int Half __attribute__((vector_size(16)));
    Half t = Half(__builtin_shufflevector(truth, truth, 0, 1, 2, 3)) |
             Half(__builtin_shufflevector(truth, truth, 4, 5, 6, 7));
#else
    lbi t = truth;
#endif
    t |= __builtin_shufflevector(t, t, 2, 3, 0, 1);
    t |= __builtin_shufflevector(t, t, 1, 0, 3, 2);
    return t[0] != 0;
}
// Set around the inclusion by LaneMath.h: a pixel function of the lanes, lane by lane.
#ifndef LB_PIXELWISE
#error "LaneMath.h defines LB_PIXELWISE for the lanes"
#endif
// Lane by lane; IEEE square roots, which the compiler may make one vector instruction.
LB_DEVICE lbf lb_sqrtf(lbf x)
{
    for (int k = 0; k < LB_LANE_WIDTH; ++k)
        x[k] = sqrtf(x[k]);
    return x;
}
// x >> s lane by lane, s < 16. SSE2 has no shift by a count per lane: there, the shifts by 8, 4, 2
// and 1 that the bits of s select.
LB_DEVICE lbu lb_shr15(lbu x, lbu s)
{
#if LB_LANE_WIDTH == 4
    for (unsigned bit = 8; bit != 0; bit >>= 1)
        x = (s & bit) == bit ? x >> bit : x;
    return x;
#else
    return x >> s;
#endif
}
LB_DEVICE lbi lb_as_int(lbf v) { return (lbi)v; }
LB_DEVICE lbf lb_as_float(lbi v) { return (lbf)v; }
LB_DEVICE lbi lb_to_int(lbf v) { return __builtin_convertvector(v, lbi); }
LB_DEVICE lbf lb_to_float(lbi v) { return __builtin_convertvector(v, lbf); }
// The non-NaN operand, the second when both compare equal, as compat.h's pixel forms.
LB_DEVICE lbf lb_fmaxf(lbf a, lbf b) { return ((a > b) | (b != b)) ? a : b; }
LB_DEVICE lbf lb_fminf(lbf a, lbf b) { return ((a < b) | (b != b)) ? a : b; }
LB_DEVICE lbf lb_fmaxf(lbf a, float b) { return lb_fmaxf(a, lbf{} + b); }
LB_DEVICE lbf lb_fminf(lbf a, float b) { return lb_fminf(a, lbf{} + b); }
LB_DEVICE lbf lb_clampf(lbf x, float lo, float hi) { return lb_fminf(lb_fmaxf(x, lbf{} + lo), lbf{} + hi); }

// Each lane's four floats at table + index[lane], as four vectors (vector k: float k of every lane).
LB_DEVICE void lb_gather4(const float* table, lbi index, lbf* out)
{
    lumbra::pipeline::Lanes<LB_LANE_WIDTH>::gather4(table, index, out);
}
using ::lb_gather4;

// The lane-generic files, each after those it calls (one a block, so that the order stays).
#include "pipeline/kernel/common_lanes.h"

#include "pipeline/kernel/lbmath_lanes.h"

#include "pipeline/kernel/grain_hash_lanes.h"

#include "pipeline/kernel/grain_lattice_lanes.h"

#include "pipeline/kernel/logc3_lanes.h"

#include "pipeline/kernel/exposure_wb_lanes.h"

#include "pipeline/kernel/halation_lanes.h"

#include "pipeline/kernel/halation_glow_lanes.h"

#include "pipeline/kernel/grain_lanes.h"

#include "pipeline/kernel/film_stock_lanes.h"

#include "pipeline/kernel/color_lanes.h"

#include "pipeline/kernel/contrast_print_lanes.h"

#include "pipeline/kernel/lut_sample_lanes.h"

#endif
