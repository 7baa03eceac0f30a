// The clip preferences: the output keeps the source's premultiplication and pixel aspect, and says
// whether it changes with time on its own, so that a host that caches frames or holds a still
// frame does not freeze animated grain.
#include "pipeline/kernel/grain.h"
#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

namespace {

// The action has no time: a keyframed parameter may take any of its values, so it counts as
// possibly on (or above a threshold) whatever it holds now.
// A host without keyframes has none; not every implementation of this API says so without throwing.
bool keyframed(OFX::Param* p)
{
    auto* v = dynamic_cast<OFX::ValueParam*>(p);
    if (!v)
        return false;
    try {
        return v->getNumKeys() > 0;
    } catch (const OFX::Exception::Suite& e) {
        if (e.status() == kOfxStatErrMissingHostFeature)
            return false;
        throw;
    }
}

}  // namespace

bool LumbraProPlugin::outputMayVaryWithTime() const
{
    const RowHandle& grainOn = rowHandle("enableFilmGrain");
    const RowHandle& strength = rowHandle("grainStrength");
    // The grain strength decides through the pipeline's own test whether the grain runs.
    LumbraParams grain{};
    grain.enableFilmGrain = 1;
    grain.grainStrength = static_cast<float>(valueOf(strength, 0.0, false));
    const bool grainMayRun =
        (keyframed(grainOn.param) || isOn(grainOn)) && (keyframed(strength.param) || grain_running(&grain));
    // Only the grain seed hash follows the render time, and only with grainAnimate on; bypass and
    // a mix of 0 make the effect an identity.
    const bool animated = keyframed(grainAnimate) || grainAnimate->getValue();
    const bool live =
        (keyframed(bypass) || !bypass->getValue()) && (keyframed(masterMix) || masterMix->getValue() > 0.0);
    return grainMayRun && animated && live;
}

void LumbraProPlugin::getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences)
{
    clipPreferences.setOutputPremultiplication(srcClip->getPreMultiplication());
    clipPreferences.setPixelAspectRatio(*dstClip, srcClip->getPixelAspectRatio());
    clipPreferences.setOutputFrameVarying(outputMayVaryWithTime());
}

}  // namespace lumbra::plugin
