// Stage 7 of the panel (scopes and overlays) and the closing help-and-reset group.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Holds the overlay controls and, in a group of their own, the help and reset buttons. No row
// carries look(), so presets leave the scopes as they are. subOverlay names two gates and is shown
// when either is open, since the curve and the waveform share one placement. grpTools has no stage
// number, so updateVisibility() skips it and its buttons, and they stay in view on every tab. The
// two WB limits work as a band: at their defaults a highlight with a C* of 5 is a cast, while one
// of 25 is above the gate of 18 and ignored.
constexpr ParamRow kRows[] = {
    group("grpScopes", nullptr, "⑦  SCOPES", kOpen).stage(7),
    toggle("showWbIndicator", "grpScopes", "WB Indicator", false,
           "CIE Lab highlight neutrality check (green = neutral, cast + zebra = off)"),
    slider("wbIndTolerance", "grpScopes", "WB Tolerance (Lab C*)", 1.5, 0.2, 8, 0.05,
           "Perceptual CIE Lab chroma threshold for neutral highlights")
        .shownWhen("showWbIndicator"),
    slider("wbIndNeutralGate", "grpScopes", "WB Neutral Gate", 18, 4, 40, 0.5,
           "Ignore genuinely colored objects above this Lab C*")
        .shownWhen("showWbIndicator"),
    toggle("showSkinIndicator", "grpScopes", "Skin Tone Indicator", false,
           "Vectorscope skin-line overlay (green = on line, red = off)"),
    slider("skinIndTolerance", "grpScopes", "Skin Tolerance (Deg)", 8, 1, 30, 0.5,
           "Degrees from the skin line before fully red")
        .shownWhen("showSkinIndicator"),
    slider("skinIndOpacity", "grpScopes", "Skin Opacity", 0.28, 0.05, 0.8, 0.01,
           "Maximum opacity of the skin indicator")
        .shownWhen("showSkinIndicator"),
    toggle("showContrastCurve", "grpScopes", "Contrast Curve", false, "Live contrast transfer curve overlay"),
    toggle("showWaveform", "grpScopes", "Waveform", false, "Live before/after luma waveform overlay"),
    group("subOverlay", "grpScopes", "Overlay Placement", kCollapsed).shownWhen("showContrastCurve", "showWaveform"),
    slider("overlayPosX", "subOverlay", "Position X", 0.8, 0, 1, 0.01, "Horizontal overlay anchor"),
    slider("overlayPosY", "subOverlay", "Position Y", 0.2, 0, 1, 0.01, "Vertical overlay anchor"),
    slider("overlaySize", "subOverlay", "Size", 0.2, 0.1, 0.5, 0.01, "Overlay scale"),
    button("btnInfoScopes", "grpScopes", "ⓘ  About this stage",
           "Guide to the WB Indicator, Skin Line and Curve/Waveform overlays"),
    group("grpTools", nullptr, "GUIDE & RESET", kCollapsed),
    button("btnAbout", "grpTools", "ⓘ  About Lumbra PRO+", "Pipeline overview and quick-start guide"),
    button("btnResetAll", "grpTools", "↺  Reset All Parameters",
           "Restore every Lumbra PRO+ parameter to factory defaults"),
};
// Also covers the tools group, which sits in the same array.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// Keeps the tools group last, behind the scopes.
std::span<const ParamRow> scopesToolsParamRows() { return kRows; }

}  // namespace lumbra::plugin
