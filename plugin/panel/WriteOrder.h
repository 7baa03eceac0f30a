// The order in which the panel writes values. A preset and the look part of a reset walk the look
// parameters as three lists, the doubles, then the booleans, then the choices; a reset first
// writes the values outside the look, in the order below. The panel table keeps its own layout.
#ifndef LUMBRA_PLUGIN_PANEL_WRITE_ORDER_H
#define LUMBRA_PLUGIN_PANEL_WRITE_ORDER_H

namespace lumbra::plugin {

inline constexpr const char* kLookDoubleOrder[] = {
    "filmMatrixStrength",  "halationMix",     "halationThreshold", "halationExpLost",   "halationGreenLost",
    "halationBlueLost",    "halationBlurAmt", "filmStockStrength", "highCurveStrength", "highlightRolloff",
    "filmCurveStrength",   "stockSharpen",    "stockMtf",          "grainStrength",     "grainSize",
    "grainSoftness",       "grainSaturation", "grainRoughness",    "grainShadow",       "grainHighlight",
    "technicolorStrength", "filmSaturation",  "cmygCyan",          "cmygMagenta",       "cmygYellow",
    "cmygGreen",           "skinTone",        "filmDensity",       "splitAmount",       "splitHueAngle",
    "splitPivot",          "splitPivotWidth", "contrastAmount",    "contrastPivot",     "contrastToe",
    "contrastShoulder",    "printStrength",
};

inline constexpr const char* kLookBoolOrder[] = {
    "enableFilmMatrix",  "enableHalation", "enableFilmStock", "enableFilmGrain", "enableColors",
    "enableTechnicolor", "useHsvCmyg",     "enableSplitTone", "enableContrast",  "enablePrintOdt",
};

inline constexpr const char* kLookChoiceOrder[] = {
    "halationStyle", "halationBlurType", "halationRedShiftMode", "filmStockLut",
    "grainPreset",   "grainPosition",    "contrastType",         "printLut",
};

// What a reset writes before the look, after setting the preset choice to "Custom / Manual".
inline constexpr const char* kResetFirstOrder[] = {
    "bypass",           "masterMix",      "inputSpace",        "workingLinearMode", "exposureStops",
    "wbKelvin",         "wbTint",         "wbIndTolerance",    "wbIndNeutralGate",  "grainSeed",
    "skinIndTolerance", "skinIndOpacity", "overlayPosX",       "overlayPosY",       "overlaySize",
    "showWbIndicator",  "grainAnimate",   "showSkinIndicator", "showContrastCurve", "showWaveform",
};

}  // namespace lumbra::plugin

#endif
