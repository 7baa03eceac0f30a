// Stage 2 of the panel: highlight halation.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Sets up the halation stage: a few main controls, and a collapsed subgroup for the glow's shape
// and colour. enableHalation gates the main controls and the subgroup, and the rows inside the
// subgroup inherit that through their parent. The choice lists are matched to values by position
// alone, so their order is part of the meaning.
constexpr const char* kHalationStyleOptions[] = {
    "Node Halation (PowerGrade)",
    "Physical Scatter (DCTL)",
};

// Index 0, the Gaussian, is the default of halationBlurType.
constexpr const char* kHalationBlurTypeOptions[] = {
    "Gaussian Blur",
    "Exponential Blur",
};

// halationRedShiftMode starts at index 2, so Matrix has to stay third unless that default is
// changed with it.
constexpr const char* kHalationRedShiftModeOptions[] = {
    "No Correction",
    "RGB Gain",
    "Matrix",
};

// The gate of halationRedShiftMode is a choice, not a switch, so isOn() decides from the chosen
// style whether the row is shown. The three loss sliders count in stops and end at 0, so they can
// only take light away: the default -3 leaves 2^-3, one eighth of the light, and -1.4 leaves about
// 0.38 of it.
constexpr ParamRow kRows[] = {
    group("grpHalation", nullptr, "②  HALATION", kOpen).stage(2),
    toggle("enableHalation", "grpHalation", "Halation", true,
           "Warm red-orange glow around bright highlights, in scene-linear light")
        .look(),
    choice("halationStyle", "grpHalation", "Halation Style", 0, kHalationStyleOptions,
           "Node Halation: the PowerGrade's node halation (highlight key, glow outside the source). Physical Scatter: "
           "the former LB_Halation scatter model.")
        .look()
        .shownWhen("enableHalation"),
    slider("halationMix", "grpHalation", "Strength", 0.5, 0, 1, 0.01, "Overall blend of the halation glow")
        .look()
        .shownWhen("enableHalation"),
    slider("halationBlurAmt", "grpHalation", "Size", 3, 0, 30, 0.5,
           "Glow radius as a fraction of frame width (same look in proxy, HD and UHD). 0 disables.")
        .look()
        .shownWhen("enableHalation"),
    slider("halationThreshold", "grpHalation", "Threshold", 0.18, 0, 2, 0.01,
           "Where the glow starts: at 0.18 only highlights about 3 stops over middle grey glow (Node style); linear "
           "red level (Physical style)")
        .look()
        .shownWhen("enableHalation"),
    group("subHalAdv", "grpHalation", "Advanced: Shape & Color", kCollapsed).shownWhen("enableHalation"),
    choice("halationBlurType", "subHalAdv", "Blur Type", 0, kHalationBlurTypeOptions,
           "Optical scatter kernel shape: Gaussian (smooth halo) or Exponential (tighter core + wider tail)")
        .look(),
    choice("halationRedShiftMode", "subHalAdv", "Red Shift Correction", 2, kHalationRedShiftModeOptions,
           "Matrix: flat areas unchanged, glow only around highlights. RGB Gain: keeps whites neutral. No Correction: "
           "red scatter tints the whole image, as in the DCTL.")
        .look()
        .shownWhen("halationStyle"),
    slider("halationExpLost", "subHalAdv", "Reflection Loss (Stops)", -3, -10, 0, 0.1,
           "Stops lost on reflection off the film base")
        .look(),
    slider("halationGreenLost", "subHalAdv", "Green Layer Loss", -1.4, -10, 0, 0.1, "Green layer attenuation in stops")
        .look(),
    slider("halationBlueLost", "subHalAdv", "Blue Layer Loss", -1.4, -10, 0, 0.1, "Blue layer attenuation in stops")
        .look(),
    button("btnInfoHalation", "grpHalation", "ⓘ  About this stage",
           "Guide to physical highlight halation and Red Shift correction"),
};
// Needs the complete array, so it has to come after the table.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// The only way to reach the table from outside, since kRows is local to this source file.
std::span<const ParamRow> halationParamRows() { return kRows; }

}  // namespace lumbra::plugin
