#include "pipeline/passes/GrainComposite.h"

#include "pipeline/kernel/final_mix.h"

GrainCompositeSetup prepareGrainComposite(const CpuFrame&) { return {}; }

void runGrainCompositeRow(const CpuFrame& frame, const GrainCompositeSetup&, int y)
{
    const LumbraParams& p = frame.params;
    const float* orig = frame.row(frame.src, y);
    const float* print = frame.row(frame.a, y);
    float* out = frame.row(frame.dst, y);
    for (int x = 0; x < frame.width; ++x) {
        const float* o = orig + 4 * x;
        float3 c = lbLoadRgb(print + 4 * x);
        c = apply_master_mix(lbLoadRgb(o), c, p.masterMix);
        lbStoreRgba(out + 4 * x, c, o[3]);
    }
}
