// The eight guides of the panel's info buttons: the pipeline overview, then one per stage in
// tab order. The texts are in the guide markup (see GuideMarkup.h).
#include <string>

#include "plugin/BundlePaths.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/help/GuideLink.h"

namespace lumbra::plugin {
namespace {

// Turns a guide number into a title, a body and an icon path, and hands the three to the guide
// window. Titles and bodies sit in two constant arrays that share one index, so entry n of one
// belongs to entry n of the other. showHelp is the way in: it asks the two lookups and the icon
// path for their strings, then passes them on in a single call. The lookups check the index
// themselves, so showHelp needs no check of its own. Nothing here changes at run time, and no call
// depends on an earlier one.
const char* const kTitles[] = {
    "Film Emulation Pipeline",
    "① Input & Exposure",
    "② Halation",
    "③ Film Stock & Grain",
    "④ Colors",
    "⑤ Contrast",
    "⑥ Film Print",
    "⑦ Scopes",
};
// The count comes from the titles and fixes the size of the text array below, so the two stay
// equal in length: eight titles give indexes 0 to 7. A ninth text without a ninth title does not
// compile. One text too few does compile and leaves a null last entry, which must never be turned
// into a std::string, so add or remove a title and its text together. The comma that ends each
// text matters for the same reason: without it two neighbouring literals join into one guide, and
// every later text moves up by one.
constexpr unsigned kSectionCount = sizeof kTitles / sizeof kTitles[0];

// Lines joined with line feeds, none after the last.
const char* const kSectionTexts[kSectionCount] = {
    // 0
    "A complete scene-referred motion-picture film pipeline for DaVinci Resolve Studio, running on the GPU (OpenCL) "
    "with an identical CPU fallback.\n"
    "\n"
    "## How to use the panel\n"
    "• Stage: shows one stage at a time, like a tab. 'All Stages' lists everything.\n"
    "• Previous / Next: step through the stages in pipeline order.\n"
    "• Look Preset: loads a complete look. Editing any look control switches it back to Custom.\n"
    "• Mix / Bypass: blend the whole look with the original image, or turn it off for A/B.\n"
    "• Advanced: rarely used controls sit in the collapsed sub-groups of each stage.\n"
    "\n"
    "## Pipeline order\n"
    "• 1: Camera input to scene-linear light\n"
    "• 2: 3x3 film matrix, exposure and Kelvin white balance\n"
    "• 3: Highlight halation\n"
    "• 4: Film stock negative (high curve, Vision3 3D LUT, roll-off, film curve, sharpen, MTF)\n"
    "• 5: Film grain in the negative (or on the final image, if chosen)\n"
    "• 6: Colors (Technicolor, CMYG, skin tone, density, split tone)\n"
    "• 7: Contrast\n"
    "• 8: Film print (Kodak 2383 / 2393, Fujifilm 3510)\n"
    "\n"
    "## Tip\n"
    "Leave Camera Input on Passthrough if a Color Space Transform node before Lumbra PRO+ already converts your "
    "footage to ARRI LogC3.",
    // 1
    "Brings your camera footage into the film working space and sets exposure and white balance the way a camera "
    "would, in linear light.\n"
    "\n"
    "• Camera Input: pick the camera and log profile the clip was shot in: ARRI LogC4, Sony S-Log3, Panasonic V-Log, "
    "Canon Log 2 / 3, Nikon N-Log, Apple Log, Fujifilm F-Log / F-Log2, Blackmagic Film Gen 5, DJI D-Log, RED Log3G10, "
    "DaVinci Intermediate or Rec.709. Use Passthrough if the footage is already ARRI LogC3.\n"
    "• Wrong camera = wrong colors: decoding a clip with another camera's curve gives strong casts, e.g. orange skin "
    "that gets worse as you raise Exposure.\n"
    "• Exposure (Stops): photometric exposure. +1 doubles the light, so highlights roll off naturally.\n"
    "• White Balance (K): camera-style Kelvin dial. 6500K is neutral.\n"
    "• Tint: green / magenta trim, at right angles to the Kelvin axis.\n"
    "\n"
    "## Advanced\n"
    "• Working Linear Space: how Log is converted to scene-linear light for matrix, exposure and halation.\n"
    "• Film Matrix: 3x3 cross-talk between the emulsion layers, as in analog film.",
    // 2
    "Light passes through the emulsion, bounces off the film base and scatters back into the red-sensitive layer. The "
    "result is the warm red-orange glow around bright highlights.\n"
    "\n"
    "• Halation Style: Node Halation recreates the halation nodes of the Lumbra PRO+ PowerGrade (highlight key, blur, "
    "glow only outside the bright object). With the default controls it matches the PowerGrade. Physical Scatter is "
    "the older scatter model.\n"
    "• Strength: how strong the glow is.\n"
    "• Size: glow radius as a share of frame width, so the look is the same in proxy, HD and UHD. 0 turns halation "
    "off.\n"
    "• Threshold: where the glow starts. At 0.18 only highlights about 3 stops above middle grey glow; lower it to "
    "make more of the image glow.\n"
    "\n"
    "## Advanced\n"
    "• Blur Type: Gaussian gives a smooth halo; Exponential gives a tight core with a long tail.\n"
    "• Reflection / Green / Blue Loss: set the brightness and hue of the glow. Less loss = whiter core, more loss = "
    "deeper red.\n"
    "• Red Shift Correction (Physical Scatter only): Matrix leaves flat areas untouched, RGB Gain keeps whites "
    "neutral, No Correction tints the whole image as in the original DCTL.",
    // 3
    "Recreates the response of Kodak Vision3 negative and the structure of real film grain.\n"
    "\n"
    "## Film stock\n"
    "• Stock: Vision3 250D (default, as in the PowerGrade), 250D Cold or 500T Tungsten, as 65-point tetrahedral 3D "
    "LUTs.\n"
    "• Stock Strength: blend between the image before and after the stock.\n"
    "• Sharpen (Edge): the development edge effect. Edges get crisper with a thin light / dark border, like the "
    "PowerGrade's Sharpen and Edge Detect nodes.\n"
    "• MTF (Softness): film cannot hold single-pixel detail. MTF softens only the finest detail, like the PowerGrade's "
    "MTF node. Together with Sharpen the image looks sharp but not digital.\n"
    "• Stock Curves (Advanced): the two curves of the PowerGrade Film Stock compound, measured in Resolve. High Curve "
    "sits before the LUT and rounds the highlights; Film Curve sits after it and sets density and rolloff. At 1 the "
    "stage matches the PowerGrade.\n"
    "\n"
    "## Film grain\n"
    "• Grain Format: 35mm, Super 16, Super 8 or 65mm. Grain scales with frame resolution.\n"
    "• Grain Strength / Size: overall amount and grain size.\n"
    "• Grain Character (Advanced): softness, color, roughness, grain in shadows and highlights, animation and seed.\n"
    "\n"
    "• Grain (position): Negative puts grain into the negative, before Colors, Contrast and Print, as in real film: "
    "the print curve then shapes it. Final Image lays it on top of the finished picture.\n"
    "\n"
    "## Order, as in real film\n"
    "Lens and emulsion MTF → halation in the negative → development (density curve, edge effect, grain) → print.",
    // 4
    "Creative photochemical color shaping, applied before contrast and print.\n"
    "\n"
    "• Film Saturation: subtractive saturation. Saturated colors get richer and denser, not brighter.\n"
    "• Film Density: extra photochemical weight in saturated colors.\n"
    "• Skin Tone: moves skin hues cooler (negative) or warmer (positive).\n"
    "• Technicolor 3-Strip: classic complementary channel separation with preserved luminance.\n"
    "\n"
    "## CMYG saturation\n"
    "Saturation of cyan, magenta, yellow and green. HSV Method switches from subtractive to perceptual HSV.\n"
    "\n"
    "## Split tone\n"
    "Shadow color at Shadow Hue, highlights get the opposite color. Pivot and Pivot Width set where shadows end.",
    // 5
    "Shapes the final tonal contrast just before the print.\n"
    "\n"
    "• Amount: overall contrast, -1 to +1.\n"
    "• Pivot: brightness that stays fixed while contrast changes.\n"
    "• Shadow Roll-off: 0.5 is neutral. Higher softens the shadows, lower makes them harder.\n"
    "• Highlight Roll-off: 0.5 is neutral. Higher softens the highlights, lower makes them harder.\n"
    "• Curve Type: smooth filmic S-curve or straight linear contrast.",
    // 6
    "The final output transform: theatrical print film onto Rec.709.\n"
    "\n"
    "• Print: Kodak 2383 in three contrast types: Middle Gray (gentlest), Film Print (classic theatrical print) and "
    "Rec709 (punchiest, made for Rec.709 display). Each comes Standard, D55 Warm or Tint Cool. PFE = Print Film "
    "Emulation versions of Kodak 2383, Kodak 2393 and Fujifilm 3510.\n"
    "• Print Strength: blend between the negative look and the full print.",
    // 7
    "Diagnostic overlays drawn into the image. Turn them off before you render.\n"
    "\n"
    "• WB Indicator: checks highlights in CIE Lab. Solid green means neutral white balance; a color cast with diagonal "
    "zebra means the cast is out of tolerance.\n"
    "• Skin Tone Indicator: checks the skin-tone angle on the vectorscope. Green is on the skin line, shifting to red "
    "as the hue drifts off.\n"
    "• Contrast Curve / Waveform: live transfer curve and before/after luma waveform. Overlay Placement sets their "
    "position and size.",
};

}  // namespace

// The cast to unsigned lets one comparison cover both ends of the range. Index 7 passes and gives
// the last title; 8 fails; -1 becomes the largest unsigned value and fails too. A failing index
// gives an empty string instead of a read outside the array. The result is a std::string built
// from the literal, so the caller owns its copy.
std::string LumbraProPlugin::sectionTitle(int index) { return unsigned(index) < kSectionCount ? kTitles[index] : ""; }

// Returns the text with its markup still in it; splitting it into headings, labels and bullets is
// left to renderMarkup. The literals must therefore keep that form: in "• Tint: green / magenta
// trim" the label ends at the first colon followed by a space. They must also stay UTF-8, because
// bullets and arrows take several bytes each and renderMarkup gives no runs at all for a text that
// is not valid.
std::string LumbraProPlugin::sectionInfoText(int index)
{
    // The same bound as for the titles works here because this array is declared with
    // kSectionCount entries. An index that has no title thus has no text either, and both come
    // back empty together.
    return unsigned(index) < kSectionCount ? kSectionTexts[index] : "";
}

// Only the path travels to the guide window, as one of the three strings of a message, not the
// image itself. It is asked for again on each call, with nothing cached here.
std::string LumbraProPlugin::iconPath() { return bundleIconFile(); }

// Index 0 is the pipeline overview, and 1 to 7 match the stageTab numbers of the panel rows, so a
// stage's number can be used as it is. An index outside 0 to 7 still makes the call, with an empty
// title and text. The three strings are temporaries that end with this statement, while the
// message is sent later from another thread, so whatever is queued has to be a copy; GuideLink's
// queue holds strings of its own.
void LumbraProPlugin::showHelp(int index) { ShowLumbraHelp(sectionTitle(index), sectionInfoText(index), iconPath()); }

}  // namespace lumbra::plugin
