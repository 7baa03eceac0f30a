#include "pipeline/passes/PreHalation.h"

#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"

PreHalationSetup preparePreHalation(const CpuFrame& frame)
{
    const LumbraParams& p = frame.params;
    PreHalationSetup s;
    s.expGain = exp2f(p.exposureStops);
    s.wbGain = compute_wb_gains(p.wbKelvin, p.wbTint);
    return s;
}

void runPreHalationRow(const CpuFrame& frame, const PreHalationSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    const float* in = frame.srcRow(y);
    float* lin = frame.row(frame.a, y);
    float* hal = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        const float* px = in + 4 * x;
        float3 c = apply_idt_to_logc3(lbLoadRgb(px), p.inputSpace);
        c = to_working_linear(c, p.workingLinearMode);
        c = apply_film_matrix(c, p.enableFilmMatrix, p.filmMatrixStrength);
        c = apply_exposure_wb(c, s.expGain, s.wbGain);
        if (p.showWbIndicator != 0)
            c = apply_wb_indicator(c, p.wbIndTolerance, p.wbIndNeutralGate, x, y);
        lbStoreRgba(lin + 4 * x, c, px[3]);

        const float mask = halation_mask(c, &p);
        float* m = hal + 4 * x;
        m[0] = m[1] = m[2] = m[3] = mask;
    }
}
