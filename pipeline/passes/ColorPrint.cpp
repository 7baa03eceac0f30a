#include "pipeline/passes/ColorPrint.h"

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/passes/GrainLanes.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

namespace {

// Whether the colour stage's steps that run at these controls are the two saturations about the
// brightest channel only: the arithmetic the lanes do. The other steps run per pixel.
bool colourStageOnLanes(const LumbraParams& p)
{
    return !(p.enableTechnicolor != 0 && p.technicolorStrength > 0.0f) && p.useHsvCmyg == 0 &&
           !(fabsf(p.skinTone) > 0.00001f) && !(p.filmDensity > 0.0f) &&
           !(p.enableSplitTone != 0 && p.splitAmount > 0.0f);
}

}  // namespace

ColorPrintSetup prepareColorPrint(const CpuFrame& frame)
{
    ColorPrintSetup s;
    s.grainPsf = frame.constants().grainPsfV;
    s.sphere = sphere_geom_of(frame.constants().sphere);
    const lut::CubeLut3D* lut = frame.printLut;
    if (lut != nullptr && lut->size >= 2) {
        const std::size_t n = std::size_t(lut->size);
        if (lut->data.size() == 4 * n * n * n)
            s.print = lut;
    }
    s.colourOnLanes = colourStageOnLanes(frame.params);
    s.path = laneSimdPath();
    return s;
}

