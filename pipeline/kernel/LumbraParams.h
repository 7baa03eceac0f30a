/* The per-frame record of every value the film pipeline reads.
 *
 * The same bytes are the constant buffer of every GPU kernel, so this declaration is shared by the
 * C++ passes and the kernel text: 91 fields of 4 bytes, no padding, fixed order. Extend or reorder
 * it only together with everything that binds it. It holds parameter values as entered (rounded to
 * float), never derived quantities; the stages derive their own constants.
 */
#ifndef LUMBRA_KERNEL_LUMBRA_PARAMS_H
#define LUMBRA_KERNEL_LUMBRA_PARAMS_H

#include "pipeline/kernel/compat.h"

/* Camera input encodings, in the order of the inputSpace choice. */
typedef enum LBInputSpace {
    LB_IDT_PASSTHROUGH_LOGC3 = 0,
    LB_IDT_SONY_SLOG3_SGAMUT3CINE = 1,
    LB_IDT_ARRI_LOGC4_AWG4 = 2,
    LB_IDT_DAVINCI_DWG_INTERMEDIATE = 3,
    LB_IDT_RED_LOG3G10_RWG = 4,
    LB_IDT_REC709_24 = 5,
    LB_IDT_SONY_SLOG3_SGAMUT3 = 6,
    LB_IDT_PANASONIC_VLOG = 7,
    LB_IDT_CANON_LOG2 = 8,
    LB_IDT_CANON_LOG3 = 9,
    LB_IDT_NIKON_NLOG = 10,
    LB_IDT_APPLE_LOG = 11,
    LB_IDT_FUJI_FLOG = 12,
    LB_IDT_FUJI_FLOG2 = 13,
    LB_IDT_BMD_FILM_GEN5 = 14,
    LB_IDT_DJI_DLOG = 15
} LBInputSpace;

/* How the linear-light stages see the LogC3 working image. Values other than 0 and 1 act as 2. */
typedef enum LBWorkingLinearMode { LB_LIN_LOGC3 = 0, LB_LIN_DWG = 1, LB_LIN_NONE = 2 } LBWorkingLinearMode;

typedef struct LumbraParams {
    int bypass;
    float masterMix;
    int inputSpace;
    int workingLinearMode;
    int enableFilmMatrix;
    float filmMatrixStrength;
    float exposureStops;
    float wbKelvin;
    float wbTint;
    int showWbIndicator;
    float wbIndTolerance;
    float wbIndNeutralGate;
    int enableHalation;
    float halationMix;
    float halationThreshold;
    float halationExpLost;
    float halationGreenLost;
    float halationBlueLost;
    int halationBlurType;
    float halationBlurAmt;
    int halationRedShiftMode;
    int enableFilmStock;
    int filmStockLutIndex;
    float filmStockStrength;
    float highCurveStrength;
    float highlightRolloff;
    float filmCurveStrength;
    int enableFilmGrain;
    int grainPreset;
    float grainStrength;
    float grainSize;
    float grainSoftness;
    float grainSaturation;
    float grainRoughness;
    float grainShadow;
    float grainHighlight;
    float grainSeed;
    int enableColors;
    int enableTechnicolor;
    float technicolorStrength;
    float filmSaturation;
    int useHsvCmyg;
    float cmygCyan;
    float cmygMagenta;
    float cmygYellow;
    float cmygGreen;
    float skinTone;
    float filmDensity;
    int enableSplitTone;
    float splitAmount;
    float splitHueAngle;
    float splitPivot;
    float splitPivotWidth;
    int showSkinIndicator;
    float skinIndTolerance;
    float skinIndOpacity;
    int enableContrast;
    int contrastType;
    float contrastAmount;
    float contrastPivot;
    float contrastToe;
    float contrastShoulder;
    int showContrastCurve;
    int showWaveform;
    float overlayPosX;
    float overlayPosY;
    float overlaySize;
    int enablePrintOdt;
    int printLutIndex;
    float printStrength;
    int stockLutSize;
    float stockDomMinR;
    float stockDomMinG;
    float stockDomMinB;
    float stockDomMaxR;
    float stockDomMaxG;
    float stockDomMaxB;
    int printLutSize;
    float printDomMinR;
    float printDomMinG;
    float printDomMinB;
    float printDomMaxR;
    float printDomMaxG;
    float printDomMaxB;
    uint grainSeedHash;
    int halationStyle;
    float stockSharpen;
    float stockMtf;
    int grainPosition;
    /* The images' pixel aspect ratio and the host's render scale (x): what the frame's spatial sizes
     * follow, filled by the render action rather than from a parameter. */
    float pixelAspect;
    float renderScale;
} LumbraParams;

/* The layout checks, on both sides: the C++ build fails to compile, and so does the kernel text on
 * the device, when a field moves or the size changes. */
