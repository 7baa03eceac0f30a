// One effect instance: the clips and parameters it reads, the render action that turns them into
// one pipeline record and a frame, and the is-identity answer.
#ifndef LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_H
#define LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_H

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lut/CubeLut3D.h"
#include "ofxsImageEffect.h"
#include "pipeline/kernel/LumbraParams.h"

class LumbraProPlugin : public OFX::ImageEffect {
public:
    explicit LumbraProPlugin(OfxImageEffectHandle handle);
    ~LumbraProPlugin() override;

    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    void getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

    // Handed to the CPU pipeline with the instance as context; polled from its worker threads.
    static bool abortCallback(void* context);

private:
    [[noreturn]] void failRender(const std::string& message);
    // Clears the message of an earlier failed render, after a good one.
    void clearRenderError();
    // The GPU render dispatch: the whole frame on the host's OpenCL queue, or a refusal.
    void renderOnGpu(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst, int width, int height,
                     const LumbraParams& p, const std::shared_ptr<const CubeLut3D>& stockLut,
                     const std::shared_ptr<const CubeLut3D>& printLut);
    void fillRecord(LumbraParams& p, double time) const;
    // Whether the same source frame can render differently at another time (animated grain).
    bool outputMayVaryWithTime() const;

    // Stage tabs: one stage of the panel at a time, stepped with wrap-around.
    void stepStage(bool forward);
    void updateVisibility();

    // Look presets and reset. Look values are doubles throughout: booleans 1 or 0, choices
    // their option index.
    std::map<std::string, double> presetTarget(int preset) const;
    double lookValue(const std::string& name, double time, bool atTime) const;
    void setLookDefaults();
    void applyQuickPreset(int preset);
    bool lookMatchesPreset(int preset) const;
    void markCustomIfLookParam(const std::string& name, double time, bool atTime);
    void resetAllParams();

    OFX::Clip* dstClip = nullptr;
    OFX::Clip* srcClip = nullptr;

    OFX::ChoiceParam* uiTab = nullptr;
    OFX::ChoiceParam* quickPreset = nullptr;
    OFX::BooleanParam* bypass = nullptr;
    OFX::DoubleParam* masterMix = nullptr;

    // True while a render error posted by this instance may still be on show.
    std::atomic<bool> renderErrorShown{false};

    // The parameters a look preset sets, in the order presets walk them.
    std::vector<OFX::DoubleParam*> lookDoubleParams;
    std::vector<OFX::BooleanParam*> lookBoolParams;
    std::vector<OFX::ChoiceParam*> lookChoiceParams;
    std::set<std::string> lookParamNames;

    OFX::GroupParam* grpIdt = nullptr;
    OFX::GroupParam* grpHalation = nullptr;
    OFX::GroupParam* grpStock = nullptr;
    OFX::GroupParam* grpColors = nullptr;
    OFX::GroupParam* grpContrast = nullptr;
    OFX::GroupParam* grpPrint = nullptr;
    OFX::GroupParam* grpScopes = nullptr;
    OFX::GroupParam* subInputAdv = nullptr;
    OFX::GroupParam* subHalAdv = nullptr;
    OFX::GroupParam* subStockCurve = nullptr;
    OFX::GroupParam* subGrainAdv = nullptr;
    OFX::GroupParam* subCmyg = nullptr;
    OFX::GroupParam* subSplit = nullptr;
    OFX::GroupParam* subOverlay = nullptr;

    OFX::PushButtonParam* btnInfoInput = nullptr;
    OFX::PushButtonParam* btnInfoHalation = nullptr;
    OFX::PushButtonParam* btnInfoStock = nullptr;
    OFX::PushButtonParam* btnInfoColors = nullptr;
    OFX::PushButtonParam* btnInfoContrast = nullptr;
    OFX::PushButtonParam* btnInfoPrint = nullptr;
    OFX::PushButtonParam* btnInfoScopes = nullptr;

