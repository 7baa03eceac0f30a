/*
 * Derives a frame's constants from the parameter record and the frame size, and packs them into
 * bytes for upload. The fixed-size values go into the head, while the weights of six blurs, two
 * for halation and four for detail, are appended to one growing float table. Each blur's head
 * entry keeps its start index, half window and lane sums. The grain values build on the grain
 * geometry, so that is computed before them, and the table's length is recorded after the last
 * append.
 */
#include "pipeline/PreparedFrame.h"

#include <cstddef>
#include <cstring>

#include "pipeline/kernel/color.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/film_stock.h"

namespace lumbra::pipeline {

namespace {

// The GPU reads a stock-curve segment as one float4 from the buffer's start, which is 16-byte aligned.
static_assert(offsetof(LBPreparedFrame, stockPreSeg) % 16 == 0 && offsetof(LBPreparedFrame, stockPostSeg) % 16 == 0);

// Appends a blur's taps to the table: four floats a tap, one per lane.
template <class Weights>
LBBlurTaps appendTaps(std::vector<float>& taps, int halfWindow, Weights weightsOf)
{
    // The start is an index, not a pointer, so it stays valid when a later append reallocates the
    // table. Weights are stored undivided, with their sum per lane beside them. With 20 floats
    // already present and halfWindow 2, first is 20 and five taps fill 20 to 39; tap d starts at
    // first + 4 * (d + halfWindow).
    LBBlurTaps k = {};
    k.halfWindow = halfWindow;
    k.first = int(taps.size());
    float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int d = -halfWindow; d <= halfWindow; ++d) {
        const float4 w = weightsOf(d);
        taps.insert(taps.end(), {w.x, w.y, w.z, w.w});
        sum += w;
    }
    k.sum[0] = sum.x, k.sum[1] = sum.y, k.sum[2] = sum.z, k.sum[3] = sum.w;
    return k;
}

LBBlurTaps halationTaps(std::vector<float>& taps, float4 sigmas)
{
    const float4 inv = halation_inv_widths(sigmas);
    // The w sigma alone sets the window, so all four lanes share one tap count.
    return appendTaps(taps, halation_half_window(sigmas.w), [&](int d) { return halation_tap_weights(d, inv); });
}

LBBlurTaps detailTaps(std::vector<float>& taps, float sigma)
{
    const int halfWindow = detail_half_window(sigma);
    return appendTaps(taps, halfWindow, [&](int d) {
        const float w = detail_tap_weight(d, sigma, halfWindow);
        // One weight repeated in each lane keeps the four-floats-a-tap layout.
        return make_float4(w, w, w, w);
    });
}

void storeMat3(float* m, const LBMat3& r)
{
    const float3 rows[3] = {r.r0, r.r1, r.r2};
    for (int i = 0; i < 3; ++i)
        m[3 * i] = rows[i].x, m[3 * i + 1] = rows[i].y, m[3 * i + 2] = rows[i].z;
}

}  // namespace

PreparedFrame prepareFrame(const LumbraParams& params, int width, int height)
{
    const LumbraParams* p = &params;
    PreparedFrame f;
    LBPreparedFrame& h = f.head;

    h.exposureGain = exposure_gain(p->exposureStops);
    const float3 wb = compute_wb_gains(p->wbKelvin, p->wbTint);
    h.wbGain[0] = wb.x, h.wbGain[1] = wb.y, h.wbGain[2] = wb.z;

    h.glow = halation_glow_setup(p);
    h.halationGaussian = halation_gaussian(p) ? 1 : 0;
    // Blur sizes of stages that are off are still derived (a few taps at their floors, or the
    // record's sizes): the frame does not depend on which passes run.
    h.halationH = halationTaps(f.taps, halation_sigmas_h(p, width));
    h.halationV = halationTaps(f.taps, halation_sigmas(p, width));

    stock_curve_segments(kStockPreY, kStockPreM, h.stockPreSeg);
    stock_curve_segments(kStockPostY, kStockPostM, h.stockPostSeg);

    const float3 detailH = stock_detail_sigmas_h(p, width), detailV = stock_detail_sigmas(p, width);
    h.detailNarrowH = detailTaps(f.taps, detailH.x);
    h.detailWideH = detailTaps(f.taps, detailH.z);
    h.detailNarrowV = detailTaps(f.taps, detailV.x);
    h.detailWideV = detailTaps(f.taps, detailV.z);
    h.detailAmount = stock_detail_amount(p);

    h.grain = grain_geometry(p, width);
    h.grainPsfH = grain_psf_of(h.grain.halfWinH, h.grain.sigmaH, h.grain.gainH);
    h.grainPsfV = grain_psf_of(h.grain.halfWin, h.grain.sigma, h.grain.gain);
    for (int k = 0; k < LB_GRAIN_OCTAVES; ++k) {
        const LBGrainOctave o = grain_octave(h.grain.baseCellH, h.grain.baseCell, k);
        // Horizontal and vertical values alternate: octave 1 fills entries 2 and 3.
        h.grainCellsPerPixel[2 * k] = o.scale / o.cellH;
        h.grainCellsPerPixel[2 * k + 1] = o.scale / o.cell;
        h.grainOctave[k] = o;
        h.grainOctaveWeight[k] = grain_octave_weight(h.grain, k);
    }

    const LBSphereGeom sphere = make_sphere_geom();
    // Four row-major matrices of nine floats, back to back.
    storeMat3(h.sphere, sphere.r1);
    storeMat3(h.sphere + 9, sphere.r2);
    storeMat3(h.sphere + 18, sphere.r1Inv);
    storeMat3(h.sphere + 27, sphere.r2Inv);

    h.overlayBox = overlay_box(width, height, p->overlayPosX, p->overlayPosY, p->overlaySize);
    // Counts floats, not taps, and must follow every append.
    h.tapFloats = int(f.taps.size());
    return f;
}

std::vector<unsigned char> preparedFrameBytes(const PreparedFrame& frame)
{
    std::vector<unsigned char> bytes(sizeof(LBPreparedFrame) + frame.taps.size() * sizeof(float));
    std::memcpy(bytes.data(), &frame.head, sizeof(LBPreparedFrame));
    // An empty vector's data() may be null, which memcpy must not receive even for zero bytes.
    if (!frame.taps.empty())
        std::memcpy(bytes.data() + sizeof(LBPreparedFrame), frame.taps.data(), frame.taps.size() * sizeof(float));
    return bytes;
}

}  // namespace lumbra::pipeline
