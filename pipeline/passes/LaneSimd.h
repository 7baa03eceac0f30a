// Which vector width the row functions of the costly passes run at, chosen once per frame.
#ifndef LUMBRA_PIPELINE_PASSES_LANE_SIMD_H
#define LUMBRA_PIPELINE_PASSES_LANE_SIMD_H

#include <atomic>

namespace lumbra::pipeline {

enum class LaneSimd { Scalar, Sse2, Avx2 };

// Test seam: when set, the path every pass takes instead of the widest the processor has.
inline std::atomic<int> g_LaneSimdForced{-1};

inline LaneSimd laneSimdPath()
{
    const int forced = g_LaneSimdForced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<LaneSimd>(forced);
    return __builtin_cpu_supports("avx2") ? LaneSimd::Avx2 : LaneSimd::Sse2;
}

}  // namespace lumbra::pipeline

#endif
