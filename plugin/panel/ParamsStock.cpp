// Stage 3 of the panel: the film-stock negative and its grain.
#include "lut/CubeLutCatalogue.h"
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Describes the negative and its grain as two halves with separate switches. enableFilmStock gates
// the LUT, sharpening, softness and curve controls, while enableFilmGrain gates the grain
// controls, so grain stays adjustable with the stock turned off. Rows in the two advanced
// subgroups mostly name no gate, because hiding the subgroup hides them too. Custom is index 5 of
// this list, and no row is gated on it: the grain sliders are shown for every format.
constexpr const char* kGrainPresetOptions[] = {
    "35mm 250D (Fine)", "35mm 500T (Medium)", "Super 16mm (Coarse)", "Super 8mm (Heavy)", "65mm (Ultra Fine)", "Custom",
};

// Index 0, grain in the negative, is the default of grainPosition.
constexpr const char* kGrainPositionOptions[] = {
    "Negative (before Print)",
    "Final Image (after Print)",
};

// filmStockLut starts at index 1, the second name in lut::kFilmStockNames, and fills a field with
// another name, filmStockLutIndex. highlightRolloff is hidden whatever the tab or the switches
// say, but it remains a real parameter with a default of 1, and its value still reaches the
// pipeline; removing the row would be more than a change to the panel. grainAnimate fills no
// record field, so its value has to be read from the parameter itself. It and grainSeed lack
// look(), so a preset leaves both alone.
constexpr ParamRow kRows[] = {
    group("grpStock", nullptr, "③  FILM STOCK & GRAIN", kOpen).stage(3),
    toggle("enableFilmStock", "grpStock", "Film Stock", true,
           "Apply Kodak Vision3 negative 3D LUT and characteristic curves")
        .look(),
    choice("filmStockLut", "grpStock", "Stock", 1, lut::kFilmStockNames,
           "Motion-picture negative stock emulation (65^3 tetrahedral 3D LUT)")
        .fills("filmStockLutIndex")
        .look()
        .shownWhen("enableFilmStock"),
    slider("filmStockStrength", "grpStock", "Stock Strength", 1, 0, 1, 0.01, "Blend amount of the Film Stock 3D LUT")
        .look()
        .shownWhen("enableFilmStock"),
    slider("stockSharpen", "grpStock", "Sharpen (Edge)", 1, 0, 2, 0.01,
           "Development edge effect: crisp edges with a thin halo, as the PowerGrade Sharpen / Edge Detect nodes. 1 = "
           "PowerGrade, 0 = off")
        .look()
        .shownWhen("enableFilmStock"),
    slider("stockMtf", "grpStock", "MTF (Softness)", 1, 0, 2, 0.01,
           "Emulsion MTF: softens the finest, pixel-level detail like film, as the PowerGrade MTF node. 1 = "
           "PowerGrade, 0 = off")
        .look()
        .shownWhen("enableFilmStock"),
    group("subStockCurve", "grpStock", "Advanced: Stock Curves", kCollapsed).shownWhen("enableFilmStock"),
    slider("highCurveStrength", "subStockCurve", "High Curve (Pre-LUT)", 1, 0, 1, 0.01,
           "The PowerGrade curve before the stock LUT (highlight shoulder), measured in Resolve")
        .look(),
    slider("highlightRolloff", "subStockCurve", "Highlight Rolloff", 1, 0, 1, 0.01,
           "Smooth analog film highlight shoulder roll-off curve")
        .look()
        .neverShown(),
    slider("filmCurveStrength", "subStockCurve", "Film Curve (Post-LUT)", 1, 0, 1, 0.01,
           "The PowerGrade curve after the stock LUT (density and rolloff), measured in Resolve")
        .look(),
    toggle("enableFilmGrain", "grpStock", "Film Grain", true, "Optically filtered 3-layer cinema emulsion grain")
        .look(),
    choice("grainPreset", "grpStock", "Grain Format", 0, kGrainPresetOptions,
           "Film gauge emulation (35mm, 16mm, 8mm, 65mm); scales with frame resolution")
        .look()
        .shownWhen("enableFilmGrain"),
    slider("grainStrength", "grpStock", "Grain Strength", 0.58, 0, 1, 0.01,
           "Overall grain intensity (0.58 = the PowerGrade's 35mm grain)")
        .look()
        .shownWhen("enableFilmGrain"),
    slider("grainSize", "grpStock", "Grain Size", 1, 0.25, 3, 0.05, "Scale multiplier on the film gauge grain size")
        .look()
        .shownWhen("enableFilmGrain"),
    choice("grainPosition", "grpStock", "Grain", 0, kGrainPositionOptions,
           "Negative: grain in the negative, before Colors, Contrast and Print, as in real film and the "
           "PowerGrade. Final Image: grain on top of the printed image.")
        .withShortLabel("Grain Position")
        .look()
        .shownWhen("enableFilmGrain"),
    group("subGrainAdv", "grpStock", "Advanced: Grain Character", kCollapsed).shownWhen("enableFilmGrain"),
    slider("grainSoftness", "subGrainAdv", "Softness", 0.45, 0, 1, 0.01,
           "Optical softness (0 = crisp scan, 1 = soft enlargement)")
        .look(),
    slider("grainSaturation", "subGrainAdv", "Color", 0.35, 0, 1, 0.01,
           "0 = monochrome silver, 0.35 = realistic Vision3 CMY dye clouds")
        .look(),
    slider("grainRoughness", "subGrainAdv", "Roughness", 0.4, 0, 1, 0.01, "Multi-scale organic emulsion clumping")
        .look(),
    slider("grainShadow", "subGrainAdv", "Shadows", 0.3, 0, 2, 0.05, "Grain presence in the shadows").look(),
    slider("grainHighlight", "subGrainAdv", "Highlights", 0.05, 0, 2, 0.05, "Grain presence in the highlights").look(),
    toggle("grainAnimate", "subGrainAdv", "Animate", true, "New grain pattern on every frame").fillsNothing(),
    slider("grainSeed", "subGrainAdv", "Seed", 0, 0, 1000, 1, "Random seed for the grain pattern"),
    button("btnInfoStock", "grpStock", "ⓘ  About this stage",
           "Guide to Vision3 Film Stock LUTs, curves and Cinema Emulsion Grain"),
};
// Checks the fields named through fills() as well, so a misdirected filmStockLutIndex would not
// build.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// The elements are const, so a caller can read the rows but not adjust a default or a gate through
// the span.
std::span<const ParamRow> stockParamRows() { return kRows; }

}  // namespace lumbra::plugin
