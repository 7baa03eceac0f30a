/*
 * Paints a picture by asking, for the centre of each pixel, which scene-linear ALEXA Wide Gamut 3
 * colour belongs there, and stores the answer LogC3-encoded as float RGBA. Positions are fractions
 * of the picture, so one layout serves different sizes. chartColour tries the horizontal bands
 * from top to bottom and falls back to the background between them. Lab patches are adapted from
 * D50 to D65 before the camera matrix; Rec.709 colours are D65 already and skip that step.
 */
#include "cli/Chart.h"

#include <cmath>

#include "pipeline/kernel/input_transform.h"

namespace lumbra::cli {
namespace {

// X-Rite ColorChecker Classic reference L*a*b* (D50, 2 degree), patches 1 to 24 in reading order.
constexpr double kChecker[24][3] = {
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.50},   {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37},  {62.73, 35.83, 56.50},  {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.10, 22.54, -20.87},  {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27},  {42.43, 51.05, 28.62},  {81.80, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},   {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},    {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46},
};

// Skin from very light to deep, L*a*b* (D50).
constexpr double kSkin[6][3] = {
    {76.0, 11.0, 17.0}, {68.0, 14.0, 19.0}, {60.0, 16.0, 21.0},
    {50.0, 16.0, 21.0}, {40.0, 14.0, 18.0}, {30.0, 11.0, 14.0},
};

// Rec.709 primaries and secondaries, linear, at half level.
constexpr double kPrimaries709[6][3] = {
    {0.5, 0.0, 0.0}, {0.0, 0.5, 0.0}, {0.0, 0.0, 0.5}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0},
};

constexpr double kD50[3] = {0.96422, 1.0, 0.82521};

// Bradford adaptation from D50 to D65.
constexpr double kBradfordD50toD65[3][3] = {
    {0.9555766, -0.0230393, 0.0631636}, {-0.0282895, 1.0099416, 0.0210077}, {0.0122982, -0.0204830, 1.3299098}};

// CIE XYZ (D65) to ALEXA Wide Gamut 3.
constexpr double kXyzToAwg3[3][3] = {
    {1.789066, -0.482534, -0.200076}, {-0.639849, 1.396400, 0.194432}, {-0.041532, 0.082335, 0.878868}};

// Linear Rec.709 to CIE XYZ (D65).
constexpr double k709ToXyz[3][3] = {
    {0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}};

