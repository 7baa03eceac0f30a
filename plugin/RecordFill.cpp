// The render record, filled from every parameter at the render time in record order.
#include "pipeline/GrainSeedHash.h"
#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

namespace {

// Parameter pointers are taken non-const throughout the plug-in: not every implementation of
// this API declares its value getters const.
//
// Values are passed on as entered: a boolean as 1 or 0, a double rounded to the nearest float,
// a choice as its option index. Units and ranges are the stages' business.
int toInt(OFX::BooleanParam* p, double t) { return p->getValueAtTime(t) ? 1 : 0; }

float toFloat(OFX::DoubleParam* p, double t) { return static_cast<float>(p->getValueAtTime(t)); }

int indexOf(OFX::ChoiceParam* p, double t)
{
    int v = 0;
    p->getValueAtTime(t, v);
    return v;
}

}  // namespace

// The LUT size and domain fields are left to the caller, who knows which LUTs it fetched.
void LumbraProPlugin::fillRecord(LumbraParams& p, double t) const
{
    p.bypass = toInt(bypass, t);
    p.masterMix = toFloat(masterMix, t);
    p.inputSpace = indexOf(inputSpace, t);
    p.workingLinearMode = indexOf(workingLinearMode, t);
    p.enableFilmMatrix = toInt(enableFilmMatrix, t);
    p.filmMatrixStrength = toFloat(filmMatrixStrength, t);
    p.exposureStops = toFloat(exposureStops, t);
    p.wbKelvin = toFloat(wbKelvin, t);
    p.wbTint = toFloat(wbTint, t);
    p.showWbIndicator = toInt(showWbIndicator, t);
    p.wbIndTolerance = toFloat(wbIndTolerance, t);
    p.wbIndNeutralGate = toFloat(wbIndNeutralGate, t);
    p.enableHalation = toInt(enableHalation, t);
    p.halationMix = toFloat(halationMix, t);
    p.halationThreshold = toFloat(halationThreshold, t);
    p.halationExpLost = toFloat(halationExpLost, t);
    p.halationGreenLost = toFloat(halationGreenLost, t);
    p.halationBlueLost = toFloat(halationBlueLost, t);
    p.halationBlurType = indexOf(halationBlurType, t);
    p.halationBlurAmt = toFloat(halationBlurAmt, t);
    p.halationRedShiftMode = indexOf(halationRedShiftMode, t);
    p.enableFilmStock = toInt(enableFilmStock, t);
    p.filmStockLutIndex = indexOf(filmStockLut, t);
    p.filmStockStrength = toFloat(filmStockStrength, t);
    p.highCurveStrength = toFloat(highCurveStrength, t);
    p.highlightRolloff = toFloat(highlightRolloff, t);
    p.filmCurveStrength = toFloat(filmCurveStrength, t);
    p.enableFilmGrain = toInt(enableFilmGrain, t);
    p.grainPreset = indexOf(grainPreset, t);
    p.grainStrength = toFloat(grainStrength, t);
    p.grainSize = toFloat(grainSize, t);
    p.grainSoftness = toFloat(grainSoftness, t);
    p.grainSaturation = toFloat(grainSaturation, t);
    p.grainRoughness = toFloat(grainRoughness, t);
    p.grainShadow = toFloat(grainShadow, t);
    p.grainHighlight = toFloat(grainHighlight, t);
    p.grainSeed = toFloat(grainSeed, t);
    p.enableColors = toInt(enableColors, t);
    p.enableTechnicolor = toInt(enableTechnicolor, t);
    p.technicolorStrength = toFloat(technicolorStrength, t);
    p.filmSaturation = toFloat(filmSaturation, t);
    p.useHsvCmyg = toInt(useHsvCmyg, t);
    p.cmygCyan = toFloat(cmygCyan, t);
    p.cmygMagenta = toFloat(cmygMagenta, t);
    p.cmygYellow = toFloat(cmygYellow, t);
    p.cmygGreen = toFloat(cmygGreen, t);
    p.skinTone = toFloat(skinTone, t);
    p.filmDensity = toFloat(filmDensity, t);
    p.enableSplitTone = toInt(enableSplitTone, t);
    p.splitAmount = toFloat(splitAmount, t);
    p.splitHueAngle = toFloat(splitHueAngle, t);
    p.splitPivot = toFloat(splitPivot, t);
    p.splitPivotWidth = toFloat(splitPivotWidth, t);
    p.showSkinIndicator = toInt(showSkinIndicator, t);
    p.skinIndTolerance = toFloat(skinIndTolerance, t);
    p.skinIndOpacity = toFloat(skinIndOpacity, t);
    p.enableContrast = toInt(enableContrast, t);
    p.contrastType = indexOf(contrastType, t);
    p.contrastAmount = toFloat(contrastAmount, t);
    p.contrastPivot = toFloat(contrastPivot, t);
    p.contrastToe = toFloat(contrastToe, t);
    p.contrastShoulder = toFloat(contrastShoulder, t);
    p.showContrastCurve = toInt(showContrastCurve, t);
    p.showWaveform = toInt(showWaveform, t);
    p.overlayPosX = toFloat(overlayPosX, t);
    p.overlayPosY = toFloat(overlayPosY, t);
    p.overlaySize = toFloat(overlaySize, t);
    p.enablePrintOdt = toInt(enablePrintOdt, t);
    p.printLutIndex = indexOf(printLut, t);
    p.printStrength = toFloat(printStrength, t);
    p.halationStyle = indexOf(halationStyle, t);
    p.stockSharpen = toFloat(stockSharpen, t);
    p.stockMtf = toFloat(stockMtf, t);
    p.grainPosition = indexOf(grainPosition, t);
    // The seed reaches the hash as the float the record holds, so two seeds that round to the
    // same float give the same grain on every path.
    p.grainSeedHash =
        pipeline::LumbraGrainSeedHash(static_cast<double>(p.grainSeed), t, grainAnimate->getValueAtTime(t));
    p.pixelAspect = 1.0f;
    p.renderScale = 1.0f;
}

}  // namespace lumbra::plugin
