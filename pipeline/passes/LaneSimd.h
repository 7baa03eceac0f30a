// Which vector width the row functions run at: the one dispatch of every vector pass, chosen once per
// frame by the pass's setup. Every path gives the same bits.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_SIMD_H
#define LUMBRA_PIPELINE_PASSES_LANE_SIMD_H

#include <atomic>

namespace lumbra::pipeline {

enum class LaneSimd { Scalar, Sse2, Avx2 };

// Test seam: when set, the path every pass takes instead of the widest the processor has.
inline std::atomic<int> g_LaneSimdForced{-1};

// Whether the processor runs a path (the scalar and SSE2 ones run on every x86-64).
inline bool laneSimdAvailable(LaneSimd path) { return path != LaneSimd::Avx2 || __builtin_cpu_supports("avx2"); }

inline LaneSimd laneSimdPath()
{
    const int forced = g_LaneSimdForced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<LaneSimd>(forced);
    return laneSimdAvailable(LaneSimd::Avx2) ? LaneSimd::Avx2 : LaneSimd::Sse2;
}

}  // namespace lumbra::pipeline

#endif
