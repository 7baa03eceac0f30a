#include "pipeline/passes/FilmStock.h"

#include "lut/CubeLutCache.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/input_transform.h"
#include "pipeline/passes/LaneMath.h"

namespace lumbra::pipeline {

namespace {

// A table whose entry count does not match its size is not what the reader makes; rather than
// sample something of unknown layout the stage leaves the LUT step out.
bool lutUsable(const lut::CubeLut3D* lut)
{
    if (lut == nullptr || lut->size < 2)
        return false;
    const std::size_t n = std::size_t(lut->size);
    return lut->data.size() == 4 * n * n * n;
}

}  // namespace

FilmStockSetup prepareFilmStock(const CpuFrame& frame)
{
    FilmStockSetup s;
    s.glow = frame.constants().glow;
    if (frame.params.enableFilmStock != 0 && lutUsable(frame.stockLut))
        s.lut = frame.stockLut;
    s.path = laneSimdPath();
    return s;
}

namespace {

// Halation and the return to the log encoding, per pixel through the kernel functions.
inline float3 encodedPixel(const CpuFrame& frame, const FilmStockSetup& s, const float* px, float blurred)
{
    const LumbraParams& p = frame.params;
    float3 lin = lbLoadRgb(px);
    if (frame.halationActive)
        lin = halation_apply(lin, blurred, s.glow, &p);
    return from_working_linear(lin, p.workingLinearMode);
}

// encodedPixel for N pixels from x: the node-style glow and the LogC3 encode on the lanes, the
// physical style and other encodings per pixel.
// px: the N pixels' channels.
template <int N>
LB_LANES LaneRgb<N> encodedLanes(const CpuFrame& frame, const FilmStockSetup& s, const typename Lanes<N>::F* px,
                                 const float* halBlur, int x)
{
    using L = Lanes<N>;
    const LumbraParams& p = frame.params;
    const bool logc3 = p.workingLinearMode == LB_LIN_LOGC3;
    const bool nodeGlow = frame.halationActive && s.glow.nodeStyle != 0;
    const bool pixelGlow = frame.halationActive && !nodeGlow;
    LaneRgb<N> c{px[0], px[1], px[2]};
    typename L::F blurred;
    for (int k = 0; k < N; ++k)
        blurred[k] = halBlur[4 * (x + k)];
    if (pixelGlow) {
        for (int k = 0; k < N; ++k) {
            const float3 v = halation_apply(make_float3(c.r[k], c.g[k], c.b[k]), blurred[k], s.glow, &p);
            c.r[k] = v.x, c.g[k] = v.y, c.b[k] = v.z;
        }
    }
    if (nodeGlow) {
        // halation_node_apply
        const auto halo =
            L::max(blurred - lanes::halation_node_mask(lbf3Of<N>(c), &p), L::splat(0.0f)) * s.glow.nodeGain;
        c = {c.r + s.glow.nodeTint[0] * halo, c.g + s.glow.nodeTint[1] * halo, c.b + s.glow.nodeTint[2] * halo};
    }
    if (logc3)
        return {lanes::linear_to_logc3(c.r), lanes::linear_to_logc3(c.g), lanes::linear_to_logc3(c.b)};
    for (int k = 0; k < N; ++k) {
        const float3 v = from_working_linear(make_float3(c.r[k], c.g[k], c.b[k]), p.workingLinearMode);
        c.r[k] = v.x, c.g[k] = v.y, c.b[k] = v.z;
    }
    return c;
}

// The stock stage of one pixel, as the kernel defines it.
inline float3 stockPixel(const FilmStockSetup& s, const LumbraParams& p, float3 c)
{
    c = stock_pre_curve(c, &p);
    if (s.lut != nullptr) {
        float3 lutOut;
        lut::CubeLutCache::sampleTetrahedral(*s.lut, c.x, c.y, c.z, lutOut.x, lutOut.y, lutOut.z);
        c = stock_lut_blend(c, lutOut, &p);
    }
    c = stock_post_curve(c, &p);
    return stock_clamp(c);
}

// A stock curve's segments for the lanes: segment i as its y_i, y_i+1, m_i, m_i+1 side by side, so
// that a lane reads its segment in one load.
struct CurveSegments {
    float ys[LB_STOCK_CURVE_KNOTS];  // the ends, for inputs at or beyond them
    float seg[4 * (LB_STOCK_CURVE_KNOTS - 1)];
};

CurveSegments makeSegments(const float* ys, const float* ms)
{
    CurveSegments c{};
    for (int i = 0; i < LB_STOCK_CURVE_KNOTS; ++i)
        c.ys[i] = ys[i];
    for (int i = 0; i + 1 < LB_STOCK_CURVE_KNOTS; ++i) {
        c.seg[4 * i] = ys[i];
        c.seg[4 * i + 1] = ys[i + 1];
        c.seg[4 * i + 2] = ms[i];
        c.seg[4 * i + 3] = ms[i + 1];
    }
    return c;
}

const CurveSegments kPreSegments = makeSegments(kStockPreY, kStockPreM);
const CurveSegments kPostSegments = makeSegments(kStockPostY, kStockPostM);

// eval_stock_curve on N lanes.
template <int N>
LB_LANES typename Lanes<N>::F stockCurveLanes(typename Lanes<N>::F x, const CurveSegments& curve)
{
    const float* ys = curve.ys;
    using L = Lanes<N>;
    using F = typename L::F;
    using I = typename L::I;
    const F s = x * 32.0f;
    // Lanes at or beyond the ends of the table take a table end below: converted from 0 instead,
    // so that no lane converts a value out of the int range, and kept inside the table.
    const F inRange = (s > 0.0f) & (s < 32.0f) ? s : L::splat(0.0f);
    I i = L::toInt(inRange);
    i = (i > 0) & (L::toFloat(i) == s) ? i - 1 : i;
    i = L::minInt(i, L::splatInt(LB_STOCK_CURVE_KNOTS - 2));
    // pchip_segment with x0 = i / 32 and h = 1 / 32
    const float h = 0.03125f;
    const F t = (x - L::toFloat(i) * 0.03125f) / h;
    const F t2 = t * t;
    const F t3 = t2 * t;
    F segment[4];
    L::gather4(curve.seg, 4 * i, segment);
    const F y0 = segment[0], y1 = segment[1], m0 = segment[2], m1 = segment[3];
    const F seg = (2.0f * t3 - 3.0f * t2 + 1.0f) * y0 + (t3 - 2.0f * t2 + t) * h * m0 + (-2.0f * t3 + 3.0f * t2) * y1 +
                  (t3 - t2) * h * m1;
    return x <= 0.0f ? L::splat(ys[0]) : (x >= 1.0f ? L::splat(ys[LB_STOCK_CURVE_KNOTS - 1]) : seg);
}

// apply_stock_curve_uniform on N lanes.
template <int N>
LB_LANES LaneRgb<N> stockCurveRgbLanes(LaneRgb<N> c, float strength, const CurveSegments& curve)
{
    if (!(strength > 0.0f))
        return c;
    const auto r = stockCurveLanes<N>(c.r, curve);
    const auto g = stockCurveLanes<N>(c.g, curve);
    const auto b = stockCurveLanes<N>(c.b, curve);
    return {c.r + (r - c.r) * strength, c.g + (g - c.g) * strength, c.b + (b - c.b) * strength};
}

// stockPixel on N lanes.
template <int N>
LB_LANES LaneRgb<N> stockLanes(const FilmStockSetup& s, const LumbraParams& p, LaneRgb<N> c)
{
    using L = Lanes<N>;
    c = stockCurveRgbLanes<N>(c, p.highCurveStrength, kPreSegments);
    if (s.lut != nullptr) {
        const LaneRgb<N> o = sampleTetrahedralLanes<N>(*s.lut, c);
        const float k = p.filmStockStrength;
        c = {c.r + (o.r - c.r) * k, c.g + (o.g - c.g) * k, c.b + (o.b - c.b) * k};
    }
    c = stockCurveRgbLanes<N>(c, p.filmCurveStrength, kPostSegments);
    auto clamp = [](typename L::F v) { return L::min(L::max(v, L::splat(0.0f)), L::splat(LB_STOCK_MAX)); };
    return {clamp(c.r), clamp(c.g), clamp(c.b)};
}

// The row in blocks of N pixels: the glow, the encode and the stock stage on the lanes, then back
// to pixels; the pixels after the last whole block one at a time.
template <int N>
LB_LANES void stockRowLanes(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    const float* linSrc = frame.row(frame.a, y);
    const float* halBlur = frame.row(frame.b, y);
    float* out = frame.row(frame.c, y);
    int x = 0;
    for (; x + N <= frame.width; x += N) {
        typename Lanes<N>::F px[4];
        Lanes<N>::loadRgba(linSrc + 4 * x, px);
        const LaneRgb<N> c = stockLanes<N>(s, p, encodedLanes<N>(frame, s, px, halBlur, x));
        Lanes<N>::storeRgba(out + 4 * x, c.r, c.g, c.b, px[3]);
    }
    for (; x < frame.width; ++x) {
        const float* px = linSrc + 4 * x;
        lbStoreRgba(out + 4 * x, stockPixel(s, p, encodedPixel(frame, s, px, halBlur[4 * x])), px[3]);
    }
}

__attribute__((target("avx2"))) void stockRowAvx2(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    stockRowLanes<8>(frame, s, y);
}

void stockRowSse2(const CpuFrame& frame, const FilmStockSetup& s, int y) { stockRowLanes<4>(frame, s, y); }

}  // namespace

void runFilmStockRow(const CpuFrame& frame, const FilmStockSetup& s, int y)
{
    const LumbraParams& p = frame.params;
    // With the stage off the re-encoded value passes unchanged and unclamped.
    if (p.enableFilmStock == 0) {
        const float* linSrc = frame.row(frame.a, y);
        const float* halBlur = frame.row(frame.b, y);
        float* out = frame.row(frame.c, y);
        for (int x = 0; x < frame.width; ++x) {
            const float* px = linSrc + 4 * x;
            lbStoreRgba(out + 4 * x, encodedPixel(frame, s, px, halBlur[4 * x]), px[3]);
        }
    } else if (s.path == LaneSimd::Avx2) {
        stockRowAvx2(frame, s, y);
    } else if (s.path == LaneSimd::Sse2) {
        stockRowSse2(frame, s, y);
    } else {
        const float* linSrc = frame.row(frame.a, y);
        const float* halBlur = frame.row(frame.b, y);
        float* out = frame.row(frame.c, y);
        for (int x = 0; x < frame.width; ++x) {
            const float* px = linSrc + 4 * x;
            lbStoreRgba(out + 4 * x, stockPixel(s, p, encodedPixel(frame, s, px, halBlur[4 * x])), px[3]);
        }
    }
}

}  // namespace lumbra::pipeline
