// Which vector width the row functions run at: the one dispatch of every vector pass, chosen once per
// frame by the pass's setup. Every path gives the same bits.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_SIMD_H
#define LUMBRA_PIPELINE_PASSES_LANE_SIMD_H

#include <atomic>

namespace lumbra::pipeline {

// In order of width: a pass that has no row of some width takes the widest it has below it.
enum class LaneSimd { Scalar, Sse2, Avx2, Avx512 };

// The instruction sets of the wider rows, asked of the processor before they are taken; the rest of
// the binary runs on any x86-64. The AVX2 rows are functions of their pass's file given this target;
// the AVX-512 rows are built in files of their own with these sets as compiler flags
// (pipeline/CMakeLists.txt), the attribute being for a test's own sixteen-lane function.
#define LB_TARGET_AVX2 __attribute__((target("avx2")))
#define LB_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// Test seam: when set, the path every pass takes instead of the widest the processor has.
inline std::atomic<int> g_LaneSimdForced{-1};

// Whether the processor runs a path (the scalar and SSE2 ones run on every x86-64).
inline bool laneSimdAvailable(LaneSimd path)
{
    switch (path) {
    case LaneSimd::Avx2: return __builtin_cpu_supports("avx2");
    case LaneSimd::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    default: return true;
    }
}

inline LaneSimd laneSimdPath()
{
    const int forced = g_LaneSimdForced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<LaneSimd>(forced);
    for (LaneSimd path : {LaneSimd::Avx512, LaneSimd::Avx2})
        if (laneSimdAvailable(path))
            return path;
    return LaneSimd::Sse2;
}

}  // namespace lumbra::pipeline

#endif
