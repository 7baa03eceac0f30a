// Four-float vectors for the blur loops of the CPU passes, through the compiler's generic vector
// types: SSE2 on every x86-64, NEON elsewhere, plain lane-wise code where neither exists. Every
// operation is the lane-wise IEEE one (and multiply-adds stay unfused, as in the whole build), so
// a vectorised loop gives exactly the sums of the same loop written lane by lane.
#ifndef LUMBRA_PIPELINE_PASSES_BLUR_VEC_H
#define LUMBRA_PIPELINE_PASSES_BLUR_VEC_H

#include <cstring>

#include "pipeline/kernel/compat.h"

namespace lumbra::pipeline {

typedef float LbVec4 __attribute__((vector_size(16)));

inline LbVec4 lbVecLoad(const float* p)
{
    LbVec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void lbVecStore(float* p, LbVec4 v) { std::memcpy(p, &v, sizeof v); }

inline LbVec4 lbVec(float4 v) { return LbVec4{v.x, v.y, v.z, v.w}; }

inline LbVec4 lbVecSplat(float s) { return LbVec4{s, s, s, s}; }

// How far ahead of the row being written a column-strip pass asks for its output lines.
constexpr int kPrefetchRows = 8;

// Asks for the cache lines of n pixels from p on, to be written.
inline void lbPrefetchPixels(const float* p, int n)
{
    for (int i = 0; i < 4 * n; i += 16)
        __builtin_prefetch(p + i, 1);
    __builtin_prefetch(p + 4 * n - 1, 1);
}

}  // namespace lumbra::pipeline

#endif
