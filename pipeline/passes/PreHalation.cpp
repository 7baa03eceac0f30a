/*
 * Turns the frame's gains and the machine's vector path into one setup, then uses that setup to
 * send each row to the scalar, SSE2, AVX2 or AVX-512 row body. The setup must be prepared before
 * any row runs, since a default one holds unit gains and the scalar path.
 */
#include "pipeline/passes/PreHalation.h"

#include "pipeline/passes/PreHalationRows.h"

namespace lumbra::pipeline {

PreHalationSetup preparePreHalation(const CpuFrame& frame)
{
    const LBPreparedFrame& f = frame.constants();
    PreHalationSetup s;
    s.expGain = f.exposureGain;
    s.wbGain = make_float3(f.wbGain[0], f.wbGain[1], f.wbGain[2]);
    s.path = laneSimdPath();
    return s;
}

namespace {

// The attribute enables AVX2 for this function alone, so it may be called only when the path is
// Avx2.
__attribute__((target("avx2"))) void preRowAvx2(const CpuFrame& frame, const PreHalationSetup& s, int y)
{
    preRowLanes<8>(frame, s, y);
}

void preRowSse2(const CpuFrame& frame, const PreHalationSetup& s, int y) { preRowLanes<4>(frame, s, y); }
}  // namespace

void runPreHalationRow(const CpuFrame& frame, const PreHalationSetup& s, int y)
{
    // The white-balance indicator marks pixels by their position: per pixel.
    if (frame.params.showWbIndicator != 0 || s.path == LaneSimd::Scalar)
        preRowScalar(frame, s, y);
    else if (s.path == LaneSimd::Avx512)
        preRowAvx512(frame, s, y);
    else if (s.path == LaneSimd::Avx2)
        preRowAvx2(frame, s, y);
    else
        preRowSse2(frame, s, y);
}

}  // namespace lumbra::pipeline
