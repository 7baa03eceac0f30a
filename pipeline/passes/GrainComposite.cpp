/*
 * Finishes the picture pixel by pixel: grain first, then the skin indicator, the contrast box and
 * the mix with the source. The setup holds what is constant over the frame, and compositeSpan does
 * the work for any run of pixels in a row. runGrainCompositeRow clips a row to the render window
 * and hands it over as one span.
 */
#include "pipeline/passes/GrainComposite.h"

#include <algorithm>

#include "pipeline/kernel/final_mix.h"

namespace lumbra::pipeline {

GrainCompositeSetup prepareGrainComposite(const CpuFrame& frame)
{
    const LumbraParams& p = frame.params;
    GrainCompositeSetup s;
    s.grainPsf = frame.constants().grainPsfV;
    s.skinIndicator = skin_indicator_active(&p) != 0;
    s.contrastOverlays = contrast_overlays_active(&p) != 0;
    s.box = frame.constants().overlayBox;
    return s;
}

bool compositeReadsPreContrast(const GrainCompositeSetup& setup, int y)
{
    // The box covers rows sy to sy + dh - 1: sy 20 and dh 100 give rows 20 to 119.
    const LBOverlayBox& box = setup.box;
    return setup.contrastOverlays && box.drawn && y >= box.sy && y < box.sy + box.dh;
}

void compositeSpan(const CpuFrame& frame, const GrainCompositeSetup& setup, int y, int x0, int x1, const float* print,
                   const float* preContrast)
{
    const LumbraParams& p = frame.params;
    const float* orig = frame.srcRow(y);
    float* out = frame.dstRow(y);
    const LBOverlayBox& box = setup.box;
    const bool boxRow = compositeReadsPreContrast(setup, y);
    for (int x = x0; x < x1; ++x) {
        const float* o = orig + 4 * x;
        float3 c = lbLoadRgb(print + 4 * (x - x0));

        if (frame.finalGrain)
            c = grainCompositeAt(frame, setup.grainPsf, x, y, c, 1.0f);

        if (setup.skinIndicator)
            c = apply_skin_indicator(c, p.skinIndTolerance, p.skinIndOpacity);

        // preContrast is dereferenced only inside this branch, so it need not hold valid pixels on
        // other rows.
        if (boxRow && overlay_box_contains(box, x, y))
            c = apply_overlay_box(c, box, x, y, p.showContrastCurve != 0, p.showWaveform != 0, p.contrastAmount,
                                  p.contrastPivot, p.contrastToe, p.contrastShoulder, p.contrastType,
                                  get_lum709(lbLoadRgb(preContrast + 4 * (x - x0))));

        // Mixing comes last, so grain and overlays fade towards the source along with the grade.
        c = apply_master_mix(lbLoadRgb(o), c, p.masterMix);
        lbStoreRgba(out + 4 * x, c, o[3]);
    }
}

void runGrainCompositeRow(const CpuFrame& frame, const GrainCompositeSetup& setup, int y)
{
    // Only the render window of the host's output is written.
    if (y < frame.windowY0 || y >= frame.windowY1)
        return;
    const int x0 = std::max(frame.windowX0, 0), x1 = std::min(frame.windowX1, frame.width);
    // compositeSpan counts from x - x0, so both rows are advanced to x0 first; x0 = 10 starts at
    // float 40.
    compositeSpan(frame, setup, y, x0, x1, frame.row(frame.a, y) + 4 * x0, frame.row(frame.b, y) + 4 * x0);
}

}  // namespace lumbra::pipeline