    OFX::ChoiceParam* inputSpace = nullptr;
    OFX::ChoiceParam* workingLinearMode = nullptr;
    OFX::BooleanParam* enableFilmMatrix = nullptr;
    OFX::DoubleParam* filmMatrixStrength = nullptr;
    OFX::DoubleParam* exposureStops = nullptr;
    OFX::DoubleParam* wbKelvin = nullptr;
    OFX::DoubleParam* wbTint = nullptr;
    OFX::BooleanParam* showWbIndicator = nullptr;
    OFX::DoubleParam* wbIndTolerance = nullptr;
    OFX::DoubleParam* wbIndNeutralGate = nullptr;
    OFX::BooleanParam* enableHalation = nullptr;
    OFX::DoubleParam* halationMix = nullptr;
    OFX::DoubleParam* halationThreshold = nullptr;
    OFX::DoubleParam* halationExpLost = nullptr;
    OFX::DoubleParam* halationGreenLost = nullptr;
    OFX::DoubleParam* halationBlueLost = nullptr;
    OFX::ChoiceParam* halationBlurType = nullptr;
    OFX::DoubleParam* halationBlurAmt = nullptr;
    OFX::ChoiceParam* halationRedShiftMode = nullptr;
    OFX::ChoiceParam* halationStyle = nullptr;
    OFX::BooleanParam* enableFilmStock = nullptr;
    OFX::ChoiceParam* filmStockLut = nullptr;
    OFX::DoubleParam* filmStockStrength = nullptr;
    OFX::DoubleParam* highCurveStrength = nullptr;
    OFX::DoubleParam* highlightRolloff = nullptr;
    OFX::DoubleParam* filmCurveStrength = nullptr;
    OFX::DoubleParam* stockSharpen = nullptr;
    OFX::DoubleParam* stockMtf = nullptr;
    OFX::ChoiceParam* grainPosition = nullptr;
    OFX::BooleanParam* enableFilmGrain = nullptr;
    OFX::ChoiceParam* grainPreset = nullptr;
    OFX::DoubleParam* grainStrength = nullptr;
    OFX::DoubleParam* grainSize = nullptr;
    OFX::DoubleParam* grainSoftness = nullptr;
    OFX::DoubleParam* grainSaturation = nullptr;
    OFX::DoubleParam* grainRoughness = nullptr;
    OFX::DoubleParam* grainShadow = nullptr;
    OFX::DoubleParam* grainHighlight = nullptr;
    OFX::BooleanParam* grainAnimate = nullptr;
    OFX::DoubleParam* grainSeed = nullptr;
    OFX::BooleanParam* enableColors = nullptr;
    OFX::BooleanParam* enableTechnicolor = nullptr;
    OFX::DoubleParam* technicolorStrength = nullptr;
    OFX::DoubleParam* filmSaturation = nullptr;
    OFX::BooleanParam* useHsvCmyg = nullptr;
    OFX::DoubleParam* cmygCyan = nullptr;
    OFX::DoubleParam* cmygMagenta = nullptr;
    OFX::DoubleParam* cmygYellow = nullptr;
    OFX::DoubleParam* cmygGreen = nullptr;
    OFX::DoubleParam* skinTone = nullptr;
    OFX::DoubleParam* filmDensity = nullptr;
    OFX::BooleanParam* enableSplitTone = nullptr;
    OFX::DoubleParam* splitAmount = nullptr;
    OFX::DoubleParam* splitHueAngle = nullptr;
    OFX::DoubleParam* splitPivot = nullptr;
    OFX::DoubleParam* splitPivotWidth = nullptr;
    OFX::BooleanParam* showSkinIndicator = nullptr;
    OFX::DoubleParam* skinIndTolerance = nullptr;
    OFX::DoubleParam* skinIndOpacity = nullptr;
    OFX::BooleanParam* enableContrast = nullptr;
    OFX::ChoiceParam* contrastType = nullptr;
    OFX::DoubleParam* contrastAmount = nullptr;
    OFX::DoubleParam* contrastPivot = nullptr;
    OFX::DoubleParam* contrastToe = nullptr;
    OFX::DoubleParam* contrastShoulder = nullptr;
    OFX::BooleanParam* showContrastCurve = nullptr;
    OFX::BooleanParam* showWaveform = nullptr;
    OFX::DoubleParam* overlayPosX = nullptr;
    OFX::DoubleParam* overlayPosY = nullptr;
    OFX::DoubleParam* overlaySize = nullptr;
    OFX::BooleanParam* enablePrintOdt = nullptr;
    OFX::ChoiceParam* printLut = nullptr;
    OFX::DoubleParam* printStrength = nullptr;
};

#endif
