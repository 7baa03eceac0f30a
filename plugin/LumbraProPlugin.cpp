#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

LumbraProPlugin::LumbraProPlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle)
{
    dstClip = fetchClip(kOfxImageEffectOutputClipName);
    srcClip = fetchClip(kOfxImageEffectSimpleSourceClipName);

    uiTab = fetchChoiceParam("uiTab");
    quickPreset = fetchChoiceParam("quickPreset");
    bypass = fetchBooleanParam("bypass");
    masterMix = fetchDoubleParam("masterMix");
    grpIdt = fetchGroupParam("grpIdt");
    grpHalation = fetchGroupParam("grpHalation");
    grpStock = fetchGroupParam("grpStock");
    grpColors = fetchGroupParam("grpColors");
    grpContrast = fetchGroupParam("grpContrast");
    grpPrint = fetchGroupParam("grpPrint");
    grpScopes = fetchGroupParam("grpScopes");
    subInputAdv = fetchGroupParam("subInputAdv");
    subHalAdv = fetchGroupParam("subHalAdv");
    subStockCurve = fetchGroupParam("subStockCurve");
    subGrainAdv = fetchGroupParam("subGrainAdv");
    subCmyg = fetchGroupParam("subCmyg");
    subSplit = fetchGroupParam("subSplit");
    subOverlay = fetchGroupParam("subOverlay");
    btnInfoInput = fetchPushButtonParam("btnInfoInput");
    btnInfoHalation = fetchPushButtonParam("btnInfoHalation");
    btnInfoStock = fetchPushButtonParam("btnInfoStock");
    btnInfoColors = fetchPushButtonParam("btnInfoColors");
    btnInfoContrast = fetchPushButtonParam("btnInfoContrast");
    btnInfoPrint = fetchPushButtonParam("btnInfoPrint");
    btnInfoScopes = fetchPushButtonParam("btnInfoScopes");
    inputSpace = fetchChoiceParam("inputSpace");
    workingLinearMode = fetchChoiceParam("workingLinearMode");
    enableFilmMatrix = fetchBooleanParam("enableFilmMatrix");
    filmMatrixStrength = fetchDoubleParam("filmMatrixStrength");
    exposureStops = fetchDoubleParam("exposureStops");
    wbKelvin = fetchDoubleParam("wbKelvin");
    wbTint = fetchDoubleParam("wbTint");
    showWbIndicator = fetchBooleanParam("showWbIndicator");
    wbIndTolerance = fetchDoubleParam("wbIndTolerance");
    wbIndNeutralGate = fetchDoubleParam("wbIndNeutralGate");
    enableHalation = fetchBooleanParam("enableHalation");
    halationMix = fetchDoubleParam("halationMix");
    halationThreshold = fetchDoubleParam("halationThreshold");
    halationExpLost = fetchDoubleParam("halationExpLost");
    halationGreenLost = fetchDoubleParam("halationGreenLost");
    halationBlueLost = fetchDoubleParam("halationBlueLost");
    halationBlurType = fetchChoiceParam("halationBlurType");
    halationBlurAmt = fetchDoubleParam("halationBlurAmt");
    halationRedShiftMode = fetchChoiceParam("halationRedShiftMode");
    halationStyle = fetchChoiceParam("halationStyle");
    enableFilmStock = fetchBooleanParam("enableFilmStock");
    filmStockLut = fetchChoiceParam("filmStockLut");
    filmStockStrength = fetchDoubleParam("filmStockStrength");
    highCurveStrength = fetchDoubleParam("highCurveStrength");
    highlightRolloff = fetchDoubleParam("highlightRolloff");
    filmCurveStrength = fetchDoubleParam("filmCurveStrength");
    stockSharpen = fetchDoubleParam("stockSharpen");
    stockMtf = fetchDoubleParam("stockMtf");
    grainPosition = fetchChoiceParam("grainPosition");
    enableFilmGrain = fetchBooleanParam("enableFilmGrain");
    grainPreset = fetchChoiceParam("grainPreset");
    grainStrength = fetchDoubleParam("grainStrength");
    grainSize = fetchDoubleParam("grainSize");
    grainSoftness = fetchDoubleParam("grainSoftness");
    grainSaturation = fetchDoubleParam("grainSaturation");
    grainRoughness = fetchDoubleParam("grainRoughness");
    grainShadow = fetchDoubleParam("grainShadow");
    grainHighlight = fetchDoubleParam("grainHighlight");
    grainAnimate = fetchBooleanParam("grainAnimate");
    grainSeed = fetchDoubleParam("grainSeed");
    enableColors = fetchBooleanParam("enableColors");
    enableTechnicolor = fetchBooleanParam("enableTechnicolor");
    technicolorStrength = fetchDoubleParam("technicolorStrength");
    filmSaturation = fetchDoubleParam("filmSaturation");
    useHsvCmyg = fetchBooleanParam("useHsvCmyg");
    cmygCyan = fetchDoubleParam("cmygCyan");
    cmygMagenta = fetchDoubleParam("cmygMagenta");
    cmygYellow = fetchDoubleParam("cmygYellow");
    cmygGreen = fetchDoubleParam("cmygGreen");
    skinTone = fetchDoubleParam("skinTone");
    filmDensity = fetchDoubleParam("filmDensity");
    enableSplitTone = fetchBooleanParam("enableSplitTone");
    splitAmount = fetchDoubleParam("splitAmount");
    splitHueAngle = fetchDoubleParam("splitHueAngle");
    splitPivot = fetchDoubleParam("splitPivot");
    splitPivotWidth = fetchDoubleParam("splitPivotWidth");
    showSkinIndicator = fetchBooleanParam("showSkinIndicator");
    skinIndTolerance = fetchDoubleParam("skinIndTolerance");
    skinIndOpacity = fetchDoubleParam("skinIndOpacity");
    enableContrast = fetchBooleanParam("enableContrast");
    contrastType = fetchChoiceParam("contrastType");
    contrastAmount = fetchDoubleParam("contrastAmount");
    contrastPivot = fetchDoubleParam("contrastPivot");
    contrastToe = fetchDoubleParam("contrastToe");
    contrastShoulder = fetchDoubleParam("contrastShoulder");
    showContrastCurve = fetchBooleanParam("showContrastCurve");
    showWaveform = fetchBooleanParam("showWaveform");
    overlayPosX = fetchDoubleParam("overlayPosX");
    overlayPosY = fetchDoubleParam("overlayPosY");
    overlaySize = fetchDoubleParam("overlaySize");
    enablePrintOdt = fetchBooleanParam("enablePrintOdt");
    printLut = fetchChoiceParam("printLut");
    printStrength = fetchDoubleParam("printStrength");

    lookDoubleParams = {filmMatrixStrength,  halationMix,     halationThreshold, halationExpLost,   halationGreenLost,
                        halationBlueLost,    halationBlurAmt, filmStockStrength, highCurveStrength, highlightRolloff,
                        filmCurveStrength,   stockSharpen,    stockMtf,          grainStrength,     grainSize,
                        grainSoftness,       grainSaturation, grainRoughness,    grainShadow,       grainHighlight,
                        technicolorStrength, filmSaturation,  cmygCyan,          cmygMagenta,       cmygYellow,
                        cmygGreen,           skinTone,        filmDensity,       splitAmount,       splitHueAngle,
                        splitPivot,          splitPivotWidth, contrastAmount,    contrastPivot,     contrastToe,
                        contrastShoulder,    printStrength};
    lookBoolParams = {enableFilmMatrix,  enableHalation, enableFilmStock, enableFilmGrain, enableColors,
                      enableTechnicolor, useHsvCmyg,     enableSplitTone, enableContrast,  enablePrintOdt};
    lookChoiceParams = {halationStyle, halationBlurType, halationRedShiftMode, filmStockLut,
                        grainPreset,   grainPosition,    contrastType,         printLut};
    for (OFX::Param* p : lookDoubleParams)
        lookParamNames.insert(p->getName());
    for (OFX::Param* p : lookBoolParams)
        lookParamNames.insert(p->getName());
    for (OFX::Param* p : lookChoiceParams)
        lookParamNames.insert(p->getName());

    // A reopened project shows the stage tab it was saved on.
    updateVisibility();
}

// The handles belong to the base, which releases them.
LumbraProPlugin::~LumbraProPlugin() = default;

bool LumbraProPlugin::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime)
{
    // Only these two leave the source untouched; stages switched off still shape the frame
    // (input transform, mix), so they are not consulted.
    if (bypass->getValueAtTime(args.time) || masterMix->getValueAtTime(args.time) <= 0.0) {
        identityClip = srcClip;
        identityTime = args.time;
        return true;
    }
    return false;
}

bool LumbraProPlugin::abortCallback(void* context) { return static_cast<LumbraProPlugin*>(context)->abort(); }

}  // namespace lumbra::plugin
