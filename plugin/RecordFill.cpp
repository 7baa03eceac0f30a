// The render record, filled at the render time from every panel row that names a record field.
#include "pipeline/GrainSeedHash.h"
#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

// Values are passed on as entered: a boolean as 1 or 0, a double rounded to the nearest float, a
// choice as its option index. Units and ranges are the stages' business. The LUT blocks are left to
// the caller, who knows which LUTs it fetched.
void LumbraProPlugin::fillRecord(LumbraParams& p, double t) const
{
    for (const RowHandle& h : rows) {
        if (!h.field)
            continue;
        const double v = valueOf(h, t, true);
        if (h.row->kind == ParamKind::Double)
            pipeline::storeField(p, *h.field, static_cast<float>(v));
        else
            pipeline::storeField(p, *h.field, static_cast<int>(v));
    }
    // The seed reaches the hash as the float the record holds, so two seeds that round to the
    // same float give the same grain on every path.
    p.grainSeedHash =
        pipeline::LumbraGrainSeedHash(static_cast<double>(p.grainSeed), t, grainAnimate->getValueAtTime(t));
    p.pixelAspect = 1.0f;
    p.renderScale = 1.0f;
}

}  // namespace lumbra::plugin
