#include "pipeline/passes/ColorPrint.h"

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/contrast_print.h"

ColorPrintSetup prepareColorPrint(const CpuFrame& frame)
{
    ColorPrintSetup s;
    if (frame.negativeGrain)
        s.grainPsf = makeGrainPsf(frame.grain);
    s.sphere = make_sphere_geom();
    const CubeLut3D* lut = frame.printLut;
    if (lut != nullptr && lut->size >= 2) {
        const std::size_t n = std::size_t(lut->size);
        if (lut->data.size() == 4 * n * n * n)
            s.print = lut;
    }
    return s;
}

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    const LumbraParams& p = frame.params;
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 c = lbLoadRgb(stock + 4 * x);

        if (frame.negativeGrain)
            c = grainCompositeAt(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);

        if (p.enableColors != 0)
            c = apply_color_stage(c, &p, setup.sphere);
        lbStoreRgba(preContrast + 4 * x, c, 1.0f);

        c = apply_contrast_stage(c, &p);

        if (setup.print != nullptr) {
            float3 printed;
            CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, p.printStrength);
        }
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}