namespace {

// Grain in the negative, the colour stage and contrast, per pixel through the kernel functions;
// writes the picture before contrast.
inline float3 contrastedPixel(const CpuFrame& frame, const ColorPrintSetup& setup, const float* stock,
                              float* preContrast, int x, int y)
{
    const LumbraParams& p = frame.params;
    float3 c = lbLoadRgb(stock + 4 * x);
    if (frame.negativeGrain)
        c = grainCompositeAt(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
    if (p.enableColors != 0)
        c = apply_color_stage(c, &p, setup.sphere);
    lbStoreRgba(preContrast + 4 * x, c, 1.0f);
    return apply_contrast_stage(c, &p);
}

// apply_saturation_to_max on N lanes.
template <int N>
LB_LANES LaneRgb<N> saturationToMaxLanes(LaneRgb<N> c, float gr, float gg, float gb)
{
    using L = Lanes<N>;
    const auto val = L::max(L::max(c.r, c.g), c.b);
    return {(c.r - val) * gr + val, (c.g - val) * gg + val, (c.b - val) * gb + val};
}

// apply_contrast_ch on N lanes: both sides of the curve computed, each lane's side chosen, with one
// power per lane for the S-curve.
template <int N>
LB_LANES typename Lanes<N>::F contrastLanes(const LumbraParams& p, typename Lanes<N>::F val)
{
    using L = Lanes<N>;
    typename L::F res = val;
    const float pivot = p.contrastPivot, contrast = p.contrastAmount;
    const float nToe = (p.contrastToe - 0.5f) * 2.0f, nSh = (p.contrastShoulder - 0.5f) * 2.0f;
    const float adjC = (contrast > 0.0f ? contrast * 2.0f : contrast) + 1.0f;
    if (p.contrastType == 0) {
        const float tAdj = contrast_scurve_rolloff(nToe), sAdj = contrast_scurve_rolloff(nSh);
        const bool bendToe = contrast != 0.0f || nToe != 0.0f, bendSh = contrast != 0.0f || nSh != 0.0f;
        if (!bendToe && !bendSh)
            return L::min(L::max(res, L::splat(0.0f)), L::splat(1.0f));
        const float eToe = lb_fmaxf(contrast != 0.0f ? adjC * tAdj : tAdj, 0.01f);
        const float eSh = lb_fmaxf(contrast != 0.0f ? adjC * sAdj : sAdj, 0.01f);
        const auto below = val <= pivot;
        const auto zero = L::splat(0.0f), one = L::splat(1.0f);
        const auto nvToe = L::min(L::max(val / lb_fmaxf(pivot, 0.00001f), zero), one);
        const auto nvSh = L::min(L::max((val - pivot) / lb_fmaxf(1.0f - pivot, 0.00001f), zero), one);
        const auto pw = lanes::lb_powf(below ? nvToe : 1.0f - nvSh, below ? L::splat(eToe) : L::splat(eSh));
        const auto toe = bendToe ? pw * pivot : val;
        const auto shoulder = bendSh ? (1.0f - pw) * (1.0f - pivot) + pivot : val;
        res = below ? toe : shoulder;
    } else {
        const float adjToe = contrast_linear_rolloff(nToe), adjSh = contrast_linear_rolloff(nSh);
        const auto dist = val - pivot;
        const auto below = dist < 0.0f;
        const auto adj = below ? L::splat(adjToe) : L::splat(adjSh);
        if (contrast != 0.0f) {
            res = pivot + dist * adjC * adj;
        } else {
            const auto bent = below ? L::splat(nToe != 0.0f ? 1.0f : 0.0f) : L::splat(nSh != 0.0f ? 1.0f : 0.0f);
            res = bent != 0.0f ? pivot + dist * adj : val;
        }
    }
    return L::min(L::max(res, L::splat(0.0f)), L::splat(1.0f));
}

// Grain in the negative, the colour stage and contrast on N pixels from x, as contrastedPixel; the
// colour steps with angles and branches per hue (technicolor, HSV CMYG, skin tone, density, split
// tone) lane by lane through the kernel functions.
template <int N>
LB_LANES LaneRgb<N> contrastedLanes(const CpuFrame& frame, const ColorPrintSetup& setup, const float* stock,
                                    float* preContrast, int x, int y)
{
    const LumbraParams& p = frame.params;
    typename Lanes<N>::F px[4];
    Lanes<N>::loadRgba(stock + 4 * x, px);
    LaneRgb<N> c{px[0], px[1], px[2]};
    if (frame.negativeGrain)
        c = grainCompositeLanes<N>(frame, setup.grainPsf, x, y, c, kGrainNegativeScale);
    if (p.enableColors != 0) {
        if (setup.colourOnLanes) {
            c = saturationToMaxLanes<N>(c, p.filmSaturation, p.filmSaturation, p.filmSaturation);
            c = saturationToMaxLanes<N>(c, p.cmygCyan, p.cmygMagenta, p.cmygYellow * p.cmygGreen);
        } else {
            for (int k = 0; k < N; ++k) {
                const float3 v = apply_color_stage(make_float3(c.r[k], c.g[k], c.b[k]), &p, setup.sphere);
                c.r[k] = v.x, c.g[k] = v.y, c.b[k] = v.z;
            }
        }
    }
    Lanes<N>::storeRgba(preContrast + 4 * x, c.r, c.g, c.b, Lanes<N>::splat(1.0f));
    if (p.enableContrast == 0)
        return c;
    return {contrastLanes<N>(p, c.r), contrastLanes<N>(p, c.g), contrastLanes<N>(p, c.b)};
}

// N pixels at a time through grain, colour, contrast, the print LUT and its blend; the pixels
// after the last whole block one at a time.
template <int N>
LB_LANES void printRowLanes(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    const float strength = frame.params.printStrength;
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        LaneRgb<N> m = contrastedLanes<N>(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr) {
            const LaneRgb<N> o = sampleTetrahedralLanes<N>(*setup.print, m);
            m = {m.r + (o.r - m.r) * strength, m.g + (o.g - m.g) * strength, m.b + (o.b - m.b) * strength};
        }
        typename Lanes<N>::F alpha;
        for (int k = 0; k < N; ++k)
            alpha[k] = orig[4 * (x + k) + 3];
        Lanes<N>::storeRgba(print + 4 * x, m.r, m.g, m.b, alpha);
    }
    for (; x < frame.width; ++x) {
        float3 c = contrastedPixel(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr) {
            float3 printed;
            lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, strength);
        }
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}

__attribute__((target("avx2"))) void printRowAvx2(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    printRowLanes<8>(frame, setup, y);
}

void printRowSse2(const CpuFrame& frame, const ColorPrintSetup& setup, int y) { printRowLanes<4>(frame, setup, y); }

}  // namespace

void runColorPrintRow(const CpuFrame& frame, const ColorPrintSetup& setup, int y)
{
    if (setup.path == LaneSimd::Avx2)
        return printRowAvx2(frame, setup, y);
    if (setup.path == LaneSimd::Sse2)
        return printRowSse2(frame, setup, y);
    const float* stock = frame.row(frame.c, y);
    const float* orig = frame.srcRow(y);
    float* print = frame.row(frame.a, y);
    float* preContrast = frame.row(frame.b, y);
    for (int x = 0; x < frame.width; ++x) {
        float3 c = contrastedPixel(frame, setup, stock, preContrast, x, y);
        if (setup.print != nullptr) {
            float3 printed;
            lut::CubeLutCache::sampleTetrahedral(*setup.print, c.x, c.y, c.z, printed.x, printed.y, printed.z);
            c = apply_print_blend(c, printed, frame.params.printStrength);
        }
        lbStoreRgba(print + 4 * x, c, orig[4 * x + 3]);
    }
}

}  // namespace lumbra::pipeline
