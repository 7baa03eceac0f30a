#include "chain.h"

#include <cstring>
#include <stdexcept>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutLoader.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/film_stock.h"

namespace filmlab {

LumbraParams defaultChainParams() {
    LumbraParams p;
    std::memset(&p, 0, sizeof p);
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
float3 sample(const CubeLut3D& lut, float3 c) {
    float3 o;
    CubeLutCache::sampleTetrahedral(lut, c.x, c.y, c.z, o.x, o.y, o.z);
    return o;
}
}  // namespace

Vec3 renderChain(const LumbraParams& p, const CubeLut3D* stock, const CubeLut3D* print, const Vec3& in) {
    float3 c = make_float3(static_cast<float>(in[0]), static_cast<float>(in[1]), static_cast<float>(in[2]));
    if (p.enableFilmStock != 0) {
        c = stock_pre_curve(c, &p);
        if (stock && p.filmStockStrength > 0.0f) c = stock_lut_blend(c, sample(*stock, c), &p);
        c = stock_post_curve(c, &p);
        c = stock_clamp(c);
    }
    c = apply_contrast_stage(c, &p);
    if (print && p.enablePrintOdt != 0 && p.printStrength > 0.0f) c = apply_print_blend(c, sample(*print, c), p.printStrength);
    return {c.x, c.y, c.z};
}

std::shared_ptr<const CubeLut3D> readLut(const std::string& folder, const std::string& key) {
    std::string error;
    auto lut = loadCubeLut3D(folder + "/" + key, error);
    if (!lut) throw std::runtime_error(error);
    return lut;
}

}  // namespace filmlab
