/* The per-frame record of every value the film pipeline reads.
 *
 * The same bytes are the constant buffer of every GPU kernel, so this declaration is shared by the
 * C++ passes and the kernel text: 4-byte values, no padding, in the order of LB_PARAM_FIELDS. It
 * holds parameter values as entered (rounded to float), never derived quantities; the stages derive
 * their own constants.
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

/* Where a field's value comes from: the parameter row of the panel that names the field, or the
 * render action itself (the fetched LUTs, the seed hash, the images' geometry). */
typedef enum LBFieldOrigin { LB_FROM_PANEL = 0, LB_FROM_RENDER = 1 } LBFieldOrigin;

/* Size and domain of one 3D LUT, as the render copies them from the table it fetched (all 0 when no
 * table was fetched). The domain maps the input onto lattice index 0 ... size - 1 per channel. */
typedef struct LBLutBlock {
    int size;
    float domainMin[3];
    float domainMax[3];
} LBLutBlock;

/* The record, one X(type, name, origin) line a field, in record order. Everything that walks the
 * fields (the struct below, its layout checks, the render's fill, the panel's field checks) is
 * generated from this list, so a new field is one line here; a panel-filled one also needs the row
 * that fills it. Only 4-byte values and LBLutBlock: the kernels read the bytes without padding.
 * pixelAspect and renderScale are the images' pixel aspect ratio and the host's render scale (x):
 * what the frame's spatial sizes follow, filled by the render action. formatWidth is the width of the
 * project's format in pixels of a full render (0 when unknown: the frame's own width then stands in),
 * and originX, originY the pixel coordinates of the frame's first pixel, so that a frame larger or
 * smaller than the format (overscan, a crop) has the picture's sizes and grain where they are. */
