#include "pipeline/passes/GrainComposite.h"

#include "pipeline/kernel/final_mix.h"

GrainCompositeSetup prepareGrainComposite(const CpuFrame& frame)
{
    GrainCompositeSetup s;
    if (frame.finalGrain)
        s.grainPsf = makeGrainPsf(frame.grain);
    return s;
}

void runGrainCompositeRow(const CpuFrame& frame, const GrainCompositeSetup& setup, int y)
{
    const LumbraParams& p = frame.params;
    const float* orig = frame.row(frame.src, y);
    const float* print = frame.row(frame.a, y);
    float* out = frame.row(frame.dst, y);
    for (int x = 0; x < frame.width; ++x) {
        const float* o = orig + 4 * x;
        float3 c = lbLoadRgb(print + 4 * x);
        if (frame.finalGrain)
            c = grainCompositeAt(frame, setup.grainPsf, x, y, c, 1.0f);
        c = apply_master_mix(lbLoadRgb(o), c, p.masterMix);
        lbStoreRgba(out + 4 * x, c, o[3]);
    }
}
