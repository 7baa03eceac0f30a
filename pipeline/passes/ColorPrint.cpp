#include "pipeline/passes/ColorPrint.h"

ColorPrintSetup prepareColorPrint(const CpuFrame& frame)
{
    ColorPrintSetup s;
    if (frame.negativeGrain)
        s.grainPsf = makeGrainPsf(frame.grain);
    return s;
}

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.row(frame.src, y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 c = lbLoadRgb(stock + 4 * x);
        if (frame.negativeGrain)
            c = grainCompositeAt(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
        // With grain, colour, contrast and print off the negative is the picture.
        lbStoreRgba(preContrast + 4 * x, c, 1.0f);
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}