#define LB_PARAM_FIELDS(X)                                                                                             \
    X(int, bypass, LB_FROM_PANEL)                                                                                      \
    X(float, masterMix, LB_FROM_PANEL)                                                                                 \
    X(int, inputSpace, LB_FROM_PANEL)                                                                                  \
    X(int, workingLinearMode, LB_FROM_PANEL)                                                                           \
    X(int, enableFilmMatrix, LB_FROM_PANEL)                                                                            \
    X(float, filmMatrixStrength, LB_FROM_PANEL)                                                                        \
    X(float, exposureStops, LB_FROM_PANEL)                                                                             \
    X(float, wbKelvin, LB_FROM_PANEL)                                                                                  \
    X(float, wbTint, LB_FROM_PANEL)                                                                                    \
    X(int, showWbIndicator, LB_FROM_PANEL)                                                                             \
    X(float, wbIndTolerance, LB_FROM_PANEL)                                                                            \
    X(float, wbIndNeutralGate, LB_FROM_PANEL)                                                                          \
    X(int, enableHalation, LB_FROM_PANEL)                                                                              \
    X(float, halationMix, LB_FROM_PANEL)                                                                               \
    X(float, halationThreshold, LB_FROM_PANEL)                                                                         \
    X(float, halationExpLost, LB_FROM_PANEL)                                                                           \
    X(float, halationGreenLost, LB_FROM_PANEL)                                                                         \
    X(float, halationBlueLost, LB_FROM_PANEL)                                                                          \
    X(int, halationBlurType, LB_FROM_PANEL)                                                                            \
    X(float, halationBlurAmt, LB_FROM_PANEL)                                                                           \
    X(int, halationRedShiftMode, LB_FROM_PANEL)                                                                        \
    X(int, enableFilmStock, LB_FROM_PANEL)                                                                             \
    X(int, filmStockLutIndex, LB_FROM_PANEL)                                                                           \
    X(float, filmStockStrength, LB_FROM_PANEL)                                                                         \
    X(float, highCurveStrength, LB_FROM_PANEL)                                                                         \
    X(float, highlightRolloff, LB_FROM_PANEL)                                                                          \
    X(float, filmCurveStrength, LB_FROM_PANEL)                                                                         \
    X(int, enableFilmGrain, LB_FROM_PANEL)                                                                             \
    X(int, grainPreset, LB_FROM_PANEL)                                                                                 \
    X(float, grainStrength, LB_FROM_PANEL)                                                                             \
    X(float, grainSize, LB_FROM_PANEL)                                                                                 \
    X(float, grainSoftness, LB_FROM_PANEL)                                                                             \
    X(float, grainSaturation, LB_FROM_PANEL)                                                                           \
    X(float, grainRoughness, LB_FROM_PANEL)                                                                            \
    X(float, grainShadow, LB_FROM_PANEL)                                                                               \
    X(float, grainHighlight, LB_FROM_PANEL)                                                                            \
    X(float, grainSeed, LB_FROM_PANEL)                                                                                 \
    X(int, enableColors, LB_FROM_PANEL)                                                                                \
    X(int, enableTechnicolor, LB_FROM_PANEL)                                                                           \
    X(float, technicolorStrength, LB_FROM_PANEL)                                                                       \
    X(float, filmSaturation, LB_FROM_PANEL)                                                                            \
    X(int, useHsvCmyg, LB_FROM_PANEL)                                                                                  \
    X(float, cmygCyan, LB_FROM_PANEL)                                                                                  \
    X(float, cmygMagenta, LB_FROM_PANEL)                                                                               \
    X(float, cmygYellow, LB_FROM_PANEL)                                                                                \
    X(float, cmygGreen, LB_FROM_PANEL)                                                                                 \
    X(float, skinTone, LB_FROM_PANEL)                                                                                  \
    X(float, filmDensity, LB_FROM_PANEL)                                                                               \
    X(int, enableSplitTone, LB_FROM_PANEL)                                                                             \
    X(float, splitAmount, LB_FROM_PANEL)                                                                               \
    X(float, splitHueAngle, LB_FROM_PANEL)                                                                             \
    X(float, splitPivot, LB_FROM_PANEL)                                                                                \
    X(float, splitPivotWidth, LB_FROM_PANEL)                                                                           \
    X(int, showSkinIndicator, LB_FROM_PANEL)                                                                           \
    X(float, skinIndTolerance, LB_FROM_PANEL)                                                                          \
    X(float, skinIndOpacity, LB_FROM_PANEL)                                                                            \
    X(int, enableContrast, LB_FROM_PANEL)                                                                              \
    X(int, contrastType, LB_FROM_PANEL)                                                                                \
    X(float, contrastAmount, LB_FROM_PANEL)                                                                            \
    X(float, contrastPivot, LB_FROM_PANEL)                                                                             \
    X(float, contrastToe, LB_FROM_PANEL)                                                                               \
    X(float, contrastShoulder, LB_FROM_PANEL)                                                                          \
    X(int, showContrastCurve, LB_FROM_PANEL)                                                                           \
    X(int, showWaveform, LB_FROM_PANEL)                                                                                \
    X(float, overlayPosX, LB_FROM_PANEL)                                                                               \
    X(float, overlayPosY, LB_FROM_PANEL)                                                                               \
    X(float, overlaySize, LB_FROM_PANEL)                                                                               \
    X(int, enablePrintOdt, LB_FROM_PANEL)                                                                              \
    X(int, printLutIndex, LB_FROM_PANEL)                                                                               \
    X(float, printStrength, LB_FROM_PANEL)                                                                             \
    X(LBLutBlock, stockLut, LB_FROM_RENDER)                                                                            \
    X(LBLutBlock, printLut, LB_FROM_RENDER)                                                                            \
    X(uint, grainSeedHash, LB_FROM_RENDER)                                                                             \
    X(int, halationStyle, LB_FROM_PANEL)                                                                               \
    X(float, stockSharpen, LB_FROM_PANEL)                                                                              \
    X(float, stockMtf, LB_FROM_PANEL)                                                                                  \
    X(int, grainPosition, LB_FROM_PANEL)                                                                               \
    X(float, pixelAspect, LB_FROM_RENDER)                                                                              \
    X(float, renderScale, LB_FROM_RENDER)                                                                              \
    X(float, formatWidth, LB_FROM_RENDER)                                                                              \
    X(int, originX, LB_FROM_RENDER)                                                                                    \
    X(int, originY, LB_FROM_RENDER)

#define LB_DECLARE_PARAM_FIELD(type, name, origin) type name;
typedef struct LumbraParams {
    LB_PARAM_FIELDS(LB_DECLARE_PARAM_FIELD)
} LumbraParams;
#undef LB_DECLARE_PARAM_FIELD

/* The fields in list order with no gap between them, on every compiler that reads this file: their
 * sizes add up to the whole record. */
#define LB_PARAM_FIELD_SIZE(type, name, origin) +sizeof(type)
#if defined(LB_OPENCL)
typedef char LBParamsArePacked[(0 LB_PARAM_FIELDS(LB_PARAM_FIELD_SIZE)) == sizeof(LumbraParams) ? 1 : -1];
#else
static_assert(0 LB_PARAM_FIELDS(LB_PARAM_FIELD_SIZE) == sizeof(LumbraParams),
              "LumbraParams is the GPU constant-buffer layout: its fields must follow each other without padding");
static_assert(alignof(LumbraParams) == 4 && sizeof(LBLutBlock) == 28,
              "LumbraParams is the GPU constant-buffer layout: 4-byte values only");
#endif
#undef LB_PARAM_FIELD_SIZE

#endif
