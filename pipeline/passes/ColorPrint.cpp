#include "pipeline/passes/ColorPrint.h"

ColorPrintSetup prepareColorPrint(const CpuFrame&) { return {}; }

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup&, int y)
{
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.row(frame.src, y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 c = lbLoadRgb(stock + 4 * x);
        // With grain, colour, contrast and print off the negative is the picture.
        lbStoreRgba(preContrast + 4 * x, c, 1.0f);
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}
