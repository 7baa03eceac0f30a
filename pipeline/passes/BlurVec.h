// Four-float vectors for the blur loops of the CPU passes, through the compiler's generic vector
// types: SSE2 on every x86-64, NEON elsewhere, plain lane-wise code where neither exists. Every
// operation is the lane-wise IEEE one (and multiply-adds stay unfused, as in the whole build), so
// a vectorised loop gives exactly the sums of the same loop written lane by lane. LbVec8 holds two
// pixels for the AVX2 loops, which do the same per-float operations in the same order.
#ifndef LUMBRA_PIPELINE_PASSES_BLUR_VEC_H
#define LUMBRA_PIPELINE_PASSES_BLUR_VEC_H

#include <cstring>

#include "pipeline/kernel/compat.h"

// Eight-float vectors pass only between always-inlined helpers: no calling convention changes.
#pragma GCC diagnostic ignored "-Wpsabi"

// Inlined into the AVX2 or the SSE2 loop that calls it, and compiled for that target there.
#define LB_BLUR inline __attribute__((always_inline))

namespace lumbra::pipeline {

typedef float LbVec4 __attribute__((vector_size(16)));
typedef float LbVec8 __attribute__((vector_size(32)));

// Pixels (four floats each) in one vector of type V.
template <class V>
constexpr int kVecPixels = int(sizeof(V) / 16);

inline LbVec4 lbVecLoad(const float* p)
{
    LbVec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void lbVecStore(float* p, LbVec4 v) { std::memcpy(p, &v, sizeof v); }

template <class V>
LB_BLUR V lbVecLoadAs(const float* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
LB_BLUR void lbVecStoreAs(float* p, V v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// The four floats at p once for each pixel of V: one tap's per-channel weights. Built in registers:
// two narrow stores read back as one wide load would stall on the store forwarding.
template <class V>
LB_BLUR V lbVecRepeat4(const float* p)
{
    const LbVec4 v = lbVecLoadAs<LbVec4>(p);
    if constexpr (kVecPixels<V> == 1)
        return v;
    else
        return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

inline LbVec4 lbVec(float4 v) { return LbVec4{v.x, v.y, v.z, v.w}; }

inline LbVec4 lbVecSplat(float s) { return LbVec4{s, s, s, s}; }

// How far ahead of the row being written a column-strip pass asks for its output lines.
constexpr int kPrefetchRows = 8;

// Asks for the cache lines of n floats from p on, to be written.
inline void lbPrefetchFloats(const float* p, int n)
{
    for (int i = 0; i < n; i += 16)
        __builtin_prefetch(p + i, 1);
    __builtin_prefetch(p + n - 1, 1);
}

// The same for n pixels of four floats.
inline void lbPrefetchPixels(const float* p, int n) { lbPrefetchFloats(p, 4 * n); }

}  // namespace lumbra::pipeline

#endif
