// The built-in test chart, encoded LogC3 (EI 800) in AWG3 as a camera would
// deliver it. From top to bottom: a 24-patch colour checker with skin tones
// and saturated primaries beside it, a neutral wedge from -6 to +6 stops
// around 18 % grey, a smooth neutral ramp over the same range and two stops
// more each side, and small highlights 8 stops over grey on a dark ground.
#ifndef LUMBRA_CLI_CHART_H
#define LUMBRA_CLI_CHART_H

#include <array>

#include "host/Host.h"

namespace lumbra::cli {

// Scene-linear AWG3 of a CIE L*a*b* (D50) reflectance, white mapped to Y = 1.
std::array<double, 3> labD50ToAwg3(double L, double a, double b);
double encodeLogC3(double linear);

struct ChartLayout {
    // Fractions of the picture (top-left origin) of each part.
    static constexpr double checkerX0 = 0.03, checkerX1 = 0.63, checkerY0 = 0.04, checkerY1 = 0.50;
    static constexpr double sideX0 = 0.66, sideX1 = 0.97;
    static constexpr double wedgeY0 = 0.54, wedgeY1 = 0.66;
    static constexpr double rampY0 = 0.70, rampY1 = 0.78;
    static constexpr double darkY0 = 0.82, darkY1 = 0.97;
    static constexpr double marginX0 = 0.03, marginX1 = 0.97;
    // Linear; 1.5 stops under grey, so that no wedge step or neutral patch blends into it.
    static constexpr double background = 0.18 / 2.8284271247461903;
    static constexpr double darkGround = 0.18 / 64.0;  // six stops under grey
    static constexpr double highlight = 0.18 * 256.0;  // eight stops over grey
};

// The chart as RGBA with alpha 1, bottom row first.
host::Image makeChart(int width, int height);

}  // namespace lumbra::cli

#endif
