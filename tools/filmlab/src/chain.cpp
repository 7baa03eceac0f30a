/*
 * Computes the film look for single colours in two ways that can be compared. renderChain calls
 * the kernel functions one after another on one colour, with the record its caller passes;
 * renderPipeline lays a list of colours out as a one-row frame and runs the whole CPU driver on
 * it, with a record it extends from defaultChainParams. The curve tables are built once and then
 * only read, by renderChain and stockPostCurve. LUTs stay owned by the caller in both routes, and
 * readLut loads them.
 */
#include "chain.h"

#include <cstring>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutLoader.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/RecordFields.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/exposure_wb.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/input_transform.h"

namespace filmlab {

LumbraParams defaultChainParams()
{
    LumbraParams p;
    // Fields not named below stay zero. That includes masterMix, at which the pipeline returns the
    // source, so renderPipeline has to set it.
    std::memset(&p, 0, sizeof p);
    p.enableFilmMatrix = 1;
    p.filmMatrixStrength = 1.0f;
    p.enableFilmStock = 1;
    p.filmStockLutIndex = 1;
    p.filmStockStrength = 1.0f;
    p.highCurveStrength = 1.0f;
    p.highlightRolloff = 1.0f;
    p.filmCurveStrength = 1.0f;
    p.enableContrast = 1;
    p.contrastType = 0;
    p.contrastAmount = 0.0f;
    p.contrastPivot = 0.5f;
    p.contrastToe = 0.5f;
    p.contrastShoulder = 0.5f;
    p.enablePrintOdt = 1;
    p.printLutIndex = 3;
    p.printStrength = 1.0f;
    return p;
}

namespace {
// The stock curves' segment tables, as the pipeline's prepared frame holds them.
struct StockCurves {
    // Four floats per segment, and one segment fewer than there are knots: 33 knots give 128
    // floats.
    float pre[4 * (LB_STOCK_CURVE_KNOTS - 1)];
    float post[4 * (LB_STOCK_CURVE_KNOTS - 1)];
    StockCurves()
    {
        stock_curve_segments(kStockPreY, kStockPreM, pre);
        stock_curve_segments(kStockPostY, kStockPostM, post);
    }
};
// Filled during static initialisation, so a static initialiser in another source file must not
// call stockPostCurve or renderChain: the tables may not be built yet.
const StockCurves kStockCurves;

float3 sample(const lumbra::lut::CubeLut3D& lut, float3 c)
{
    float3 o;
    lumbra::lut::CubeLutCache::sampleTetrahedral(lut, c.x, c.y, c.z, o.x, o.y, o.z);
    return o;
}
}  // namespace

float stockPostCurve(float x) { return eval_stock_curve(x, kStockCurves.post); }

Vec3 renderChain(const LumbraParams& p, const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print,
                 const Vec3& in)
{
    float3 c = make_float3(static_cast<float>(in[0]), static_cast<float>(in[1]), static_cast<float>(in[2]));
    if (p.enableFilmMatrix != 0) {
        // The matrix acts on linear light, so the colour is decoded and encoded again around it.
        // With the matrix off the round trip is skipped and adds no rounding.
        float3 lin = make_float3(logc3_to_linear(c.x), logc3_to_linear(c.y), logc3_to_linear(c.z));
        lin = apply_film_matrix(lin, p.enableFilmMatrix, p.filmMatrixStrength);
        c = make_float3(linear_to_logc3(lin.x), linear_to_logc3(lin.y), linear_to_logc3(lin.z));
    }
    if (p.enableFilmStock != 0) {
        c = apply_stock_curve_uniform(c, p.highCurveStrength, kStockCurves.pre);
        // The LUT is sampled at the colour after the pre curve, and the blend gets that same
        // colour as its other end. Both curves still run when there is no LUT.
        if (stock && p.filmStockStrength > 0.0f)
            c = stock_lut_blend(c, sample(*stock, c), &p);
        c = apply_stock_curve_uniform(c, p.filmCurveStrength, kStockCurves.post);
        // The clamp belongs to the stage: with enableFilmStock at 0, values outside the range go
        // on to the contrast.
        c = stock_clamp(c);
    }
    c = apply_contrast_stage(c, &p);
    if (print && p.enablePrintOdt != 0 && p.printStrength > 0.0f)
        c = apply_print_blend(c, sample(*print, c), p.printStrength);
    return {c.x, c.y, c.z};
}

std::optional<std::vector<Vec3>> renderPipeline(const lumbra::lut::CubeLut3D* stock,
                                                const lumbra::lut::CubeLut3D* print, const std::vector<Vec3>& in,
                                                std::string& error)
{
    LumbraParams p = defaultChainParams();
    p.masterMix = 1.0f;
    // The inputs are LogC3 already, so the input transform must leave them alone.
    p.inputSpace = LB_IDT_PASSTHROUGH_LOGC3;
    p.workingLinearMode = LB_LIN_LOGC3;
    p.wbKelvin = 6500.0f;
    p.enableColors = 1;
    p.enableTechnicolor = 1;
    p.filmSaturation = 1.0f;
    p.cmygCyan = p.cmygMagenta = p.cmygYellow = p.cmygGreen = 1.0f;
    p.splitHueAngle = 20.0f;
    p.splitPivot = 0.3f;
    p.splitPivotWidth = 0.2f;
    p.grainPosition = 0;
    p.pixelAspect = 1.0f;
    p.renderScale = 1.0f;
    // The instance copies size and domain of the LUTs it fetched into the record.
    if (stock)
        p.stockLut = lumbra::pipeline::lutBlockOf(*stock);
    if (print)
        p.printLut = lumbra::pipeline::lutBlockOf(*print);
    // Each colour is one pixel, so neighbours are unrelated. stockMtf and stockSharpen are still
    // zero from the zero-fill, which keeps the development detail inactive and stops it blurring
    // one colour into the next.
    const int width = static_cast<int>(in.size());
    std::vector<float> src(4 * in.size()), dst(4 * in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            src[4 * i + c] = static_cast<float>(in[i][c]);
        src[4 * i + 3] = 1.0f;
    }
    // The driver takes shared pointers but the caller keeps ownership, hence the deleter that does
    // nothing. The LUT must outlive the driver call.
    auto share = [](const lumbra::lut::CubeLut3D* lut) {
        return std::shared_ptr<const lumbra::lut::CubeLut3D>(lut, [](const lumbra::lut::CubeLut3D*) {});
    };
    // A missing LUT stays a null pointer.
    std::shared_ptr<const lumbra::lut::CubeLut3D> stockRef = stock ? share(stock) : nullptr;
    std::shared_ptr<const lumbra::lut::CubeLut3D> printRef = print ? share(print) : nullptr;
    if (!lumbra::pipeline::RunLumbraCpuPipeline(width, 1, p, stockRef, printRef, src.data(), dst.data(), nullptr,
                                                nullptr)) {
        error = "the CPU pipeline refused the frame";
        return std::nullopt;
    }
    std::vector<Vec3> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = {dst[4 * i], dst[4 * i + 1], dst[4 * i + 2]};
    return out;
}

std::shared_ptr<const lumbra::lut::CubeLut3D> readLut(const std::string& folder, const std::string& key,
                                                      std::string& error)
{
    return lumbra::lut::loadCubeLut3D(folder + "/" + key, error);
}

}  // namespace filmlab
