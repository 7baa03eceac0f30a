// Stage 4 of the panel: the creative colour stage.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Lays out the colour stage as a constant table whose order matters. updateVisibility() walks the
// rows from top to bottom, so a group or switch must stand above the rows that name it. Gates
// chain: with enableColors off, enableTechnicolor is hidden, and technicolorStrength goes with it
// even if its own switch is still on. The CMYG sliders name no gate because they follow their
// parent subCmyg, which has one. enableSplitTone defaults to off, so the four sliders behind it
// are hidden until it is switched on. A slider's first three numbers are its default, lowest and
// highest value.
constexpr ParamRow kRows[] = {
    group("grpColors", nullptr, "④  COLORS", kOpen).stage(4),
    toggle("enableColors", "grpColors", "Colors", true, "Creative photochemical color sculpting (Palette Node)").look(),
    slider("filmSaturation", "grpColors", "Film Saturation", 1, 0, 2, 0.001,
           "Subtractive master saturation (richer, darker saturated hues)")
        .look()
        .shownWhen("enableColors"),
    slider("filmDensity", "grpColors", "Film Density", 0, 0, 2, 0.001, "Photochemical weight on saturated colors")
        .look()
        .shownWhen("enableColors"),
    slider("skinTone", "grpColors", "Skin Tone", 0, -0.5, 0.5, 0.001,
           "Skin hue refinement in Reuleaux space (- cooler, + warmer)")
        .look()
        .shownWhen("enableColors"),
    toggle("enableTechnicolor", "grpColors", "Technicolor 3-Strip", true, "Complementary 3-strip color separation")
        .look()
        .shownWhen("enableColors"),
    slider("technicolorStrength", "grpColors", "Technicolor Strength", 0, 0, 1, 0.001,
           "Intensity of the 3-strip crosstalk")
        .look()
        .shownWhen("enableTechnicolor"),
    group("subCmyg", "grpColors", "CMYG Saturation", kCollapsed).shownWhen("enableColors"),
    toggle("useHsvCmyg", "subCmyg", "HSV Method", false, "ON = perceptual HSV, OFF = subtractive CMYG").look(),
    slider("cmygCyan", "subCmyg", "Cyan", 1, 0, 2, 0.001, "Saturation in cyan/blue/green regions").look(),
    slider("cmygMagenta", "subCmyg", "Magenta", 1, 0, 2, 0.001, "Saturation in magenta/red/blue regions").look(),
    slider("cmygYellow", "subCmyg", "Yellow", 1, 0, 2, 0.001, "Saturation in yellow/red/green regions").look(),
    slider("cmygGreen", "subCmyg", "Green", 1, 0, 2, 0.001, "Saturation in green regions").look(),
    group("subSplit", "grpColors", "Split Tone", kCollapsed).shownWhen("enableColors"),
    toggle("enableSplitTone", "subSplit", "Split Tone", false, "Shadow/highlight complementary split toning").look(),
    slider("splitAmount", "subSplit", "Amount", 0, 0, 2, 0.01, "Intensity of the split tone")
        .look()
        .shownWhen("enableSplitTone"),
    slider("splitHueAngle", "subSplit", "Shadow Hue", 20, 0, 360, 0.1,
           "Shadow hue in degrees (highlights use the opposite)")
        .look()
        .shownWhen("enableSplitTone"),
    slider("splitPivot", "subSplit", "Pivot", 0.3, 0, 1, 0.001, "Luminance pivot between shadows and highlights")
        .look()
        .shownWhen("enableSplitTone"),
    slider("splitPivotWidth", "subSplit", "Pivot Width", 0.2, 0, 0.5, 0.01, "Transition width around the pivot")
        .look()
        .shownWhen("enableSplitTone"),
    button("btnInfoColors", "grpColors", "ⓘ  About this stage",
           "Guide to Technicolor 3-Strip, CMYG, Skin Tone, Density and Split Tone"),
};
// Evaluated while compiling, which works because kRows is constexpr. A row that breaks the rule
// stops the build instead of showing up later in the host.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// The span points into kRows, which has static storage, so callers may keep it for the life of the
// program. Its length comes from the array, so a new row needs no count changed.
std::span<const ParamRow> colorsParamRows() { return kRows; }

}  // namespace lumbra::plugin
