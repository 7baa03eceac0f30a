// Stage 1 of the panel: camera input, linear working space, film matrix, exposure and white balance.
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// Provides the controls that bring a clip into the working space and set its exposure and white
// balance. Going by the tooltip of quickPreset, look() marks what a look preset resets and sets;
// here only the film matrix rows carry it, so loading a preset keeps the camera, exposure and
// white balance chosen for the clip. The choice is an index into this list, from 0 for Passthrough
// to 15 for D-Log. Append new cameras at the end, or the later indices would move to another
// camera.
constexpr const char* kInputSpaceOptions[] = {
    "Passthrough (Already ARRI LogC3)",
    "Sony S-Log3 / S-Gamut3.Cine -> ARRI LogC3",
    "ARRI LogC4 / AWG4 -> ARRI LogC3",
    "DaVinci Intermediate / DWG -> ARRI LogC3",
    "RED Log3G10 / RWG -> ARRI LogC3",
    "Rec.709 (Gamma 2.4) -> ARRI LogC3",
    "Sony S-Log3 / S-Gamut3 -> ARRI LogC3",
    "Panasonic V-Log / V-Gamut -> ARRI LogC3",
    "Canon Log 2 / Cinema Gamut -> ARRI LogC3",
    "Canon Log 3 / Cinema Gamut -> ARRI LogC3",
    "Nikon N-Log / N-Gamut -> ARRI LogC3",
    "Apple Log (iPhone) / Rec.2020 -> ARRI LogC3",
    "Fujifilm F-Log / F-Gamut -> ARRI LogC3",
    "Fujifilm F-Log2 / F-Gamut -> ARRI LogC3",
    "Blackmagic Film Gen 5 / BMD WG -> ARRI LogC3",
    "DJI D-Log / D-Gamut -> ARRI LogC3",
};

// Index 0, the LogC3 pair, is the default and matches the space that the camera input converts to.
constexpr const char* kWorkingLinearModeOptions[] = {
    "ARRI LogC3 <-> Linear",
    "DaVinci Wide Gamut <-> Linear",
    "None (Stay Log)",
};

// Exposure is in stops, so each step of 1 doubles or halves the light: +2 gives 4 times, and the
// ends of the range, -8 and +8, give 1/256 and 256 times.
constexpr ParamRow kRows[] = {
    group("grpIdt", nullptr, "①  INPUT & EXPOSURE", kOpen).stage(1),
    choice("inputSpace", "grpIdt", "Camera Input", 0, kInputSpaceOptions,
           "Pick the camera and log profile the clip was shot in; it is converted to the ARRI LogC3 / AWG3 working "
           "space. A wrong choice gives strong color casts (e.g. orange skin). Leave on Passthrough if a Color Space "
           "Transform node already converts to LogC3."),
    slider("exposureStops", "grpIdt", "Exposure (Stops)", 0, -8, 8, 0.01,
           "True photometric exposure in scene-linear stops (+1.0 = double the light)"),
    slider("wbKelvin", "grpIdt", "White Balance (K)", 6500, 2000, 12000, 10,
           "Camera-style Kelvin WB dial in linear light (6500K = neutral D65)"),
    slider("wbTint", "grpIdt", "Tint", 0, -1, 1, 0.01, "Green / magenta trim orthogonal to the Kelvin axis"),
    group("subInputAdv", "grpIdt", "Advanced: Linear Space & Film Matrix", kCollapsed),
    choice("workingLinearMode", "subInputAdv", "Working Linear Space", 0, kWorkingLinearModeOptions,
           "Log <-> Scene-Linear conversion wrapping Film Matrix, Exposure/WB, and Halation"),
    toggle("enableFilmMatrix", "subInputAdv", "Film Matrix", true,
           "Apply 3x3 analog film cross-talk matrix in linear light")
        .look(),
    slider("filmMatrixStrength", "subInputAdv", "Matrix Strength", 1, 0, 1, 0.01,
           "Blend intensity of the 3x3 film emulsion cross-talk matrix")
        .look()
        .shownWhen("enableFilmMatrix"),
    button("btnInfoInput", "grpIdt", "ⓘ  About this stage",
           "Guide to Camera Input, Linear Working Space, Film Matrix and Exposure/WB"),
};
// Fails the build if a row here names a field outside the panel's share of the record.
static_assert(fillsPanelFields(kRows), "a row fills a record field that is not the panel's to fill");

}  // namespace

// Hands out a view of the table, not a copy.
std::span<const ParamRow> inputParamRows() { return kRows; }

}  // namespace lumbra::plugin
