#ifndef LUMBRA_FILMLAB_EVIDENCE_H
#define LUMBRA_FILMLAB_EVIDENCE_H
// The figures that show the model is right: fits of the characteristic curves, the
// neutral scale through negative and print, the intents' mid-tone slopes, colour charts.
#include <optional>
#include <string>

#include "chain.h"
#include "recipes.h"

namespace filmlab {

// Writes CSV tables into `outDir` and a summary (summary.txt, also returned) of the key
// figures. Empty, with the file in error, when a file cannot be written.
std::optional<std::string> writeEvidence(const FilmLab& lab, const std::string& outDir, std::string& error);

// The same questions asked of the baked files through the plug-in's chain (chain.h):
// the neutral scale, the white variants, the intents' slopes, reversals along fine
// ramps, and the chart through every stock and print. Appends to summary.txt. Empty, with
// the file in error, when a LUT cannot be read or a file cannot be written.
std::optional<std::string> writeChainEvidence(const std::string& lutDir, const std::string& outDir, std::string& error);

// Largest CIELAB chroma of a grey scale (stops lo..hi around 18 %) through the chain.
double chainNeutralChroma(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print, double lo,
                          double hi);
// Correlated colour temperature of 18 % grey through the chain.
double chainGreyCct(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print);
// Mid-tone slope (green display code per stop at 18 % grey) through the chain.
double chainMidToneSlope(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print);
// Fine exposure ramps (the grey scale and the chart's colours from -8 to +8 stops, 2048
// steps each) through the chain: steps where display luminance falls, steps where a
// channel of the grey ramp falls (both beyond 1e-5), and the largest fall of one channel
// along a colour ramp.
struct RampCheck {
    int luminanceReversals = 0;
    int greyChannelReversals = 0;
    double largestColourChannelFall = 0.0;
};
RampCheck chainRamps(const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print);

// Mid-tone slope of a print recipe: display code value per scene stop around 18 % grey,
// through an ideal (reference) negative.
double midToneSlope(const FilmLab& lab, int printRecipe);

// CIELAB (against the display white, D65) of a linear Rec.709 display colour.
Vec3 displayLab(const Vec3& rec709Linear);

// 24-patch colour chart as scene-linear AWG3 (from its published CIELAB D50 values).
struct ChartPatch {
    const char* name;
    Vec3 awg3;
};
std::vector<ChartPatch> colourChart();

}  // namespace filmlab

#endif
