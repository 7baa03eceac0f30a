// The top of the panel: stage tabs, look presets, mix and bypass.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Supplies the controls above the stages: tab, look preset, mix and bypass. The position of each
// tab name must equal the stage number its group passes to stage(), with 0 for all stages, because
// updateVisibility() compares the two directly. stepStage() also counts on the stages being 1 to
// 7.
constexpr const char* kUiTabOptions[] = {
    "All Stages", "①  Input & Exposure", "②  Halation",   "③  Film Stock & Grain",
    "④  Colors",  "⑤  Contrast",         "⑥  Film Print", "⑦  Scopes",
};

// Index 0 stands for no preset and is the default.
constexpr const char* kQuickPresetOptions[] = {
    "Custom / Manual", "Kodak 250D Daylight", "Kodak 500T Tungsten Night", "Super 16mm Vintage", "2383 Cinema Classic",
};

// These rows have no parent and no stage, so the tabs never hide them. For the same reason none
// can serve as a gate: gateOpen() accepts only rows marked as shown, and these stay at -1.
constexpr ParamRow kRows[] = {
    // The tab only steers the panel: it is not animated and changing it renders nothing.
    choice("uiTab", nullptr, "Stage", 1, kUiTabOptions,
           "Show one pipeline stage at a time, like a tab. 'All Stages' lists everything.")
        .notAnimated()
        .notRendering()
        .fillsNothing(),
    button("btnPrevStage", nullptr, "◀  Previous", "Go to the previous pipeline stage").onSameRowAsNext(),
    button("btnNextStage", nullptr, "Next  ▶", "Go to the next pipeline stage"),
    choice("quickPreset", nullptr, "Look Preset", 0, kQuickPresetOptions,
           "Load a complete curated film look: every look control is reset to its default before the "
           "preset is applied (camera input, exposure/WB and scopes are left alone). Single Cmd+Z undo. "
           "Switches back to Custom when you edit a look control.")
        .notAnimated()
        .fillsNothing(),
    slider("masterMix", nullptr, "Mix", 1, 0, 1, 0.01,
           "Blend between the original image and the full Lumbra PRO+ look"),
    toggle("bypass", nullptr, "Bypass", false, "Bypass the whole pipeline for A/B comparison"),
};
// Rows marked fillsNothing(), such as uiTab, have no field to check.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

std::span<const ParamRow> topParamRows() { return kRows; }

}  // namespace lumbra::plugin
