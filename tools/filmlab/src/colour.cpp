/*
 * Supplies the colour science of the tool: 3x3 matrices, CIE spectra, XYZ, Lab, transfer curves
 * and a small Newton solver. Spectral work starts with loadCieData, whose tables daylight and the
 * spectrum sums take as an argument; the resulting XYZ values feed the Lab, chromaticity and
 * adaptation functions. RGB matrices are derived from chromaticities on each call. The code keeps
 * no mutable state between calls, and operations that can fail return an empty optional with the
 * reason in error.
 */
#include "colour.h"

#include <algorithm>
#include <cmath>

#include "cgats.h"

namespace filmlab {

Vec3 mul(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 mul(const Mat3& a, const Mat3& b)
{
    // Must start at zero, as the loops add into it.
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

namespace {

double determinant(const Mat3& m)
{
    // Cofactors of the first row; B already carries its minus sign, so the three products are
    // simply added.
    double A = m[1][1] * m[2][2] - m[1][2] * m[2][1], B = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]),
           C = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * A + m[0][1] * B + m[0][2] * C;
}

// The adjugate over the determinant. The fixed matrices of this file (the primaries, the
// Bradford cone response) are far from singular and come here without the check.
Mat3 inverseWith(const Mat3& m, double det)
{
    double a = m[0][0], b = m[0][1], c = m[0][2];
    double d = m[1][0], e = m[1][1], f = m[1][2];
    double g = m[2][0], h = m[2][1], i = m[2][2];
    // The same first-row cofactors as in determinant, written down the first column because the
    // adjugate is the transposed cofactor matrix. det must not be zero.
    double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    Mat3 r{};
    r[0][0] = A / det;
    r[1][0] = B / det;
    r[2][0] = C / det;
    r[0][1] = -(b * i - c * h) / det;
    r[1][1] = (a * i - c * g) / det;
    r[2][1] = -(a * h - b * g) / det;
    r[0][2] = (b * f - c * e) / det;
    r[1][2] = -(a * f - c * d) / det;
    r[2][2] = (a * e - b * d) / det;
    return r;
}

Mat3 fixedInverse(const Mat3& m) { return inverseWith(m, determinant(m)); }

}  // namespace

std::optional<Mat3> inverse(const Mat3& m, std::string& error)
{
    double det = determinant(m);
    // The limit is absolute and tiny: it stops division by zero but does not judge how well
    // conditioned the matrix is.
    if (std::fabs(det) < 1e-300) {
        error = "singular 3x3 matrix";
        return std::nullopt;
    }
    return inverseWith(m, det);
}

Mat3 diagonal(const Vec3& d)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        r[i][i] = d[i];
    return r;
}

namespace {

// A file of three spectra (the observer's x, y and z; the daylight basis S0, S1 and S2).
bool readThreeSpectra(const std::string& dir, const std::string& rel, const char* what, Spectrum& a, Spectrum& b,
                      Spectrum& c, std::string& error)
{
    std::optional<CgatsSpectra> f = readCgatsSpectra(dir + rel, error);
    if (!f)
        return false;
    // The three outputs are filled by position, so a file with another number of sets is refused
    // before any output is written.
    if (f->sets.size() != 3) {
        error = dir + ": " + what + " needs three sets";
        return false;
    }
    a = resampleRegular(f->startNm, f->stepNm, f->sets[0]);
    b = resampleRegular(f->startNm, f->stepNm, f->sets[1]);
    c = resampleRegular(f->startNm, f->stepNm, f->sets[2]);
    return true;
}

// An illuminant is the first set (the reader returns at least one).
bool readIlluminant(const std::string& dir, const char* name, Spectrum& out, std::string& error)
{
    std::optional<CgatsSpectra> f = readCgatsSpectra(dir + "/illuminant/" + name, error);
    if (f)
        out = resampleRegular(f->startNm, f->stepNm, f->sets.front());
    return f.has_value();
}

}  // namespace

