// The clip preferences: the output keeps the source's premultiplication and pixel aspect, and says
// whether it changes with time on its own, so that a host that caches frames or holds a still
// frame does not freeze animated grain.
#include "pipeline/kernel/grain.h"
#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {
namespace {

// The action has no time: a keyframed parameter may take any of its values, so it counts as
// possibly on (or above a threshold) whatever it holds now.
bool mayBeOn(const OFX::BooleanParam& p) { return p.getNumKeys() > 0 || p.getValue(); }
bool mayBeOff(const OFX::BooleanParam& p) { return p.getNumKeys() > 0 || !p.getValue(); }

}  // namespace

bool LumbraProPlugin::outputMayVaryWithTime() const
{
    // The grain strength decides through the pipeline's own test whether the grain runs.
    const auto* grainStrength = static_cast<const OFX::DoubleParam*>(rowHandle("grainStrength").param);
    const auto* enableFilmGrain = static_cast<const OFX::BooleanParam*>(rowHandle("enableFilmGrain").param);
    LumbraParams grain{};
    grain.enableFilmGrain = 1;
    grain.grainStrength = static_cast<float>(grainStrength->getValue());
    const bool strengthMayRun = grainStrength->getNumKeys() > 0 || grain_running(&grain);
    const bool mixMayShow = masterMix->getNumKeys() > 0 || masterMix->getValue() > 0.0;
    // Only the grain seed hash follows the render time, and only with grainAnimate on; bypass and
    // a mix of 0 make the effect an identity.
    return mayBeOff(*bypass) && mixMayShow && mayBeOn(*enableFilmGrain) && mayBeOn(*grainAnimate) && strengthMayRun;
}

void LumbraProPlugin::getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences)
{
    clipPreferences.setOutputPremultiplication(srcClip->getPreMultiplication());
    clipPreferences.setPixelAspectRatio(*dstClip, srcClip->getPixelAspectRatio());
    clipPreferences.setOutputFrameVarying(outputMayVaryWithTime());
}

}  // namespace lumbra::plugin
