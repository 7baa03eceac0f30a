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
    float* hal = frame.b != nullptr ? frame.maskRow(y) : nullptr;
    const int mc = frame.maskChannels;
    for (int x = x0; x < frame.width; ++x) {
        const float* px = in + 4 * x;
        float3 c = apply_idt_to_logc3(lbLoadRgb(px), p.inputSpace);
        c = to_working_linear(c, p.workingLinearMode);
        c = apply_film_matrix(c, p.enableFilmMatrix, p.filmMatrixStrength);
        c = apply_exposure_wb(c, s.expGain, s.wbGain);
        if (p.showWbIndicator != 0)
            c = apply_wb_indicator(c, p.wbIndTolerance, p.wbIndNeutralGate, x, y);
        lbStoreRgba(lin + 4 * x, c, px[3]);

        if (hal != nullptr) {
            const float mask = halation_mask(c, &p);
            for (int k = 0; k < mc; ++k)
                hal[mc * x + k] = mask;
        }
    }
}

// The row in blocks of N pixels: a camera input transform per pixel (other cameras' curves call
// the C library), the LogC3 decode, the film matrix, exposure, white balance and the mask on the
// lanes. The lanes are filled by transposing whole pixels: channels written lane by lane and read
// back as one vector would wait on the store forwarding at every block.
template <int N>
LB_LANES void preRowLanes(const CpuFrame& frame, const PreHalationSetup& s, int y)
{
    using L = Lanes<N>;
    typedef float Pixel __attribute__((vector_size(16)));
    const LumbraParams& p = frame.params;
    const float* in = frame.srcRow(y);
    float* lin = frame.row(frame.a, y);
    float* hal = frame.b != nullptr ? frame.maskRow(y) : nullptr;
    const bool oneChannel = frame.maskChannels == 1;
    const bool passthrough = p.inputSpace == LB_IDT_PASSTHROUGH_LOGC3;
    const bool logc3 = p.workingLinearMode == LB_LIN_LOGC3;
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        typename L::F px[4];
        if (passthrough && logc3) {
            L::loadRgba(in + 4 * x, px);
        } else {
            // Each pixel goes back as one four-float store, which the transposing loads forward.
            alignas(64) float decoded[4 * N];
            for (int k = 0; k < N; ++k) {
                const float* src = in + 4 * (x + k);
                float3 c = lbLoadRgb(src);
                if (!passthrough)
                    c = apply_idt_to_logc3(c, p.inputSpace);
                if (!logc3)
                    c = to_working_linear(c, p.workingLinearMode);
                const Pixel v = {c.x, c.y, c.z, src[3]};
                __builtin_memcpy(decoded + 4 * k, &v, sizeof v);
            }
            L::loadRgba(decoded, px);
        }
        LaneF3<N> c{px[0], px[1], px[2]};
        if (logc3)
            c = {lanes::logc3_to_linear(c.x), lanes::logc3_to_linear(c.y), lanes::logc3_to_linear(c.z)};
        c = lanes::apply_film_matrix(c, p.enableFilmMatrix, p.filmMatrixStrength);
        c = lanes::apply_exposure_wb(c, s.expGain, s.wbGain);
        L::storeRgba(lin + 4 * x, c.x, c.y, c.z, px[3]);
        if (hal == nullptr)
            continue;
        const typename L::F mask = lanes::halation_mask(c, &p);
        if (oneChannel)
            L::store(hal + x, mask);
        else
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