std::optional<CieData> loadCieData(const std::string& dir, std::string& error)
{
    CieData cie;
    // The chain stops at the first file that fails, so error describes that one, and the partly
    // filled data is dropped.
    if (!readThreeSpectra(dir, "/cmf/CIE1931-2deg-XYZ.cmf", "the observer file", cie.xBar, cie.yBar, cie.zBar, error) ||
        !readIlluminant(dir, "CIE-D65.sp", cie.d65, error) || !readIlluminant(dir, "CIE-D55.sp", cie.d55, error) ||
        !readIlluminant(dir, "CIE-A.sp", cie.a, error) ||
        !readThreeSpectra(dir, "/ref/CIE-1986-daylight-SPD.cmf", "the daylight basis", cie.s0, cie.s1, cie.s2, error))
        return std::nullopt;
    return cie;
}

Spectrum daylight(const CieData& cie, double cct)
{
    // CIE daylight locus (CIE 15), with the 1.4388/1.4380 correction of c2.
    double t = cct * 1.4388 / 1.4380;
    // The two polynomials are split at 7000 K, tested on the corrected t. For 6500 K, t is about
    // 6503.6, giving x = 0.3127 and y = 0.3291.
    double x = t <= 7000.0 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                           : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
    double y = -3.000 * x * x + 2.870 * x - 0.275;
    double m = 0.0241 + 0.2562 * x - 0.7341 * y;
    // m1 and m2 weight S1 and S2 so that the mixture has chromaticity x, y. S0 keeps weight 1, so
    // the spectrum is relative power without an absolute scale.
    double m1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / m;
    double m2 = (0.0300 - 31.4424 * x + 30.0717 * y) / m;
    Spectrum r;
    for (int i = 0; i < kBands; ++i)
        r[i] = cie.s0[i] + m1 * cie.s1[i] + m2 * cie.s2[i];
    return r;
}

Vec3 spectrumToXyzRaw(const CieData& cie, const Spectrum& p)
{
    return {dot(cie.xBar, p), dot(cie.yBar, p), dot(cie.zBar, p)};
}

Vec3 spectrumToXyz(const CieData& cie, const Spectrum& power, const Spectrum& white)
{
    // Scales so that the white itself has Y = 1; its own Y sum must not be zero.
    double k = 1.0 / dot(cie.yBar, white);
    Vec3 r = spectrumToXyzRaw(cie, power);
    return {r[0] * k, r[1] * k, r[2] * k};
}

