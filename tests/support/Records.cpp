/*
 * Builds parameter records in layers: a zero fill, then the few values that make a neutral frame,
 * then the settings of single stages. The full default record starts from the neutral one and
 * calls the stage helpers on it, adding the fields they leave alone. The helpers only overwrite
 * fields in the record they are given, so a test can apply any of them to a record of its own.
 */
#include "tests/support/Records.h"

#include <cstring>

#include "pipeline/GrainSeedHash.h"

namespace lbtest {

LumbraParams zeroRecord()
{
    LumbraParams p;
    // memset clears padding bytes as well as fields, which value initialisation need not do.
    std::memset(&p, 0, sizeof p);
    return p;
}

LumbraParams neutralRecord()
{
    LumbraParams p = zeroRecord();
    // A zero mix would return the source whatever the stages did, so full mix is needed for a
    // stage under test to show.
    p.masterMix = 1.0f;
    p.inputSpace = LB_IDT_PASSTHROUGH_LOGC3;
    p.workingLinearMode = LB_LIN_NONE;
    p.wbKelvin = 6500.0f;
    p.pixelAspect = 1.0f;
    p.renderScale = 1.0f;
    return p;
}

void setHalationDefaults(LumbraParams& p)
{
    p.enableHalation = 1;
    p.halationStyle = 0;
    p.halationMix = 0.5f;
    p.halationBlurAmt = 3.0f;
    p.halationThreshold = 0.18f;
    p.halationBlurType = 0;
    p.halationRedShiftMode = 2;
    p.halationExpLost = -3.0f;
    p.halationGreenLost = -1.4f;
    p.halationBlueLost = -1.4f;
}

void setFilmStockDefaults(LumbraParams& p)
{
    p.enableFilmStock = 1;
    p.filmStockStrength = 1.0f;
    p.highCurveStrength = 1.0f;
    p.highlightRolloff = 1.0f;
    p.filmCurveStrength = 1.0f;
    p.stockSharpen = 1.0f;
    p.stockMtf = 1.0f;
}

void setGrainDefaults(LumbraParams& p)
{
    p.enableFilmGrain = 1;
    p.grainPreset = 0;
    p.grainStrength = 0.58f;
    p.grainSize = 1.0f;
    p.grainSoftness = 0.45f;
    p.grainSaturation = 0.35f;
    p.grainRoughness = 0.4f;
    p.grainShadow = 0.3f;
    p.grainHighlight = 0.05f;
}

LumbraParams panelDefaultRecord()
{
    LumbraParams p = neutralRecord();
    // This replaces the neutral record's setting without linearisation, so it has to follow that
    // call.
    p.workingLinearMode = LB_LIN_LOGC3;
    p.enableFilmMatrix = 1;
    p.filmMatrixStrength = 1.0f;
    p.wbIndTolerance = 1.5f;
    p.wbIndNeutralGate = 18.0f;
    setHalationDefaults(p);
    setFilmStockDefaults(p);
    p.filmStockLutIndex = 1;
    p.stockLut.size = 65;
    // Only the upper bounds need setting; the lower ones are already 0 from the fill.
    p.stockLut.domainMax[0] = p.stockLut.domainMax[1] = p.stockLut.domainMax[2] = 1.0f;
    setGrainDefaults(p);
    // The grain helper leaves the seed alone, so it is hashed here.
    p.grainSeedHash = lumbra::pipeline::LumbraGrainSeedHash(0.0, 0.0, true);  // seed 0, frame 0, animated
    p.enableColors = 1;
    p.enableTechnicolor = 1;
    p.filmSaturation = 1.0f;
    p.cmygCyan = p.cmygMagenta = p.cmygYellow = p.cmygGreen = 1.0f;
    p.splitHueAngle = 20.0f;
    p.splitPivot = 0.3f;
    p.splitPivotWidth = 0.2f;
    p.skinIndTolerance = 8.0f;
    p.skinIndOpacity = 0.28f;
    p.enableContrast = 1;
    p.contrastPivot = 0.5f;
    p.contrastToe = 0.5f;
    p.contrastShoulder = 0.5f;
    p.overlayPosX = 0.8f;
    p.overlayPosY = 0.2f;
    p.overlaySize = 0.2f;
    p.enablePrintOdt = 1;
    p.printLutIndex = 3;
    p.printStrength = 1.0f;
    // The record states only the LUT's size and domain; the table itself reaches the driver as a
    // separate argument.
    p.printLut.size = 65;
    p.printLut.domainMax[0] = p.printLut.domainMax[1] = p.printLut.domainMax[2] = 1.0f;
    return p;
}

}  // namespace lbtest
