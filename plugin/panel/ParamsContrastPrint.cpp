// Stages 5 and 6 of the panel: film contrast and the print LUT.
#include "lut/CubeLutCatalogue.h"
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Defines two stages in one table, contrast first and the print LUT after it, each under its own
// top-level group. The stage numbers 5 and 6 tie the groups to the tabs: on tab 5 the print group
// is hidden, and its rows follow because they take their visibility from their parent. Option
// lists like this one are read by position, so index 0 is the S-curve, and a new entry belongs at
// the end to keep the existing indices.
constexpr const char* kContrastTypeOptions[] = {
    "S-Curve Contrast",
    "Linear Contrast",
};

// The default 3 of printLut is a zero-based index into lut::kPrintOdtNames, so it picks the fourth
// name, and reordering that catalogue would change the default print. fills() is needed there
// because the record field, printLutIndex, is not named like the parameter.
constexpr ParamRow kRows[] = {
    group("grpContrast", nullptr, "⑤  CONTRAST", kOpen).stage(5),
    toggle("enableContrast", "grpContrast", "Contrast", true, "Film-like contrast shaping before the print").look(),
    slider("contrastAmount", "grpContrast", "Amount", 0, -1, 1, 0.001, "Overall contrast (-1.0 to +1.0)")
        .look()
        .shownWhen("enableContrast"),
    slider("contrastPivot", "grpContrast", "Pivot", 0.5, 0, 1, 0.001, "Luminance anchor point")
        .look()
        .shownWhen("enableContrast"),
    slider("contrastToe", "grpContrast", "Shadow Roll-off", 0.5, 0, 1, 0.01,
           "0.5 = neutral, >0.5 softer shadows, <0.5 harder shadows")
        .look()
        .shownWhen("enableContrast"),
    slider("contrastShoulder", "grpContrast", "Highlight Roll-off", 0.5, 0, 1, 0.01,
           "0.5 = neutral, >0.5 softer highlights, <0.5 harder highlights")
        .look()
        .shownWhen("enableContrast"),
    choice("contrastType", "grpContrast", "Curve Type", 0, kContrastTypeOptions,
           "Smooth filmic S-Curve or direct Linear contrast")
        .look()
        .shownWhen("enableContrast"),
    button("btnInfoContrast", "grpContrast", "ⓘ  About this stage",
           "Guide to S-Curve / Linear contrast and Toe/Shoulder roll-off"),
    group("grpPrint", nullptr, "⑥  FILM PRINT", kOpen).stage(6),
    toggle("enablePrintOdt", "grpPrint", "Film Print", true, "Final Kodak 2383 / PFE print 3D LUT onto Rec.709").look(),
    choice("printLut", "grpPrint", "Print", 3, lut::kPrintOdtNames, "Theatrical print film stock LUT (12 variations)")
        .fills("printLutIndex")
        .look()
        .shownWhen("enablePrintOdt"),
    slider("printStrength", "grpPrint", "Print Strength", 1, 0, 1, 0.01, "Blend amount of the print LUT")
        .look()
        .shownWhen("enablePrintOdt"),
    button("btnInfoPrint", "grpPrint", "ⓘ  About this stage", "Guide to Kodak 2383 and Print Film Emulation LUTs"),
};
// Covers both stages at once, as they share the one table.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// Returns contrast and print together, in table order.
std::span<const ParamRow> contrastPrintParamRows() { return kRows; }

}  // namespace lumbra::plugin