// Y is fixed at 1 and y must not be zero. For 0.3127, 0.3290 the result is about 0.9505, 1,
// 1.0891.
Vec3 xyzFromChromaticity(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

Vec3 chromaticity(const Vec3& xyz)
{
    double s = xyz[0] + xyz[1] + xyz[2];
    // The third element is the luminance Y carried through, not the z chromaticity.
    return {xyz[0] / s, xyz[1] / s, xyz[1]};
}

Mat3 bradford(const Vec3& fromWhite, const Vec3& toWhite)
{
    const Mat3 mb = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    Vec3 a = mul(mb, fromWhite), b = mul(mb, toWhite);
    // Each cone response is scaled by the ratio of the two whites, so fromWhite lands on toWhite
    // up to rounding. fromWhite must have no zero response.
    Mat3 d = diagonal({b[0] / a[0], b[1] / a[1], b[2] / a[2]});
    return mul(fixedInverse(mb), mul(d, mb));
}

namespace {
double labF(double t)
{
    const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    // The branches meet at t = e: the cube root is 6/29, and k * e = 8 gives 24/116, the same
    // number.
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}
double labFInv(double f)
{
    const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    double t = f * f * f;
    // Testing the cube of f against e switches at the same point as labF, f = 6/29, so the two
    // functions undo each other on both branches.
    return t > e ? t : (116.0 * f - 16.0) / k;
}
}  // namespace

Vec3 xyzToLab(const Vec3& xyz, const Vec3& w)
{
    double fx = labF(xyz[0] / w[0]), fy = labF(xyz[1] / w[1]), fz = labF(xyz[2] / w[2]);
    // The white gives fy = 1 and L = 100; Y = 0 gives fy = 16/116 and L = 0.
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Vec3 labToXyz(const Vec3& lab, const Vec3& w)
{
    double fy = (lab[0] + 16.0) / 116.0;
    double fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
    return {w[0] * labFInv(fx), w[1] * labFInv(fy), w[2] * labFInv(fz)};
}

double labChroma(const Vec3& lab) { return std::hypot(lab[1], lab[2]); }

double correlatedColourTemperature(const Vec3& xyz)
{
    Vec3 c = chromaticity(xyz);
    // McCamy's cubic approximation, meant for colours near the white locus. For 0.3127, 0.3290, n
    // is about 0.1348 and the result about 6505 K.
    double n = (c[0] - 0.3320) / (0.1858 - c[1]);
    return 449.0 * n * n * n + 3525.0 * n * n + 6823.3 * n + 5520.33;
}

namespace {
// RGB-to-XYZ matrix of a set of primaries and white (chromaticities).
Mat3 rgbToXyzMatrix(double rx, double ry, double gx, double gy, double bx, double by, double wx, double wy)
{
    Vec3 r = xyzFromChromaticity(rx, ry), g = xyzFromChromaticity(gx, gy), b = xyzFromChromaticity(bx, by);
    Mat3 p = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    // Solves for the amounts of the three primaries that add up to the white at Y = 1. Multiplying
    // column j by s[j] then makes RGB 1, 1, 1 give exactly that white, up to rounding.
    Vec3 s = mul(fixedInverse(p), xyzFromChromaticity(wx, wy));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p[i][j] *= s[j];
    return p;
}
}  // namespace

// The blue primary has a negative y, so it is no real colour. Its column starts with Y = 1 and
// gets a negative scale from the white equation, which is expected.
Mat3 awg3ToXyz() { return rgbToXyzMatrix(0.6840, 0.3130, 0.2210, 0.8480, 0.0861, -0.1020, 0.3127, 0.3290); }
Mat3 xyzToAwg3() { return fixedInverse(awg3ToXyz()); }
Mat3 rec709ToXyz() { return rgbToXyzMatrix(0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290); }
Mat3 xyzToRec709() { return fixedInverse(rec709ToXyz()); }
Vec3 d65WhiteXyz() { return xyzFromChromaticity(0.3127, 0.3290); }

double logc3Encode(double x)
{
    // Both pieces give about 0.14966 at the cut, which is the cut logc3Decode uses. Mid grey 0.18
    // encodes to about 0.391.
    if (x > 0.010591)
        return 0.385537 + 0.2471896 * std::log10(std::max(5.55556 * x + 0.052272, 1e-6));
    return 5.367655 * x + 0.092809;
}

double logc3Decode(double c)
{
    if (c > 0.1496582)
        return (std::pow(10.0, (c - 0.385537) / 0.2471896) - 0.052272) / 5.55556;
    // Codes below 0.092809 decode to negative light, so small negative values survive an encode
    // and decode.
    return (c - 0.092809) / 5.367655;
}

// The clamp keeps pow from a negative base, which would give NaN; values outside 0 to 1 therefore
// do not survive a round trip.
double bt1886Encode(double l) { return std::pow(std::clamp(l, 0.0, 1.0), 1.0 / 2.4); }
double bt1886Decode(double v) { return std::pow(std::clamp(v, 0.0, 1.0), 2.4); }

std::optional<Vec3> solveNewton3(const std::function<Vec3(const Vec3&, Mat3&)>& residual, Vec3 x, double tolerance,
                                 int maxSteps, std::string& error)
{
    for (int step = 0; step < maxSteps; ++step) {
        // Cleared for each step, so residual may write just the non-zero derivatives, with row i
        // for residual i and column k for x[k].
        Mat3 jac{};
        Vec3 r = residual(x, jac);
        // Tested before the inversion, so a solution already reached is returned even if its
        // Jacobian is singular. Running out of steps also returns x, so a value alone does not
        // prove the tolerance was met.
        if (std::max({std::fabs(r[0]), std::fabs(r[1]), std::fabs(r[2])}) < tolerance)
            break;
        std::optional<Mat3> inv = inverse(jac, error);
        if (!inv)
            return std::nullopt;
        Vec3 move = mul(*inv, r);
        for (int k = 0; k < 3; ++k)
            x[k] -= move[k];
    }
    return x;
}

}  // namespace filmlab