std::array<double, 3> mul(const double m[3][3], const std::array<double, 3>& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Undoes the CIE Lab curve: a cube above 6/29 and a straight line below, both about 0.008856 where
// they meet. The line reaches zero at 4/29, the value L* = 0 leads to, so black comes out as 0.
double labInverse(double t)
{
    const double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3.0 * d * d * (t - 4.0 / 29.0);
}

using Rgb = std::array<double, 3>;

Rgb grey(double v) { return {v, v, v}; }

// Which colour the picture shows at (u, v), in fractions from the top left.
Rgb chartColour(double u, double v, double aspect)
{
    using L = ChartLayout;
    // Finds which of n equal cells between p0 and p1 holds p, and how far into it p lies. Height
    // 0.30 in the checker's 0.04 to 0.50 gives 0.26 / 0.46 * 4 = 2.26: row 2, fraction 0.26. When
    // p is outside, index and frac are not written.
    auto cell = [](double p, double p0, double p1, int n, int& index, double& frac) {
        if (p < p0 || p >= p1)
            return false;
        const double f = (p - p0) / (p1 - p0) * n;
        // Rounding can bring f up to n for a p just under p1; the clamp keeps the table lookups in
        // range.
        index = std::min(int(f), n - 1);
        frac = f - index;
        return true;
    };
    // Trims 8 % off each side of a cell, so that background parts neighbouring patches.
    auto inset = [](double f) { return f > 0.08 && f < 0.92; };
    int ix, iy;
    double fx, fy;
    if (cell(v, L::checkerY0, L::checkerY1, 4, iy, fy)) {
        if (cell(u, L::checkerX0, L::checkerX1, 6, ix, fx)) {
            if (!inset(fx) || !inset(fy))
                return grey(L::background);
            const double* lab = kChecker[iy * 6 + ix];
            return labD50ToAwg3(lab[0], lab[1], lab[2]);
        }
        if (cell(u, L::sideX0, L::sideX1, 3, ix, fx)) {
            if (!inset(fx) || !inset(fy))
                return grey(L::background);
            // Rows 0 and 1 are the six skins, rows 2 and 3 the six primaries: row 3, column 1
            // reads entry 4, magenta.
            if (iy < 2) {
                const double* lab = kSkin[iy * 3 + ix];
                return labD50ToAwg3(lab[0], lab[1], lab[2]);
            }
            const double* p = kPrimaries709[(iy - 2) * 3 + ix];
            return mul(kXyzToAwg3, mul(k709ToXyz, {p[0], p[1], p[2]}));
        }
        return grey(L::background);
    }
    if (cell(v, L::wedgeY0, L::wedgeY1, 1, iy, fy) && cell(u, L::marginX0, L::marginX1, 13, ix, fx)) {
        if (!inset(fx) || !inset(fy))
            return grey(L::background);
        // Column 6 is 18 % grey itself, column 0 is 0.18 / 64 and column 12 is 0.18 * 64 = 11.52.
        return grey(0.18 * std::exp2(ix - 6));
    }
    // With a single cell, fx is the position along the whole ramp; without an inset it runs
    // unbroken between the margins.
    if (cell(v, L::rampY0, L::rampY1, 1, iy, fy) && cell(u, L::marginX0, L::marginX1, 1, ix, fx))
        return grey(0.18 * std::exp2(-8.0 + 16.0 * fx));
    if (cell(v, L::darkY0, L::darkY1, 1, iy, fy) && cell(u, L::marginX0, L::marginX1, 5, ix, fx)) {
        // One small square highlight per cell, growing from left to right.
        static constexpr double kHalfSize[5] = {0.004, 0.007, 0.011, 0.016, 0.022};  // of the picture width
        const double cu = L::marginX0 + (ix + 0.5) * (L::marginX1 - L::marginX0) / 5;
        const double cv = 0.5 * (L::darkY0 + L::darkY1);
        // v is a fraction of the height, so the half size is scaled by width / height to stay
        // square: at 1920 x 1080 the last one is 42.24 pixels both ways.
        if (std::fabs(u - cu) <= kHalfSize[ix] && std::fabs(v - cv) <= kHalfSize[ix] * aspect)
            return grey(L::highlight);
        return grey(L::darkGround);
    }
    return grey(L::background);
}

}  // namespace

// L* = 100 with a = b = 0 makes fx, fy and fz all 1, hence the D50 white, which the two matrices
// carry to about (1, 1, 1).
std::array<double, 3> labD50ToAwg3(double L, double a, double b)
{
    const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const std::array<double, 3> xyz50 = {kD50[0] * labInverse(fx), kD50[1] * labInverse(fy), kD50[2] * labInverse(fz)};
    return mul(kXyzToAwg3, mul(kBradfordD50toD65, xyz50));
}

double encodeLogC3(double linear) { return double(linear_to_logc3(float(linear))); }

host::Image makeChart(int width, int height)
{
    host::Image img = host::Image::make(width, height);
    for (int row = 0; row < height; ++row) {
        const double v = (row + 0.5) / height;
        float* p = img.at(0, height - 1 - row);  // the picture's top row is the image's last
        for (int x = 0; x < width; ++x, p += 4) {
            const Rgb c = chartColour((x + 0.5) / width, v, double(width) / height);
            for (int k = 0; k < 3; ++k)
                p[k] = float(encodeLogC3(c[k]));
            p[3] = 1.0f;
        }
    }
    return img;
}

}  // namespace lumbra::cli
