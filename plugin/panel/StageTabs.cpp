// Stage tabs and panel visibility. Hiding goes through the secret flag only: hidden parameters
// keep their values and still reach the pipeline.
#include <initializer_list>

#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

namespace {

void show(std::initializer_list<OFX::Param*> params, bool visible)
{
    for (OFX::Param* p : params)
        p->setIsSecret(!visible);
}

int currentIndex(OFX::ChoiceParam* p)
{
    int v = 0;
    p->getValue(v);
    return v;
}

}  // namespace

void LumbraProPlugin::stepStage(bool forward)
{
    const int v = currentIndex(uiTab);
    // The buttons cycle through the stages 1 ... 7 and never land on "All Stages".
    int next;
    if (forward)
        next = (v >= 1 && v <= 6) ? v + 1 : 1;
    else
        next = (v >= 2 && v <= 7) ? v - 1 : 7;
    uiTab->setValue(next);
    updateVisibility();
}

// Every flag is written on every call, from current values alone, so the panel never depends
// on what it showed before.
void LumbraProPlugin::updateVisibility()
{
    const int tab = currentIndex(uiTab);
    auto stage = [tab](int k) { return tab == 0 || tab == k; };

    const bool s1 = stage(1);
    show({grpIdt, inputSpace, exposureStops, wbKelvin, wbTint, btnInfoInput, subInputAdv, workingLinearMode,
          enableFilmMatrix},
         s1);
    show({filmMatrixStrength}, s1 && enableFilmMatrix->getValue());

    const bool s2 = stage(2);
    const bool halation = s2 && enableHalation->getValue();
    show({grpHalation, enableHalation, btnInfoHalation}, s2);
    show({halationStyle, halationMix, halationBlurAmt, halationThreshold, subHalAdv, halationBlurType, halationExpLost,
          halationGreenLost, halationBlueLost},
         halation);
    show({halationRedShiftMode}, halation && currentIndex(halationStyle) == 1);

    const bool s3 = stage(3);
    show({grpStock, enableFilmStock, enableFilmGrain, btnInfoStock}, s3);
    show({filmStockLut, filmStockStrength, stockSharpen, stockMtf, subStockCurve, highCurveStrength, filmCurveStrength},
         s3 && enableFilmStock->getValue());
    // Declared and saved like any slider, but never offered on the panel.
    show({highlightRolloff}, false);
    show({grainPreset, grainStrength, grainSize, grainPosition, subGrainAdv, grainSoftness, grainSaturation,
          grainRoughness, grainShadow, grainHighlight, grainAnimate, grainSeed},
         s3 && enableFilmGrain->getValue());

    const bool s4 = stage(4);
    const bool colors = s4 && enableColors->getValue();
    show({grpColors, enableColors, btnInfoColors}, s4);
    show({filmSaturation, filmDensity, skinTone, enableTechnicolor, subCmyg, useHsvCmyg, cmygCyan, cmygMagenta,
          cmygYellow, cmygGreen, subSplit, enableSplitTone},
         colors);
    show({technicolorStrength}, colors && enableTechnicolor->getValue());
    show({splitAmount, splitHueAngle, splitPivot, splitPivotWidth}, colors && enableSplitTone->getValue());

    const bool s5 = stage(5);
    show({grpContrast, enableContrast, btnInfoContrast}, s5);
    show({contrastAmount, contrastPivot, contrastType, contrastToe, contrastShoulder},
         s5 && enableContrast->getValue());

    const bool s6 = stage(6);
    show({grpPrint, enablePrintOdt, btnInfoPrint}, s6);
    show({printLut, printStrength}, s6 && enablePrintOdt->getValue());

    const bool s7 = stage(7);
    show({grpScopes, showWbIndicator, showSkinIndicator, showContrastCurve, showWaveform, btnInfoScopes}, s7);
    show({wbIndTolerance, wbIndNeutralGate}, s7 && showWbIndicator->getValue());
    show({skinIndTolerance, skinIndOpacity}, s7 && showSkinIndicator->getValue());
    show({subOverlay, overlayPosX, overlayPosY, overlaySize},
         s7 && (showContrastCurve->getValue() || showWaveform->getValue()));
}

}  // namespace lumbra::plugin
