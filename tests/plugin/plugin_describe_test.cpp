// The effect as a host sees it before any instance exists: identity, descriptor flags, clips
// and the whole parameter panel, read back through our host from the built bundle.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

using lumbra::host::Bundle;
using lumbra::host::Descriptor;
using lumbra::host::Plugin;
using lumbra::host::PropertySet;

namespace {

// Used to find the plugin in the bundle, and compared again with the identifier the plugin
// reports.
constexpr const char* kPluginId = "com.lumbra.LumbraProPlus";

// The kind of a row decides which of its numeric columns EveryParameterAsDeclared reads, and
// typeString turns it into the OFX type name.
enum Kind { kDouble, kBoolean, kChoice, kPushButton, kGroup };

// One row per parameter in page order, as the panel is meant to be. For a group `def` is its
// open state; for booleans and choices the default as a number.
struct ParamCase {
    // The key for looking up the parameter in a descriptor and, for a choice, its list in
    // kOptions. The script name must equal it as well.
    const char* name;
    Kind kind;
    // The name of the enclosing group; an empty string means the parameter sits at the top level.
    const char* parent;
    // Expected as the short and long label too, except for grainPosition, which has a longer text
    // there.
    const char* label;
    // min, max and step are read for doubles alone; the zeros in the other rows fill the columns
    // and are not compared with anything. A push button's def is not read either.
    double def, min, max, step;
    // Not compared for groups, whose rows leave it empty.
    const char* hint;
};

// The order of the rows is part of the expectation: OnePageHoldsEveryParameterInTableOrder
// compares it with the page's children and with the order of definition. A group stands before its
// members, as grpIdt does before inputSpace. A new parameter needs a row at its exact place and,
// if it is a choice, an entry in kOptions as well.
const ParamCase kParams[] = {
    {"uiTab", kChoice, "", "Stage", 1, 0, 0, 0,
     "Show one pipeline stage at a time, like a tab. 'All Stages' lists everything."},
    {"btnPrevStage", kPushButton, "", "◀  Previous", 0, 0, 0, 0, "Go to the previous pipeline stage"},
    {"btnNextStage", kPushButton, "", "Next  ▶", 0, 0, 0, 0, "Go to the next pipeline stage"},
    {"quickPreset", kChoice, "", "Look Preset", 0, 0, 0, 0,
     "Load a complete curated film look: every look control is reset to its default before the preset is applied "
     "(camera input, exposure/WB and scopes are left alone). Single Cmd+Z undo. Switches back to Custom when you edit "
     "a look control."},
    {"masterMix", kDouble, "", "Mix", 1, 0, 1, 0.01, "Blend between the original image and the full Lumbra PRO+ look"},
    {"bypass", kBoolean, "", "Bypass", 0, 0, 0, 0, "Bypass the whole pipeline for A/B comparison"},
    {"grpIdt", kGroup, "", "①  INPUT & EXPOSURE", 1, 0, 0, 0, ""},
    {"inputSpace", kChoice, "grpIdt", "Camera Input", 0, 0, 0, 0,
     "Pick the camera and log profile the clip was shot in; it is converted to the ARRI LogC3 / AWG3 working space. A "
     "wrong choice gives strong color casts (e.g. orange skin). Leave on Passthrough if a Color Space Transform node "
     "already converts to LogC3."},
    {"exposureStops", kDouble, "grpIdt", "Exposure (Stops)", 0, -8, 8, 0.01,
     "True photometric exposure in scene-linear stops (+1.0 = double the light)"},
    {"wbKelvin", kDouble, "grpIdt", "White Balance (K)", 6500, 2000, 12000, 10,
     "Camera-style Kelvin WB dial in linear light (6500K = neutral D65)"},
    {"wbTint", kDouble, "grpIdt", "Tint", 0, -1, 1, 0.01, "Green / magenta trim orthogonal to the Kelvin axis"},
    {"subInputAdv", kGroup, "grpIdt", "Advanced: Linear Space & Film Matrix", 0, 0, 0, 0, ""},
    {"workingLinearMode", kChoice, "subInputAdv", "Working Linear Space", 0, 0, 0, 0,
     "Log <-> Scene-Linear conversion wrapping Film Matrix, Exposure/WB, and Halation"},
    {"enableFilmMatrix", kBoolean, "subInputAdv", "Film Matrix", 1, 0, 0, 0,
     "Apply 3x3 analog film cross-talk matrix in linear light"},
    {"filmMatrixStrength", kDouble, "subInputAdv", "Matrix Strength", 1, 0, 1, 0.01,
     "Blend intensity of the 3x3 film emulsion cross-talk matrix"},
    {"btnInfoInput", kPushButton, "grpIdt", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to Camera Input, Linear Working Space, Film Matrix and Exposure/WB"},
    {"grpHalation", kGroup, "", "②  HALATION", 1, 0, 0, 0, ""},
    {"enableHalation", kBoolean, "grpHalation", "Halation", 1, 0, 0, 0,
     "Warm red-orange glow around bright highlights, in scene-linear light"},
    {"halationStyle", kChoice, "grpHalation", "Halation Style", 0, 0, 0, 0,
     "Node Halation: the PowerGrade's node halation (highlight key, glow outside the source). Physical Scatter: the "
     "former LB_Halation scatter model."},
    {"halationMix", kDouble, "grpHalation", "Strength", 0.5, 0, 1, 0.01, "Overall blend of the halation glow"},
    {"halationBlurAmt", kDouble, "grpHalation", "Size", 3, 0, 30, 0.5,
     "Glow radius as a fraction of frame width (same look in proxy, HD and UHD). 0 disables."},
    {"halationThreshold", kDouble, "grpHalation", "Threshold", 0.18, 0, 2, 0.01,
     "Where the glow starts: at 0.18 only highlights about 3 stops over middle grey glow (Node style); linear red "
     "level (Physical style)"},
    {"subHalAdv", kGroup, "grpHalation", "Advanced: Shape & Color", 0, 0, 0, 0, ""},
    {"halationBlurType", kChoice, "subHalAdv", "Blur Type", 0, 0, 0, 0,
     "Optical scatter kernel shape: Gaussian (smooth halo) or Exponential (tighter core + wider tail)"},
    {"halationRedShiftMode", kChoice, "subHalAdv", "Red Shift Correction", 2, 0, 0, 0,
     "Matrix: flat areas unchanged, glow only around highlights. RGB Gain: keeps whites neutral. No Correction: red "
     "scatter tints the whole image, as in the DCTL."},
    {"halationExpLost", kDouble, "subHalAdv", "Reflection Loss (Stops)", -3, -10, 0, 0.1,
     "Stops lost on reflection off the film base"},
    {"halationGreenLost", kDouble, "subHalAdv", "Green Layer Loss", -1.4, -10, 0, 0.1,
     "Green layer attenuation in stops"},
    {"halationBlueLost", kDouble, "subHalAdv", "Blue Layer Loss", -1.4, -10, 0, 0.1, "Blue layer attenuation in stops"},
    {"btnInfoHalation", kPushButton, "grpHalation", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to physical highlight halation and Red Shift correction"},
    {"grpStock", kGroup, "", "③  FILM STOCK & GRAIN", 1, 0, 0, 0, ""},
    {"enableFilmStock", kBoolean, "grpStock", "Film Stock", 1, 0, 0, 0,
     "Apply Kodak Vision3 negative 3D LUT and characteristic curves"},
    {"filmStockLut", kChoice, "grpStock", "Stock", 1, 0, 0, 0,
     "Motion-picture negative stock emulation (65^3 tetrahedral 3D LUT)"},
    {"filmStockStrength", kDouble, "grpStock", "Stock Strength", 1, 0, 1, 0.01,
     "Blend amount of the Film Stock 3D LUT"},
    {"stockSharpen", kDouble, "grpStock", "Sharpen (Edge)", 1, 0, 2, 0.01,
     "Development edge effect: crisp edges with a thin halo, as the PowerGrade Sharpen / Edge Detect nodes. 1 = "
     "PowerGrade, 0 = off"},
    {"stockMtf", kDouble, "grpStock", "MTF (Softness)", 1, 0, 2, 0.01,
     "Emulsion MTF: softens the finest, pixel-level detail like film, as the PowerGrade MTF node. 1 = PowerGrade, 0 = "
     "off"},
    {"subStockCurve", kGroup, "grpStock", "Advanced: Stock Curves", 0, 0, 0, 0, ""},
    {"highCurveStrength", kDouble, "subStockCurve", "High Curve (Pre-LUT)", 1, 0, 1, 0.01,
     "The PowerGrade curve before the stock LUT (highlight shoulder), measured in Resolve"},
    {"highlightRolloff", kDouble, "subStockCurve", "Highlight Rolloff", 1, 0, 1, 0.01,
     "Smooth analog film highlight shoulder roll-off curve"},
    {"filmCurveStrength", kDouble, "subStockCurve", "Film Curve (Post-LUT)", 1, 0, 1, 0.01,
     "The PowerGrade curve after the stock LUT (density and rolloff), measured in Resolve"},
    {"enableFilmGrain", kBoolean, "grpStock", "Film Grain", 1, 0, 0, 0,
     "Optically filtered 3-layer cinema emulsion grain"},
    {"grainPreset", kChoice, "grpStock", "Grain Format", 0, 0, 0, 0,
     "Film gauge emulation (35mm, 16mm, 8mm, 65mm); scales with frame resolution"},
    {"grainStrength", kDouble, "grpStock", "Grain Strength", 0.58, 0, 1, 0.01,
     "Overall grain intensity (0.58 = the PowerGrade's 35mm grain)"},
    {"grainSize", kDouble, "grpStock", "Grain Size", 1, 0.25, 3, 0.05, "Scale multiplier on the film gauge grain size"},
    {"grainPosition", kChoice, "grpStock", "Grain", 0, 0, 0, 0,
     "Negative: grain in the negative, before Colors, Contrast and Print, as in real film and the PowerGrade. Final "
     "Image: grain on top of the printed image."},
    {"subGrainAdv", kGroup, "grpStock", "Advanced: Grain Character", 0, 0, 0, 0, ""},
    {"grainSoftness", kDouble, "subGrainAdv", "Softness", 0.45, 0, 1, 0.01,
     "Optical softness (0 = crisp scan, 1 = soft enlargement)"},
    {"grainSaturation", kDouble, "subGrainAdv", "Color", 0.35, 0, 1, 0.01,
     "0 = monochrome silver, 0.35 = realistic Vision3 CMY dye clouds"},
    {"grainRoughness", kDouble, "subGrainAdv", "Roughness", 0.4, 0, 1, 0.01, "Multi-scale organic emulsion clumping"},
    {"grainShadow", kDouble, "subGrainAdv", "Shadows", 0.3, 0, 2, 0.05, "Grain presence in the shadows"},
    {"grainHighlight", kDouble, "subGrainAdv", "Highlights", 0.05, 0, 2, 0.05, "Grain presence in the highlights"},
    {"grainAnimate", kBoolean, "subGrainAdv", "Animate", 1, 0, 0, 0, "New grain pattern on every frame"},
    {"grainSeed", kDouble, "subGrainAdv", "Seed", 0, 0, 1000, 1, "Random seed for the grain pattern"},
    {"btnInfoStock", kPushButton, "grpStock", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to Vision3 Film Stock LUTs, curves and Cinema Emulsion Grain"},
    {"grpColors", kGroup, "", "④  COLORS", 1, 0, 0, 0, ""},
    {"enableColors", kBoolean, "grpColors", "Colors", 1, 0, 0, 0,
     "Creative photochemical color sculpting (Palette Node)"},
    {"filmSaturation", kDouble, "grpColors", "Film Saturation", 1, 0, 2, 0.001,
     "Subtractive master saturation (richer, darker saturated hues)"},
    {"filmDensity", kDouble, "grpColors", "Film Density", 0, 0, 2, 0.001, "Photochemical weight on saturated colors"},
    {"skinTone", kDouble, "grpColors", "Skin Tone", 0, -0.5, 0.5, 0.001,
     "Skin hue refinement in Reuleaux space (- cooler, + warmer)"},
    {"enableTechnicolor", kBoolean, "grpColors", "Technicolor 3-Strip", 1, 0, 0, 0,
     "Complementary 3-strip color separation"},
    {"technicolorStrength", kDouble, "grpColors", "Technicolor Strength", 0, 0, 1, 0.001,
     "Intensity of the 3-strip crosstalk"},
    {"subCmyg", kGroup, "grpColors", "CMYG Saturation", 0, 0, 0, 0, ""},
    {"useHsvCmyg", kBoolean, "subCmyg", "HSV Method", 0, 0, 0, 0, "ON = perceptual HSV, OFF = subtractive CMYG"},
    {"cmygCyan", kDouble, "subCmyg", "Cyan", 1, 0, 2, 0.001, "Saturation in cyan/blue/green regions"},
    {"cmygMagenta", kDouble, "subCmyg", "Magenta", 1, 0, 2, 0.001, "Saturation in magenta/red/blue regions"},
    {"cmygYellow", kDouble, "subCmyg", "Yellow", 1, 0, 2, 0.001, "Saturation in yellow/red/green regions"},
    {"cmygGreen", kDouble, "subCmyg", "Green", 1, 0, 2, 0.001, "Saturation in green regions"},
    {"subSplit", kGroup, "grpColors", "Split Tone", 0, 0, 0, 0, ""},
    {"enableSplitTone", kBoolean, "subSplit", "Split Tone", 0, 0, 0, 0, "Shadow/highlight complementary split toning"},
    {"splitAmount", kDouble, "subSplit", "Amount", 0, 0, 2, 0.01, "Intensity of the split tone"},
    {"splitHueAngle", kDouble, "subSplit", "Shadow Hue", 20, 0, 360, 0.1,
     "Shadow hue in degrees (highlights use the opposite)"},
    {"splitPivot", kDouble, "subSplit", "Pivot", 0.3, 0, 1, 0.001, "Luminance pivot between shadows and highlights"},
    {"splitPivotWidth", kDouble, "subSplit", "Pivot Width", 0.2, 0, 0.5, 0.01, "Transition width around the pivot"},
    {"btnInfoColors", kPushButton, "grpColors", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to Technicolor 3-Strip, CMYG, Skin Tone, Density and Split Tone"},
    {"grpContrast", kGroup, "", "⑤  CONTRAST", 1, 0, 0, 0, ""},
    {"enableContrast", kBoolean, "grpContrast", "Contrast", 1, 0, 0, 0, "Film-like contrast shaping before the print"},
    {"contrastAmount", kDouble, "grpContrast", "Amount", 0, -1, 1, 0.001, "Overall contrast (-1.0 to +1.0)"},
    {"contrastPivot", kDouble, "grpContrast", "Pivot", 0.5, 0, 1, 0.001, "Luminance anchor point"},
    {"contrastToe", kDouble, "grpContrast", "Shadow Roll-off", 0.5, 0, 1, 0.01,
     "0.5 = neutral, >0.5 softer shadows, <0.5 harder shadows"},
    {"contrastShoulder", kDouble, "grpContrast", "Highlight Roll-off", 0.5, 0, 1, 0.01,
     "0.5 = neutral, >0.5 softer highlights, <0.5 harder highlights"},
    {"contrastType", kChoice, "grpContrast", "Curve Type", 0, 0, 0, 0,
     "Smooth filmic S-Curve or direct Linear contrast"},
    {"btnInfoContrast", kPushButton, "grpContrast", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to S-Curve / Linear contrast and Toe/Shoulder roll-off"},
    {"grpPrint", kGroup, "", "⑥  FILM PRINT", 1, 0, 0, 0, ""},
    {"enablePrintOdt", kBoolean, "grpPrint", "Film Print", 1, 0, 0, 0,
     "Final Kodak 2383 / PFE print 3D LUT onto Rec.709"},
    {"printLut", kChoice, "grpPrint", "Print", 3, 0, 0, 0, "Theatrical print film stock LUT (12 variations)"},
    {"printStrength", kDouble, "grpPrint", "Print Strength", 1, 0, 1, 0.01, "Blend amount of the print LUT"},
    {"btnInfoPrint", kPushButton, "grpPrint", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to Kodak 2383 and Print Film Emulation LUTs"},
    {"grpScopes", kGroup, "", "⑦  SCOPES", 1, 0, 0, 0, ""},
    {"showWbIndicator", kBoolean, "grpScopes", "WB Indicator", 0, 0, 0, 0,
     "CIE Lab highlight neutrality check (green = neutral, cast + zebra = off)"},
    {"wbIndTolerance", kDouble, "grpScopes", "WB Tolerance (Lab C*)", 1.5, 0.2, 8, 0.05,
     "Perceptual CIE Lab chroma threshold for neutral highlights"},
    {"wbIndNeutralGate", kDouble, "grpScopes", "WB Neutral Gate", 18, 4, 40, 0.5,
     "Ignore genuinely colored objects above this Lab C*"},
    {"showSkinIndicator", kBoolean, "grpScopes", "Skin Tone Indicator", 0, 0, 0, 0,
     "Vectorscope skin-line overlay (green = on line, red = off)"},
    {"skinIndTolerance", kDouble, "grpScopes", "Skin Tolerance (Deg)", 8, 1, 30, 0.5,
     "Degrees from the skin line before fully red"},
    {"skinIndOpacity", kDouble, "grpScopes", "Skin Opacity", 0.28, 0.05, 0.8, 0.01,
     "Maximum opacity of the skin indicator"},
    {"showContrastCurve", kBoolean, "grpScopes", "Contrast Curve", 0, 0, 0, 0, "Live contrast transfer curve overlay"},
    {"showWaveform", kBoolean, "grpScopes", "Waveform", 0, 0, 0, 0, "Live before/after luma waveform overlay"},
    {"subOverlay", kGroup, "grpScopes", "Overlay Placement", 0, 0, 0, 0, ""},
    {"overlayPosX", kDouble, "subOverlay", "Position X", 0.8, 0, 1, 0.01, "Horizontal overlay anchor"},
    {"overlayPosY", kDouble, "subOverlay", "Position Y", 0.2, 0, 1, 0.01, "Vertical overlay anchor"},
    {"overlaySize", kDouble, "subOverlay", "Size", 0.2, 0.1, 0.5, 0.01, "Overlay scale"},
    {"btnInfoScopes", kPushButton, "grpScopes", "ⓘ  About this stage", 0, 0, 0, 0,
     "Guide to the WB Indicator, Skin Line and Curve/Waveform overlays"},
    {"grpTools", kGroup, "", "GUIDE & RESET", 0, 0, 0, 0, ""},
    {"btnAbout", kPushButton, "grpTools", "ⓘ  About Lumbra PRO+", 0, 0, 0, 0,
     "Pipeline overview and quick-start guide"},
    {"btnResetAll", kPushButton, "grpTools", "↺  Reset All Parameters", 0, 0, 0, 0,
     "Restore every Lumbra PRO+ parameter to factory defaults"},
};

// The option texts of each choice in menu order. A choice's def in kParams is an index into its
// list, counted from 0: printLut has 3, which is "Kodak 2383 Film Print", and halationRedShiftMode
// has 2, which is "Matrix". Inserting an option before the default therefore shifts what the
// default means, and the row has to change with it.
const std::map<std::string, std::vector<std::string>> kOptions = {
    {"uiTab",
     {"All Stages", "①  Input & Exposure", "②  Halation", "③  Film Stock & Grain", "④  Colors", "⑤  Contrast",
      "⑥  Film Print", "⑦  Scopes"}},
    {"quickPreset",
     {"Custom / Manual", "Kodak 250D Daylight", "Kodak 500T Tungsten Night", "Super 16mm Vintage",
      "2383 Cinema Classic"}},
    {"inputSpace",
     {"Passthrough (Already ARRI LogC3)", "Sony S-Log3 / S-Gamut3.Cine -> ARRI LogC3",
      "ARRI LogC4 / AWG4 -> ARRI LogC3", "DaVinci Intermediate / DWG -> ARRI LogC3", "RED Log3G10 / RWG -> ARRI LogC3",
      "Rec.709 (Gamma 2.4) -> ARRI LogC3", "Sony S-Log3 / S-Gamut3 -> ARRI LogC3",
      "Panasonic V-Log / V-Gamut -> ARRI LogC3", "Canon Log 2 / Cinema Gamut -> ARRI LogC3",
      "Canon Log 3 / Cinema Gamut -> ARRI LogC3", "Nikon N-Log / N-Gamut -> ARRI LogC3",
      "Apple Log (iPhone) / Rec.2020 -> ARRI LogC3", "Fujifilm F-Log / F-Gamut -> ARRI LogC3",
      "Fujifilm F-Log2 / F-Gamut -> ARRI LogC3", "Blackmagic Film Gen 5 / BMD WG -> ARRI LogC3",
      "DJI D-Log / D-Gamut -> ARRI LogC3"}},
    {"workingLinearMode", {"ARRI LogC3 <-> Linear", "DaVinci Wide Gamut <-> Linear", "None (Stay Log)"}},
    {"halationStyle", {"Node Halation (PowerGrade)", "Physical Scatter (DCTL)"}},
    {"halationBlurType", {"Gaussian Blur", "Exponential Blur"}},
    {"halationRedShiftMode", {"No Correction", "RGB Gain", "Matrix"}},
    {"filmStockLut", {"250D Cold", "250D", "500T"}},
    {"grainPreset",
     {"35mm 250D (Fine)", "35mm 500T (Medium)", "Super 16mm (Coarse)", "Super 8mm (Heavy)", "65mm (Ultra Fine)",
      "Custom"}},
    {"grainPosition", {"Negative (before Print)", "Final Image (after Print)"}},
    {"contrastType", {"S-Curve Contrast", "Linear Contrast"}},
    {"printLut",
     {"Kodak 2383 Middle Gray", "Kodak 2383 Middle Gray · D55 Warm", "Kodak 2383 Middle Gray · Tint Cool",
      "Kodak 2383 Film Print", "Kodak 2383 Film Print · D55 Warm", "Kodak 2383 Film Print · Tint Cool",
      "Kodak 2383 Rec709", "Kodak 2383 Rec709 · D55 Warm", "Kodak 2383 Rec709 · Tint Cool",
      "PFE Kodak 2383 D65 (Rec709)", "PFE Kodak 2393 D65 (Rec709)", "PFE Fujifilm 3510 D65 (Rec709)"}},
};

// Maps the table's kinds to the type strings a descriptor reports. The switch has no default case,
// so a compiler that warns about unhandled enumerators points here when Kind grows. The empty
// string is reached only by a value without a case.
const char* typeString(Kind k)
{
    switch (k) {
    case kDouble: return kOfxParamTypeDouble;
    case kBoolean: return kOfxParamTypeBoolean;
    case kChoice: return kOfxParamTypeChoice;
    case kPushButton: return kOfxParamTypePushButton;
    case kGroup: return kOfxParamTypeGroup;
    }
    return "";
}

// Opens the bundle and describes the effect once for the whole suite, then lets the tests read the
// result. The static members are shared by all its tests, so a test must not change them: a later
// one would see the change. The two logs are copies taken straight after describing, which keeps
// them apart from whatever the tests themselves do with the host.
class DescribeTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. It asserts nothing itself; it leaves its outcome in
    // the static members, where SetUp checks it.
    static void SetUpTestSuite()
    {
        // The host's logs are shared state that may already hold entries from other suites in the
        // same process. Clearing them first makes the copies below show this description alone.
        lumbra::host::clearRejectedCalls();
        lumbra::host::clearExtensionUses();
        // The static pointer takes over ownership here, and TearDownTestSuite gives it up with
        // delete.
        bundle = Bundle::open(LUMBRA_TEST_BUNDLE_DIR, openError).release();
        // An early return leaves plugin null and describeStatus at its initial failure value, so
        // SetUp stops the tests instead of letting them use a null pointer.
        if (!bundle)
            return;
        // Not owned by the fixture: the teardown deletes the bundle alone, so this pointer must
        // not be used after that.
        plugin = bundle->plugin(kPluginId);
        if (!plugin)
            return;
        // OFX wants the general describe action before a description in a context. Each further
        // step runs only while the status is still OK, so describeStatus ends up holding the first
        // failure rather than the result of a later call.
        describeStatus = plugin->describe();
        if (describeStatus == kOfxStatOK)
            describeStatus = plugin->describeInContext(kOfxImageEffectContextFilter);
        if (describeStatus == kOfxStatOK)
            describeStatus = plugin->describeInContext(kOfxImageEffectContextGeneral);
        // Taken after both contexts, so a refused call in either of them is in the copy. They are
        // taken even when describing failed.
        rejectedWhileDescribing = lumbra::host::rejectedCalls();
        extensionsWhileDescribing = lumbra::host::extensionUses();
    }
    // Checked per test: a failure in the suite set-up alone would only skip the tests.
    void SetUp() override
    {
        // The order matters: the bundle comes first because its failure also explains a null
        // plugin, and openError gives the reason. A fatal failure here keeps the test body from
        // running, which is why the tests use plugin and the descriptors without checking them
        // again.
        ASSERT_NE(bundle, nullptr) << openError;
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(describeStatus, kOfxStatOK);
    }
    static void TearDownTestSuite()
    {
        // Runs after the suite's last test. If opening failed the pointer is null, and deleting
        // null does nothing.
        delete bundle;
        bundle = nullptr;
    }

    // Both helpers dereference the lookup directly, which relies on SetUp having seen both
    // contexts described with success. They return by value, so a test keeps the result in a local
    // for as long as it works with the property sets it gets from it.
    static Descriptor filter() { return *plugin->descriptor(kOfxImageEffectContextFilter); }
    static Descriptor general() { return *plugin->descriptor(kOfxImageEffectContextGeneral); }

    static Bundle* bundle;
    static Plugin* plugin;
    // Handed to Bundle::open and printed by SetUp when there is no bundle.
    static std::string openError;
    static OfxStatus describeStatus;
    // Both logs cover the general description and the two contexts together, so an entry does not
    // tell by its position which of the contexts it came from.
    static std::vector<lumbra::host::RejectedCall> rejectedWhileDescribing;
    static std::vector<lumbra::host::ExtensionUse> extensionsWhileDescribing;
};

Bundle* DescribeTest::bundle = nullptr;
Plugin* DescribeTest::plugin = nullptr;
std::string DescribeTest::openError;
// Starts as a failure so that a set-up that returns before describing cannot pass for a successful
// one.
OfxStatus DescribeTest::describeStatus = kOfxStatFailed;
std::vector<lumbra::host::RejectedCall> DescribeTest::rejectedWhileDescribing;
std::vector<lumbra::host::ExtensionUse> DescribeTest::extensionsWhileDescribing;

// Every value of a property as text, whatever its type, so that two sets compare whole.
std::vector<std::string> valuesOf(const lumbra::host::Property& p)
{
    // Integers come first, then doubles, then strings, each in their own order. Doubles are
    // written with six decimals, so 0.18 becomes "0.180000" and two values that differ only beyond
    // the sixth decimal read the same. Pointers are not included, and the caller skips those
    // properties.
    std::vector<std::string> v;
    for (int i : p.ints)
        v.push_back(std::to_string(i));
    for (double d : p.doubles)
        v.push_back(std::to_string(d));
    for (const std::string& s : p.strings)
        v.push_back(s);
    return v;
}

// Compares two property sets by name and value; who set a property is not compared. The ASSERT
// checks leave this function alone, not the calling test, so the caller's loop goes on to the next
// clip or parameter and one run can report several differences.
void expectSameProperties(const PropertySet& a, const PropertySet& b, const std::string& what)
{
    // The loop looks up the names of a in b, not the other way round. With unique names in each
    // set, equal sizes rule out an extra property in b: if a has three and all three are found in
    // b, which also has three, nothing is left over.
    ASSERT_EQ(a.all().size(), b.all().size()) << what;
    for (const lumbra::host::Property& p : a.all()) {
        const lumbra::host::Property* q = b.find(p.name);
        // Fatal because q is dereferenced below.
        ASSERT_NE(q, nullptr) << what << " " << p.name;
        // Handles differ between the two descriptions by nature; values must not.
        if (p.type == lumbra::host::PropType::Pointer)
            continue;
        EXPECT_EQ(valuesOf(p), valuesOf(*q)) << what << " " << p.name;
    }
}

}  // namespace

TEST_F(DescribeTest, DescribingMakesNoCallAHostWouldRefuse)
{
    // One failure per entry, so a single run lists all the refused calls. An empty log means that
    // nothing was refused, not that nothing ran, because SetUp has already required a successful
    // description.
    for (const auto& call : rejectedWhileDescribing)
        ADD_FAILURE() << lumbra::host::describe(call);
}

// A stricter host refuses properties outside the standard; the only one the effect sets is the
// layout hint that keeps the stage buttons on one row, and it ignores a refusal of it.
TEST_F(DescribeTest, TheOnlyHostExtensionSetIsTheStageButtonLayoutHint)
{
    // Without this, an effect that no longer sets the hint would pass, since the loop below has
    // nothing to check in an empty log. The number of entries is left open, as the parameters are
    // described in two contexts.
    ASSERT_FALSE(extensionsWhileDescribing.empty());
    for (const auto& use : extensionsWhileDescribing) {
        EXPECT_EQ(use.property, kOfxParamPropLayoutHint) << lumbra::host::describe(use);
        // This is the host's own wording for the object that was changed, so renaming the button
        // or rewording the host's text has to be followed here.
        EXPECT_EQ(use.owner, "parameter descriptor btnPrevStage") << lumbra::host::describe(use);
    }
}

TEST_F(DescribeTest, IdentityAndVersion)
{
    // The fixture finds the plugin by its identifier, which would still work with a second plugin
    // in the bundle. The count is what keeps it the only one.
    ASSERT_EQ(bundle->plugins().size(), 1u);
    EXPECT_EQ(plugin->identifier(), kPluginId);
    EXPECT_EQ(plugin->versionMajor(), 1u);
    EXPECT_EQ(plugin->versionMinor(), 0u);
}

TEST_F(DescribeTest, EffectDescriptor)
{
    // These are the properties of the effect as a whole, set by the general describe action; the
    // clips and parameters live in the descriptors for each context.
    const PropertySet& p = plugin->properties();
    EXPECT_EQ(p.getString(kOfxPropLabel), "Lumbra PRO+");
    EXPECT_EQ(p.getString(kOfxPropShortLabel), "Lumbra PRO+");
    EXPECT_EQ(p.getString(kOfxPropLongLabel), "Lumbra PRO+");
    EXPECT_EQ(p.getString(kOfxImageEffectPluginPropGrouping), "Lumbra");
    EXPECT_EQ(p.getString(kOfxPropPluginDescription),
              "Complete analog film emulation pipeline mirroring the Lumbra PRO+ PowerGrade: IDT, Linear Film Matrix, "
              "Exposure & Kelvin WB, Halation, Film Stock 3D LUTs, Grain, Palette Node Colors, S-Curve Contrast, and "
              "Kodak 2383 Print ODT.");
    // Comparing vectors makes the order count as well as the content: filter first, then general.
    EXPECT_EQ(p.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    // A host may deliver only 32-bit float images. Another depth in this list would promise a
    // format that this test does not expect.
    EXPECT_EQ(p.getStrings(kOfxImageEffectPropSupportedPixelDepths), (std::vector<std::string>{kOfxBitDepthFloat}));
    // The host's own list of contexts has to agree with the property checked above.
    EXPECT_EQ(plugin->contexts(),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
}

TEST_F(DescribeTest, CapabilityFlagsAreSetExplicitly)
{
    const PropertySet& p = plugin->properties();
    // The flags in this list are all expected to be 0, meaning that the effect declares none of
    // these capabilities or demands.
    for (const char* flag : {kOfxImageEffectPluginPropSingleInstance, kOfxImageEffectPluginPropHostFrameThreading,
                             kOfxImageEffectPropSupportsMultiResolution, kOfxImageEffectPropSupportsTiles,
                             kOfxImageEffectPropTemporalClipAccess, kOfxImageEffectPluginPropFieldRenderTwiceAlways,
                             kOfxImageEffectPropSupportsMultipleClipPARs}) {
        const lumbra::host::Property* prop = p.find(flag);
        ASSERT_NE(prop, nullptr) << flag;
        // The value alone cannot tell an explicit 0 from a host default of 0. A flag the plugin
        // forgot would pass the check below and fail this one.
        EXPECT_TRUE(prop->setByPlugin) << flag;
        EXPECT_EQ(p.getInt(flag, 0, -1), 0) << flag;
    }
    // GPU support is offered as a capability, never as a requirement ("needed"): OpenCL, which
    // hosts on this platform can hand over; Metal, which none can, is declared unsupported.
    for (const auto& [flag, value] : {std::pair{kOfxImageEffectPropOpenCLRenderSupported, "true"},
                                      std::pair{kOfxImageEffectPropMetalRenderSupported, "false"}}) {
        const lumbra::host::Property* prop = p.find(flag);
        ASSERT_NE(prop, nullptr) << flag;
        // As with the integer flags, a matching host default is not enough; the plugin must have
        // written the string itself.
        EXPECT_TRUE(prop->setByPlugin) << flag;
        EXPECT_EQ(p.getString(flag), value) << flag;
    }
    // "false" tells the host that an output pixel may depend on more than the input pixel at the
    // same place, as a glow around highlights does. With "true" a host could treat the effect as a
    // plain colour transform.
    EXPECT_EQ(p.getString(kOfxImageEffectPropNoSpatialAwareness), "false");
    // Left to the host's defaults.
    for (const char* untouched :
         {kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectPropSupportsMultipleClipDepths,
          kOfxImageEffectPropCudaRenderSupported}) {
        // A host need not create a property that nobody set, so a missing one counts as untouched,
        // the same as one that is present without the plugin having written it.
        const lumbra::host::Property* prop = p.find(untouched);
        if (prop) {
            EXPECT_FALSE(prop->setByPlugin) << untouched;
        }
    }
}

TEST_F(DescribeTest, ClipsSourceAndOutputAreRGBAOnly)
{
    // Both contexts are checked in one loop, and the trace adds the context's name to a failure so
    // that it is clear which of them went wrong.
    for (const Descriptor& d : {filter(), general()}) {
        SCOPED_TRACE(d.context());
        // The order of definition is compared too, and a further clip such as a mask input would
        // fail here.
        EXPECT_EQ(d.clipNames(), (std::vector<std::string>{"Source", "Output"}));
        const PropertySet* src = d.clip("Source");
        const PropertySet* dst = d.clip("Output");
        // Fatal, because both pointers are dereferenced in the lines below.
        ASSERT_TRUE(src && dst);
        EXPECT_EQ(src->getStrings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string>{kOfxImageComponentRGBA}));
        EXPECT_EQ(src->getInt(kOfxImageEffectPropTemporalClipAccess, 0, -1), 0);
        EXPECT_EQ(src->getInt(kOfxImageEffectPropSupportsTiles, 0, -1), 0);
        EXPECT_EQ(src->getInt(kOfxImageClipPropIsMask, 0, -1), 0);
        EXPECT_EQ(dst->getStrings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string>{kOfxImageComponentRGBA}));
        EXPECT_EQ(dst->getInt(kOfxImageEffectPropSupportsTiles, 0, -1), 0);
    }
}

// Goes through the table and looks up each row in the descriptor. A parameter the plugin defines
// without a row is not seen here; the test of the page order catches it. Only the filter context
// is read, and FilterAndGeneralAreIdentical carries the result over to the general one.
TEST_F(DescribeTest, EveryParameterAsDeclared)
{
    const Descriptor d = filter();
    for (const ParamCase& c : kParams) {
        // Puts the parameter's name into the failure messages of this round, so the checks below
        // need no text of their own.
        SCOPED_TRACE(c.name);
        const PropertySet* p = d.param(c.name);
        // Fatal for the whole test: the first missing parameter ends the loop and the rows after
        // it are not checked in that run.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(d.paramType(c.name), typeString(c.kind));
        EXPECT_EQ(p->getString(kOfxParamPropScriptName), c.name);
        EXPECT_EQ(p->getString(kOfxParamPropParent), c.parent);
        EXPECT_EQ(p->getString(kOfxPropLabel), c.label);
        // The one parameter whose labels differ: the panel shows "Grain", while the short and long
        // labels say "Grain Position". For the other rows the label column serves all three.
        const std::string shortAndLong = std::string(c.name) == "grainPosition" ? "Grain Position" : c.label;
        EXPECT_EQ(p->getString(kOfxPropShortLabel), shortAndLong);
        EXPECT_EQ(p->getString(kOfxPropLongLabel), shortAndLong);
        if (c.kind != kGroup) {
            EXPECT_EQ(p->getString(kOfxParamPropHint), c.hint);
        }
        switch (c.kind) {
        case kDouble:
            // Exact comparison works because the same decimal literal gives the same double on
            // both sides. A default that went through float on its way, such as 0.18f, would no
            // longer be equal to 0.18.
            EXPECT_EQ(p->getDouble(kOfxParamPropDefault), c.def);
            EXPECT_EQ(p->getDouble(kOfxParamPropMin), c.min);
            EXPECT_EQ(p->getDouble(kOfxParamPropMax), c.max);
            // The slider spans the full permitted range: exposureStops has -8 to 8 both as its
            // limits and as its display range. A narrower slider would need columns of its own in
            // the table.
            EXPECT_EQ(p->getDouble(kOfxParamPropDisplayMin), c.min);
            EXPECT_EQ(p->getDouble(kOfxParamPropDisplayMax), c.max);
            EXPECT_EQ(p->getDouble(kOfxParamPropIncrement), c.step);
            // This pair checks the table rather than the plugin: a default has to lie within its
            // own limits, as -3 does between -10 and 0 for halationExpLost.
            EXPECT_GE(c.def, c.min);
            EXPECT_LE(c.def, c.max);
            // Plain doubles: nothing beyond the slider settings is declared.
            for (const char* untouched : {kOfxParamPropDoubleType, kOfxParamPropDigits}) {
                const lumbra::host::Property* prop = p->find(untouched);
                if (prop) {
                    EXPECT_FALSE(prop->setByPlugin) << untouched;
                }
            }
            break;
        // The integer is converted to double for the comparison, which is exact for the 0 and 1
        // used in the table.
        case kBoolean: EXPECT_EQ(p->getInt(kOfxParamPropDefault, 0, -1), c.def); break;
        case kChoice:
            // Texts and order both count. at() throws for a choice without an entry in kOptions,
            // so a forgotten list shows up as a failed test and not as an empty expectation.
            EXPECT_EQ(p->getStrings(kOfxParamPropChoiceOption), kOptions.at(c.name));
            // The default is the position in the list, not the text: 1 for filmStockLut selects
            // "250D", the second option.
            EXPECT_EQ(p->getInt(kOfxParamPropDefault, 0, -1), c.def);
            break;
        // 1 means that the group starts open and 0 that it starts closed: grpIdt is open, the
        // advanced group subInputAdv inside it is closed.
        case kGroup: EXPECT_EQ(p->getInt(kOfxParamPropGroupOpen, 0, -1), c.def); break;
        // A button holds no value, so the checks shared by all kinds before the switch are the
        // whole test for it.
        case kPushButton: break;
        }
    }
}

// The sizes are written out here instead of being taken from kOptions. An option dropped from the
// plugin and from the table together would satisfy the comparison in EveryParameterAsDeclared but
// still fail here.
TEST_F(DescribeTest, ChoiceOptionsCoverTheCatalogues)
{
    const Descriptor d = filter();
    EXPECT_EQ(d.param("filmStockLut")->getStrings(kOfxParamPropChoiceOption).size(), 3u);
    EXPECT_EQ(d.param("printLut")->getStrings(kOfxParamPropChoiceOption).size(), 12u);
    EXPECT_EQ(d.param("inputSpace")->getStrings(kOfxParamPropChoiceOption).size(), 16u);
}

TEST_F(DescribeTest, AnimationEvaluationAndLayoutFlags)
{
    const Descriptor d = filter();
    const PropertySet* tab = d.param("uiTab");
    // Choosing a stage only changes which controls are shown, so the tab cannot be animated and a
    // change of it asks for no new render.
    EXPECT_EQ(tab->getInt(kOfxParamPropAnimates, 0, -1), 0);
    EXPECT_EQ(tab->getInt(kOfxParamPropEvaluateOnChange, 0, -1), 0);
    const PropertySet* preset = d.param("quickPreset");
    EXPECT_EQ(preset->getInt(kOfxParamPropAnimates, 0, -1), 0);
    // A preset changes the picture, so it has to trigger a render. The next check adds that the 1
    // is the host's default and was not written by the plugin.
    EXPECT_EQ(preset->getInt(kOfxParamPropEvaluateOnChange, 0, -1), 1);
    EXPECT_FALSE(preset->find(kOfxParamPropEvaluateOnChange)->setByPlugin);

    // Everything else keeps the host's defaults for both flags.
    for (const ParamCase& c : kParams) {
        // The names are const char*, and == between two of those would compare addresses. Turning
        // one side into a std::string compares the text.
        if (std::string(c.name) == "uiTab" || std::string(c.name) == "quickPreset")
            continue;
        const PropertySet* p = d.param(c.name);
        for (const char* flag : {kOfxParamPropAnimates, kOfxParamPropEvaluateOnChange}) {
            // Parameters without a value, such as groups and buttons, may lack these properties
            // altogether, so absence passes as untouched.
            const lumbra::host::Property* prop = p->find(flag);
            if (prop) {
                EXPECT_FALSE(prop->setByPlugin) << c.name << " " << flag;
            }
        }
    }

    // The hint makes the parameter that follows share the row. That puts btnNextStage beside
    // btnPrevStage, and it works only while the two stay neighbours in the page order.
    EXPECT_EQ(d.param("btnPrevStage")->getInt(kOfxParamPropLayoutHint, 0, -1), kOfxParamPropLayoutHintNoNewLine);
    for (const ParamCase& c : kParams) {
        if (std::string(c.name) == "btnPrevStage")
            continue;
        // The remaining parameters must leave the hint alone. In particular btnNextStage must not
        // carry it, or the preset menu after it would be drawn into the buttons' row.
        const lumbra::host::Property* prop = d.param(c.name)->find(kOfxParamPropLayoutHint);
        if (prop) {
            EXPECT_FALSE(prop->setByPlugin) << c.name;
        }
    }
}

TEST_F(DescribeTest, OnePageHoldsEveryParameterInTableOrder)
{
    const Descriptor d = filter();
    // Built from the table, so the page and the order of definition are both measured against the
    // same list.
    std::vector<std::string> expected;
    for (const ParamCase& c : kParams)
        expected.push_back(c.name);

    // The page is a parameter too, but it has no row in kParams; that is why it is looked up by
    // name here and taken out of the list of names further down.
    const PropertySet* page = d.param("Controls");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(d.paramType("Controls"), kOfxParamTypePage);
    // Groups and the members inside them are all direct entries of the page; the nesting comes
    // from each parameter's parent property, not from this list.
    EXPECT_EQ(page->getStrings(kOfxParamPropPageChild), expected);

    // Definition order is the page order, with the page itself first.
    std::vector<std::string> defined = d.paramNames();
    // front() and erase(begin()) need at least one element, so an empty list must end the test
    // here.
    ASSERT_FALSE(defined.empty());
    EXPECT_EQ(defined.front(), "Controls");
    defined.erase(defined.begin());
    // With the page removed, the rest must match the table exactly. This is where a parameter
    // without a row is found: one extra name makes the lists differ.
    EXPECT_EQ(defined, expected);
}

// Several tests read the filter context alone. This one makes their results hold for the general
// context as well, by comparing the two clip by clip and parameter by parameter.
TEST_F(DescribeTest, FilterAndGeneralAreIdentical)
{
    const Descriptor f = filter();
    const Descriptor g = general();
    // Fatal, because the loop takes its names from f and dereferences the lookup in g. With equal
    // lists, a name from f is also known to g. The parameter names are treated the same way below.
    ASSERT_EQ(f.clipNames(), g.clipNames());
    for (const std::string& clip : f.clipNames())
        expectSameProperties(*f.clip(clip), *g.clip(clip), "clip " + clip);
    ASSERT_EQ(f.paramNames(), g.paramNames());
    for (const std::string& name : f.paramNames()) {
        // The type is held apart from the properties compared on the next line, so it gets its own
        // check.
        EXPECT_EQ(f.paramType(name), g.paramType(name)) << name;
        expectSameProperties(*f.param(name), *g.param(name), "param " + name);
    }
}
