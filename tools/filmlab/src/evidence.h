#pragma once
// The figures that show the model is right: fits of the characteristic curves, the
// neutral scale through negative and print, the intents' mid-tone slopes, colour charts.
#include <string>

#include "recipes.h"

namespace filmlab {

// Writes CSV tables into `outDir` and a summary (summary.txt, also returned) of the key
// figures. Throws std::runtime_error when a file cannot be written.
std::string writeEvidence(const FilmLab& lab, const std::string& outDir);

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
