// Stage 4 of the panel: the creative colour stage.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

constexpr ParamRow kRows[] = {
    group("grpColors", nullptr, "④  COLORS", kOpen),
    toggle("enableColors", "grpColors", "Colors", true, "Creative photochemical color sculpting (Palette Node)"),
    slider("filmSaturation", "grpColors", "Film Saturation", 1, 0, 2, 0.001,
           "Subtractive master saturation (richer, darker saturated hues)"),
    slider("filmDensity", "grpColors", "Film Density", 0, 0, 2, 0.001, "Photochemical weight on saturated colors"),
    slider("skinTone", "grpColors", "Skin Tone", 0, -0.5, 0.5, 0.001,
           "Skin hue refinement in Reuleaux space (- cooler, + warmer)"),
    toggle("enableTechnicolor", "grpColors", "Technicolor 3-Strip", true, "Complementary 3-strip color separation"),
    slider("technicolorStrength", "grpColors", "Technicolor Strength", 0, 0, 1, 0.001,
           "Intensity of the 3-strip crosstalk"),
    group("subCmyg", "grpColors", "CMYG Saturation", kCollapsed),
    toggle("useHsvCmyg", "subCmyg", "HSV Method", false, "ON = perceptual HSV, OFF = subtractive CMYG"),
    slider("cmygCyan", "subCmyg", "Cyan", 1, 0, 2, 0.001, "Saturation in cyan/blue/green regions"),
    slider("cmygMagenta", "subCmyg", "Magenta", 1, 0, 2, 0.001, "Saturation in magenta/red/blue regions"),
    slider("cmygYellow", "subCmyg", "Yellow", 1, 0, 2, 0.001, "Saturation in yellow/red/green regions"),
    slider("cmygGreen", "subCmyg", "Green", 1, 0, 2, 0.001, "Saturation in green regions"),
    group("subSplit", "grpColors", "Split Tone", kCollapsed),
    toggle("enableSplitTone", "subSplit", "Split Tone", false, "Shadow/highlight complementary split toning"),
    slider("splitAmount", "subSplit", "Amount", 0, 0, 2, 0.01, "Intensity of the split tone"),
    slider("splitHueAngle", "subSplit", "Shadow Hue", 20, 0, 360, 0.1,
           "Shadow hue in degrees (highlights use the opposite)"),
    slider("splitPivot", "subSplit", "Pivot", 0.3, 0, 1, 0.001, "Luminance pivot between shadows and highlights"),
    slider("splitPivotWidth", "subSplit", "Pivot Width", 0.2, 0, 0.5, 0.01, "Transition width around the pivot"),
    button("btnInfoColors", "grpColors", "ⓘ  About this stage",
           "Guide to Technicolor 3-Strip, CMYG, Skin Tone, Density and Split Tone"),
};

}  // namespace

std::span<const ParamRow> colorsParamRows() { return kRows; }

}  // namespace lumbra::plugin
