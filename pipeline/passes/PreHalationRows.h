// PreHalation's row bodies: the kernel functions per pixel, and the same on N lanes for every vector
// width (PreHalation.cpp, PreHalationAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_PRE_HALATION_ROWS_H
#define LUMBRA_PIPELINE_PASSES_PRE_HALATION_ROWS_H

#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/passes/LaneMath.h"
#include "pipeline/passes/PreHalation.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// The kernel functions pixel by pixel, from column x0 to the end of the row.
void preRowScalar(const CpuFrame& frame, const PreHalationSetup& s, int y, int x0 = 0)
{
    const LumbraParams& p = frame.params;
    const float* in = frame.srcRow(y);
    float* lin = frame.row(frame.a, y);
    float* hal = frame.row(frame.b, y);
    for (int x = x0; x < frame.width; ++x) {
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

// The row in blocks of N pixels: a camera input transform per pixel (other cameras' curves call
// the C library), the LogC3 decode, the film matrix, exposure, white balance and the mask on the
// lanes.
template <int N>
LB_LANES void preRowLanes(const CpuFrame& frame, const PreHalationSetup& s, int y)
{
    using L = Lanes<N>;
    const LumbraParams& p = frame.params;
    const float* in = frame.srcRow(y);
    float* lin = frame.row(frame.a, y);
    float* hal = frame.row(frame.b, y);
    const bool passthrough = p.inputSpace == LB_IDT_PASSTHROUGH_LOGC3;
    const bool logc3 = p.workingLinearMode == LB_LIN_LOGC3;
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        alignas(64) float r[N], g[N], b[N];
        for (int k = 0; k < N; ++k) {
            float3 c = lbLoadRgb(in + 4 * (x + k));
            if (!passthrough)
                c = apply_idt_to_logc3(c, p.inputSpace);
            if (!logc3)
                c = to_working_linear(c, p.workingLinearMode);
            r[k] = c.x, g[k] = c.y, b[k] = c.z;
        }
        LaneF3<N> c{L::load(r), L::load(g), L::load(b)};
        if (logc3)
            c = {lanes::logc3_to_linear(c.x), lanes::logc3_to_linear(c.y), lanes::logc3_to_linear(c.z)};
        c = lanes::apply_film_matrix(c, p.enableFilmMatrix, p.filmMatrixStrength);
        c = lanes::apply_exposure_wb(c, s.expGain, s.wbGain);
        const typename L::F mask = lanes::halation_mask(c, &p);
        typename L::F alpha;
        for (int k = 0; k < N; ++k)
            alpha[k] = in[4 * (x + k) + 3];
        L::storeRgba(lin + 4 * x, c.x, c.y, c.z, alpha);
        L::storeRgba(hal + 4 * x, mask, mask, mask, mask);
    }
    if (x < frame.width)
        preRowScalar(frame, s, y, x);
}

}  // namespace

// preRowLanes<16>, built for AVX-512 in PreHalationAvx512.cpp; only for a processor that has it.
void preRowAvx512(const CpuFrame& frame, const PreHalationSetup& s, int y);

}  // namespace lumbra::pipeline

#endif