#if defined(LB_OPENCL)
#define LB_PARAMS_CHECK(name, cond) typedef char name[(cond) ? 1 : -1];
#if defined(__clang__) || defined(__GNUC__)
#define LB_PARAM_AT(field, index)                                                                                      \
    LB_PARAMS_CHECK(lb_param_at_##field, __builtin_offsetof(LumbraParams, field) == 4 * (index))
#else
#define LB_PARAM_AT(field, index)
#endif
#else
#include <cstddef>
#define LB_PARAMS_CHECK(name, cond) static_assert(cond, #name);
#define LB_PARAM_AT(field, index)                                                                                      \
    static_assert(offsetof(LumbraParams, field) == 4 * (index), "LumbraParams field " #field " moved");
#endif
/* The GPU constant-buffer layout: 91 fields of 4 bytes. */
LB_PARAMS_CHECK(lb_params_size, sizeof(LumbraParams) == 364)
LB_PARAM_AT(bypass, 0)
LB_PARAM_AT(masterMix, 1)
LB_PARAM_AT(inputSpace, 2)
LB_PARAM_AT(workingLinearMode, 3)
LB_PARAM_AT(enableFilmMatrix, 4)
LB_PARAM_AT(filmMatrixStrength, 5)
LB_PARAM_AT(exposureStops, 6)
LB_PARAM_AT(wbKelvin, 7)
LB_PARAM_AT(wbTint, 8)
LB_PARAM_AT(showWbIndicator, 9)
LB_PARAM_AT(wbIndTolerance, 10)
LB_PARAM_AT(wbIndNeutralGate, 11)
LB_PARAM_AT(enableHalation, 12)
LB_PARAM_AT(halationMix, 13)
LB_PARAM_AT(halationThreshold, 14)
LB_PARAM_AT(halationExpLost, 15)
LB_PARAM_AT(halationGreenLost, 16)
LB_PARAM_AT(halationBlueLost, 17)
LB_PARAM_AT(halationBlurType, 18)
LB_PARAM_AT(halationBlurAmt, 19)
LB_PARAM_AT(halationRedShiftMode, 20)
LB_PARAM_AT(enableFilmStock, 21)
LB_PARAM_AT(filmStockLutIndex, 22)
LB_PARAM_AT(filmStockStrength, 23)
LB_PARAM_AT(highCurveStrength, 24)
LB_PARAM_AT(highlightRolloff, 25)
LB_PARAM_AT(filmCurveStrength, 26)
LB_PARAM_AT(enableFilmGrain, 27)
LB_PARAM_AT(grainPreset, 28)
LB_PARAM_AT(grainStrength, 29)
LB_PARAM_AT(grainSize, 30)
LB_PARAM_AT(grainSoftness, 31)
LB_PARAM_AT(grainSaturation, 32)
LB_PARAM_AT(grainRoughness, 33)
LB_PARAM_AT(grainShadow, 34)
LB_PARAM_AT(grainHighlight, 35)
LB_PARAM_AT(grainSeed, 36)
LB_PARAM_AT(enableColors, 37)
LB_PARAM_AT(enableTechnicolor, 38)
LB_PARAM_AT(technicolorStrength, 39)
LB_PARAM_AT(filmSaturation, 40)
LB_PARAM_AT(useHsvCmyg, 41)
LB_PARAM_AT(cmygCyan, 42)
LB_PARAM_AT(cmygMagenta, 43)
LB_PARAM_AT(cmygYellow, 44)
LB_PARAM_AT(cmygGreen, 45)
LB_PARAM_AT(skinTone, 46)
LB_PARAM_AT(filmDensity, 47)
LB_PARAM_AT(enableSplitTone, 48)
LB_PARAM_AT(splitAmount, 49)
LB_PARAM_AT(splitHueAngle, 50)
LB_PARAM_AT(splitPivot, 51)
LB_PARAM_AT(splitPivotWidth, 52)
LB_PARAM_AT(showSkinIndicator, 53)
LB_PARAM_AT(skinIndTolerance, 54)
LB_PARAM_AT(skinIndOpacity, 55)
LB_PARAM_AT(enableContrast, 56)
LB_PARAM_AT(contrastType, 57)
LB_PARAM_AT(contrastAmount, 58)
LB_PARAM_AT(contrastPivot, 59)
LB_PARAM_AT(contrastToe, 60)
LB_PARAM_AT(contrastShoulder, 61)
LB_PARAM_AT(showContrastCurve, 62)
LB_PARAM_AT(showWaveform, 63)
LB_PARAM_AT(overlayPosX, 64)
LB_PARAM_AT(overlayPosY, 65)
LB_PARAM_AT(overlaySize, 66)
LB_PARAM_AT(enablePrintOdt, 67)
LB_PARAM_AT(printLutIndex, 68)
LB_PARAM_AT(printStrength, 69)
LB_PARAM_AT(stockLutSize, 70)
LB_PARAM_AT(stockDomMinR, 71)
LB_PARAM_AT(stockDomMinG, 72)
LB_PARAM_AT(stockDomMinB, 73)
LB_PARAM_AT(stockDomMaxR, 74)
LB_PARAM_AT(stockDomMaxG, 75)
LB_PARAM_AT(stockDomMaxB, 76)
LB_PARAM_AT(printLutSize, 77)
LB_PARAM_AT(printDomMinR, 78)
LB_PARAM_AT(printDomMinG, 79)
LB_PARAM_AT(printDomMinB, 80)
LB_PARAM_AT(printDomMaxR, 81)
LB_PARAM_AT(printDomMaxG, 82)
LB_PARAM_AT(printDomMaxB, 83)
LB_PARAM_AT(grainSeedHash, 84)
LB_PARAM_AT(halationStyle, 85)
LB_PARAM_AT(stockSharpen, 86)
LB_PARAM_AT(stockMtf, 87)
LB_PARAM_AT(grainPosition, 88)
LB_PARAM_AT(pixelAspect, 89)
LB_PARAM_AT(renderScale, 90)
#undef LB_PARAM_AT
#undef LB_PARAMS_CHECK

#endif
