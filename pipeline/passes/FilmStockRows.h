// FilmStock's row bodies: the kernel functions per pixel, and the same on N lanes for every vector
// width (FilmStock.cpp, FilmStockAvx512.cpp).
#ifndef LUMBRA_PIPELINE_PASSES_FILM_STOCK_ROWS_H
#define LUMBRA_PIPELINE_PASSES_FILM_STOCK_ROWS_H

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

// Internal to each file that includes it: the AVX-512 rows are built from these same templates in
// a translation unit compiled for AVX-512, whose copies must never stand in for another file's.
namespace {

// The glow at pixel x of a row of b; 0, unread, without halation.
inline float blurredAt(const CpuFrame& frame, const float* halBlur, int x)
{
    return halBlur != nullptr ? halBlur[frame.maskChannels * x] : 0.0f;
}

// Halation and the return to the log encoding, per pixel through the kernel functions.
inline float3 encodedPixel(const CpuFrame& frame, const FilmStockSetup& s, const float* px, float blurred)
{
    const LumbraParams& p = frame.params;
    float3 lin = lbLoadRgb(px);
    if (frame.halationActive)
        lin = halation_apply(lin, blurred, s.glow, &p);
    return from_working_linear(lin, p.workingLinearMode);
}

// encodedPixel for N pixels from x: the glow and the LogC3 encode on the lanes, other encodings per
// pixel. px: the N pixels' channels.
template <int N>
LB_LANES LaneF3<N> encodedLanes(const CpuFrame& frame, const FilmStockSetup& s, const typename Lanes<N>::F* px,
                                const float* halBlur, int x)
{
    const LumbraParams& p = frame.params;
    LaneF3<N> c{px[0], px[1], px[2]};
    if (frame.halationActive) {
        typename Lanes<N>::F blurred;
        if (frame.maskChannels == 1) {
            blurred = Lanes<N>::load(halBlur + x);
        } else {
            for (int k = 0; k < N; ++k)
                blurred[k] = halBlur[4 * (x + k)];
        }
        c = lanes::halation_apply(c, blurred, s.glow, &p);
    }
    if (p.workingLinearMode == LB_LIN_LOGC3)
        return {lanes::linear_to_logc3(c.x), lanes::linear_to_logc3(c.y), lanes::linear_to_logc3(c.z)};
    for (int k = 0; k < N; ++k) {
        const float3 v = from_working_linear(make_float3(c.x[k], c.y[k], c.z[k]), p.workingLinearMode);
        c.x[k] = v.x, c.y[k] = v.y, c.z[k] = v.z;
    }
    return c;
}

// The stock stage of one pixel, as the kernel defines it.
inline float3 stockPixel(const FilmStockSetup& s, const LumbraParams& p, float3 c)
{
    c = apply_stock_curve_uniform(c, p.highCurveStrength, s.preSeg);
    if (s.lut != nullptr) {
        float3 lutOut;
        lut::CubeLutCache::sampleTetrahedral(*s.lut, c.x, c.y, c.z, lutOut.x, lutOut.y, lutOut.z);
        c = stock_lut_blend(c, lutOut, &p);
    }
    c = apply_stock_curve_uniform(c, p.filmCurveStrength, s.postSeg);
    return stock_clamp(c);
}

// A stock curve on sixteen lanes, each lane's segment taken from the curve's columns by a permute
// of two registers a coefficient (32 segments, 16 floats a register).
LB_LANES Lanes<16>::F stockCurvePermuted(Lanes<16>::F x, const StockCurveColumns& t)
{
    static_assert(LB_STOCK_CURVE_KNOTS - 1 == 32, "two sixteen-float registers a coefficient");
    const Lanes<16>::I i = lane16::stock_curve_segment(x);
    Lanes<16>::F v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = __builtin_shuffle(Lanes<16>::load(t.coef[k]), Lanes<16>::load(t.coef[k] + 16), i);
    return lane16::stock_curve_on_segment(x, i, v[0], v[1], v[2], v[3], t.first, t.last);
}

// apply_stock_curve_uniform on N lanes; on sixteen by permutes.
template <int N>
LB_LANES LaneF3<N> stockCurveLanes(LaneF3<N> c, float strength, const float* seg, const StockCurveColumns& t)
{
    if constexpr (N == 16) {
        if (!(strength > 0.0f))
            return c;
        return lane16::stock_curve_blend(c, stockCurvePermuted(c.x, t), stockCurvePermuted(c.y, t),
                                         stockCurvePermuted(c.z, t), strength);
    } else {
        return lanes::apply_stock_curve_uniform(c, strength, seg);
    }
}

// stockPixel on N lanes.
template <int N>
LB_LANES LaneF3<N> stockLanes(const FilmStockSetup& s, const LumbraParams& p, LaneF3<N> c)
{
    LaneF3<N> v = stockCurveLanes<N>(c, p.highCurveStrength, s.preSeg, s.preColumns);
    if (s.lut != nullptr)
        v = lanes::stock_lut_blend(v, sampleTetrahedralLanes<N>(*s.lut, v), &p);
    v = stockCurveLanes<N>(v, p.filmCurveStrength, s.postSeg, s.postColumns);
    return lanes::stock_clamp(v);
}

// The row in blocks of N pixels: the glow, the encode and the stock stage on the lanes, then back
// to pixels; the pixels after the last whole block one at a time.
template <int N>
LB_LANES void stockRowLanes(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    const float* linSrc = frame.row(frame.a, y);
    const float* halBlur = frame.halationActive ? frame.maskRow(y) : nullptr;
    float* out = frame.row(frame.c, y);
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        typename Lanes<N>::F px[4];
        Lanes<N>::loadRgba(linSrc + 4 * x, px);
        const LaneF3<N> c = stockLanes<N>(s, p, encodedLanes<N>(frame, s, px, halBlur, x));
        Lanes<N>::storeRgba(out + 4 * x, c.x, c.y, c.z, px[3]);
    }
    for (; x < frame.width; ++x) {
        const float* px = linSrc + 4 * x;
        lbStoreRgba(out + 4 * x, stockPixel(s, p, encodedPixel(frame, s, px, blurredAt(frame, halBlur, x))), px[3]);
    }
}

}  // namespace

// stockRowLanes<16>, built for AVX-512 in FilmStockAvx512.cpp; only for a processor that has it.
void stockRowAvx512(const CpuFrame& frame, const FilmStockSetup& s, int y);

}  // namespace lumbra::pipeline

#endif
