// The parameter-changed action: every change, whatever its reason, takes the same road, so the
// instance's own writes during a preset or a reset are handled like the user's.
#include <string>

#include "plugin/EditBlock.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/Trace.h"

namespace lumbra::plugin {

namespace {

const char* reasonWord(OFX::InstanceChangeReason reason)
{
    switch (reason) {
    case OFX::eChangeUserEdit: return "user";
    case OFX::eChangePluginEdit: return "plugin";
    case OFX::eChangeTime: return "time";
    }
    return "?";
}

}  // namespace

void LumbraProPlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name)
{
    trace::log("changedParam %s reason=%s t=%g", name.c_str(), reasonWord(args.reason), args.time);

    if (name == "btnPrevStage" || name == "btnNextStage") {
        stepStage(name == "btnNextStage");
        return;
    }
    if (name == "uiTab") {
        updateVisibility();
        return;
    }

    markCustomIfLookParam(name, args.time, true);

    if (gateNames.count(name)) {
        updateVisibility();
        return;
    }
    if (name == "quickPreset") {
        int preset = 0;
        quickPreset->getValue(preset);
        if (preset > 0 && !lookMatchesPreset(preset)) {
            EditBlock block(*this, "Lumbra PRO+ Quick Look Preset");
            applyQuickPreset(preset);
        }
        updateVisibility();
        return;
    }
    if (name == "btnResetAll") {
        resetAllParams();
        updateVisibility();
        return;
    }
    // The pipeline overview and the seven stage guides in tab order: a button's position picks
    // its guide. The guide window is not part of this build yet, so a press ends here.
    static const char* const kInfoButtons[] = {"btnAbout",      "btnInfoInput",    "btnInfoHalation", "btnInfoStock",
                                               "btnInfoColors", "btnInfoContrast", "btnInfoPrint",    "btnInfoScopes"};
    for (const char* button : kInfoButtons)
        if (name == button)
            return;
    // Every other name needs nothing further.
}

}  // namespace lumbra::plugin
