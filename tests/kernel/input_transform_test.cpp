// The input transform against the camera makers' formulas evaluated in double precision here, from
// the published constants (compound constants derived, not folded), so that a wrong constant, a
// wrong branch or a wrong matrix in the float kernel shows.
#include "pipeline/kernel/input_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Relative tolerance of a float curve against its double formula: a few float roundings, amplified
// by the exponentials (an exponent of up to ~10 carries ~1e-6 of relative error into the result).
constexpr double kRel = 2e-5;
// The absolute part keeps the tolerance from vanishing where a curve crosses zero. At an expected
// 0.18 the two parts give 2e-6 + 3.6e-6 = 5.6e-6, and at an expected 0 the 2e-6 stands alone.
constexpr double kAbs = 2e-6;

// The tolerance is scaled by the reference value, not by the result under test. x only labels the
// failure message.
void expectClose(double got, double want, const char* what, double x)
{
    EXPECT_NEAR(got, want, kAbs + kRel * std::fabs(want)) << what << " at x = " << x;
}

// ---- Reference curves in double ----

double refLinearToLogc3(double x)
{
    // On the log branch the argument is already above 0.11, so the 1e-6 floor does not alter a
    // value there. Scene 0.18 gives log10(1.052273) * 0.2471896 + 0.385537 = 0.391007, the grey
    // that the edge value test expects.
    return x > 0.010591 ? 0.385537 + 0.2471896 * std::log10(std::fmax(5.55556 * x + 0.052272, 1e-6))
                        : 5.367655 * x + 0.092809;
}
// The cut is the encoder's own cut carried through its linear segment: 5.367655 * 0.010591 +
// 0.092809 = 0.149658. Changing one cut without the other would break the round trip near the
// joint.
double refLogc3ToLinear(double x)
{
    return x > 0.1496582 ? (std::pow(10.0, (x - 0.385537) / 0.2471896) - 0.052272) / 5.55556
                         : (x - 0.092809) / 5.367655;
}
// The cut here is a code value, 10.44426855 * 0.00262409 = 0.0274067, which is where the encoder
// below leaves its linear segment.
double refDwgToLinear(double x) { return x > 0.02740668 ? std::exp2(x / 0.07329248 - 7.0) - 0.0075 : x / 10.44426855; }
double refLinearToDwg(double x)
{
    return x > 0.00262409 ? 0.07329248 * (std::log2(std::fmax(x + 0.0075, 1e-6)) + 7.0) : 10.44426855 * x;
}
// Both segments give 0.01125 at code 171.21 of 1023. Code 420 makes the power 1, so it decodes to
// 0.19 - 0.01 = 0.18.
double refSlog3(double x)
{
    return x >= 171.2102946929 / 1023.0 ? std::pow(10.0, (1023.0 * x - 420.0) / 261.5) * (0.18 + 0.01) - 0.01
                                        : (1023.0 * x - 95.0) * 0.01125 / (171.2102946929 - 95.0);
}
// s and t are the slope and the value of the exponential segment at code 0, so the linear toe
// continues it as a tangent, with no step and no kink. Code c, 95/1023, makes the exponent 6 and
// decodes to 0.
double refLogc4(double x)
{
    const double a = (std::exp2(18.0) - 16.0) / 117.45;
    const double b = (1023.0 - 95.0) / 1023.0;
    const double c = 95.0 / 1023.0;
    const double s = (7.0 * std::log(2.0) * std::exp2(7.0 - 14.0 * c / b)) / (a * b);
    const double t = (std::exp2(14.0 * (-c / b) + 6.0) - 64.0) / a;
    return x >= 0.0 ? (std::exp2(14.0 * (x - c) / b + 6.0) - 64.0) / a : x * s + t;
}
// Both branches give -0.01 at code 0, so scene zero lies at a positive code, near 0.0916.
double refRed(double x)
{
    return x < 0.0 ? x / 15.1927 - 0.01 : (std::pow(10.0, x / 0.224282) - 1.0) / 155.975327 - 0.01;
}
double refRec709(double x) { return x < 0.0 ? 0.0 : std::pow(x, 2.4); }
double refVlog(double x) { return x < 0.181 ? (x - 0.125) / 5.6 : std::pow(10.0, (x - 0.598206) / 0.241514) - 0.00873; }
// The curve is odd about code 0.092864125: codes equally far above and below it decode to opposite
// values, and the code itself to 0. The factor 0.9 scales both halves alike.
double refCanonLog2(double x)
{
    const double l = x < 0.092864125 ? -(std::pow(10.0, (0.092864125 - x) / 0.24136077) - 1.0) / 87.09937546
                                     : (std::pow(10.0, (x - 0.092864125) / 0.24136077) - 1.0) / 87.09937546;
    return 0.9 * l;
}
// Three segments, so two joints. The straight middle one runs from -0.014 to 0.014 before the
// factor 0.9. The curve table has room for a single cut and lists the lower; the continuity test
// adds the upper.
double refCanonLog3(double x)
{
    double l;
    if (x < 0.097465473)
        l = -(std::pow(10.0, (0.12783901 - x) / 0.36726845) - 1.0) / 14.98325;
    else if (x <= 0.15277891)
        l = (x - 0.12512219) / 1.9754798;
    else
        l = (std::pow(10.0, (x - 0.12240537) / 0.36726845) - 1.0) / 14.98325;
    return 0.9 * l;
}
// The maker's decode: the black offset on the cubic segment only.
double refNlog(double x)
{
    // At code 452 the cubic gives (452/650)^3 - 0.0075 = 0.32876 and the exponential gives
    // exp(-167/150) = 0.32846, so the constants themselves leave a step of about 0.0003.
    if (x < 452.0 / 1023.0) {
        const double t = x / (650.0 / 1023.0);
        return t * t * t - 0.0075;
    }
    return std::exp((x - 619.0 / 1023.0) / (150.0 / 1023.0));
}
// pt is the code of scene value rt: 47.28711236 * 0.06641088^2 = 0.208555. The square root segment
// undoes c * (r - r0)^2 and returns exactly r0 at code 0, so it meets the constant below. A NaN
// fails both comparisons and also ends at r0.
double refAppleLog(double x)
{
    const double r0 = -0.05641088, rt = 0.01, c = 47.28711236, b = 0.00964052, g = 0.08550479, d = 0.69336945;
    const double pt = c * (rt - r0) * (rt - r0);
    if (x >= pt)
        return std::exp2((x - d) / g) - b;
    if (x >= 0.0)
        return std::sqrt(x / c) + r0;
    return r0;
}
// The form shared by both F-Log curves: a straight segment below the cut, which is a code value,
// and a power of ten from it upwards. Only the constants differ between the callers.
double refFlogWith(double x, double a, double b, double c, double d, double e, double f, double cut)
{
    return x < cut ? (x - f) / e : std::pow(10.0, (x - d) / c) / a - b / a;
}
double refFlog(double x)
{
    return refFlogWith(x, 0.555556, 0.009468, 0.344676, 0.790453, 8.735631, 0.092864, 0.100537775);
}
double refFlog2(double x)
{
    return refFlogWith(x, 5.555556, 0.064829, 0.245281, 0.384316, 8.799461, 0.092864, 0.100686685);
}
// D * 0.005 + E is the code of scene value 0.005, about 0.133884, and both segments decode it to
// 0.005.
double refBmdGen5(double x)
{
    const double A = 0.08692876, B = 0.005494072, C = 0.530013339, D = 8.283605932, E = 0.092465753;
    return x < D * 0.005 + E ? (x - E) / D : std::exp((x - C) / A) - B;
}
double refDlog(double x)
{
    return x <= 0.14 ? (x - 0.0929) / 6.025 : (std::pow(10.0, 3.89616 * x - 2.27752) - 0.0108) / 0.9892;
}

// Pairs a float kernel curve with its double reference. The accuracy test and the continuity test
// both walk the table of these, so a curve added there is covered by both.
struct Curve {
    const char* name;
    float (*kernel)(float);
    double (*reference)(double);
    double cut;  // where the formula changes branch; the grid keeps clear of it
};

// The cut is in the units of the curve's input: scene linear for the two linear_to entries, code
// values for the decodes.
const Curve kCurves[] = {
    {"logc3_to_linear", logc3_to_linear, refLogc3ToLinear, 0.1496582},
    {"linear_to_logc3", linear_to_logc3, refLinearToLogc3, 0.010591},
    {"dwg_to_linear", dwg_to_linear, refDwgToLinear, 0.02740668},
    {"linear_to_dwg", linear_to_dwg, refLinearToDwg, 0.00262409},
    {"slog3_to_linear", slog3_to_linear, refSlog3, 171.2102946929 / 1023.0},
    {"logc4_to_linear", logc4_to_linear, refLogc4, 0.0},
    {"redlog3g10_to_linear", redlog3g10_to_linear, refRed, 0.0},
    {"rec709_24_to_linear", rec709_24_to_linear, refRec709, 0.0},
    {"vlog_to_linear", vlog_to_linear, refVlog, 0.181},
    {"canonlog2_to_linear", canonlog2_to_linear, refCanonLog2, 0.092864125},
    {"canonlog3_to_linear", canonlog3_to_linear, refCanonLog3, 0.097465473},
    {"nlog_to_linear", nlog_to_linear, refNlog, 452.0 / 1023.0},
    {"applelog_to_linear", applelog_to_linear, refAppleLog, 0.208555311},
    {"flog_to_linear", flog_to_linear, refFlog, 0.100537775},
    {"flog2_to_linear", flog2_to_linear, refFlog2, 0.100686685},
    {"bmdgen5_to_linear", bmdgen5_to_linear, refBmdGen5, 0.133883774},
    {"dlog_to_linear", dlog_to_linear, refDlog, 0.14},
};

TEST(InputTransformCurves, MatchTheirFormulasInDoublePrecision)
{
    // Negative code values, both sides of every cut, mid grey, white, and overrange.
    std::vector<double> xs;
    // The grid runs from -0.0963 to 1.3037 in steps of 0.01. The offset of 0.0037 keeps it off
    // round cuts: the samples nearest to 0 are -0.0063 and 0.0037.
    for (int i = -10; i <= 130; ++i)
        xs.push_back(i / 100.0 + 0.0037);
    for (const Curve& c : kCurves) {
        for (double x : xs) {
            // Close to a cut, rounding can put the float kernel and the double reference on
            // different segments, and the comparison would then measure the joint instead of the
            // curve. The joints have their own test below.
            if (std::fabs(x - c.cut) < 1e-4)
                continue;
            // The reference gets the same rounded float as the kernel, so the rounding of the
            // input does not count as an error of the curve.
            const float xf = static_cast<float>(x);
            expectClose(c.kernel(xf), c.reference(xf), c.name, xf);
        }
    }
}

// A step at a segment joint shows as a visible band in every gradient that crosses it.
TEST(InputTransformCurves, AreContinuousWhereTheirSegmentsMeet)
{
    // Second joints of curves already in the table. They go only into this test's copy of the
    // list, since the accuracy test needs no second entry for the same curve.
    const Curve extraCuts[] = {
        {"canonlog3_to_linear upper joint", canonlog3_to_linear, refCanonLog3, 0.15277891},
    };
    std::vector<Curve> all(std::begin(kCurves), std::end(kCurves));
    all.insert(all.end(), std::begin(extraCuts), std::end(extraCuts));
    for (const Curve& c : all) {
        // The cut rounded to float may fall on either side of the kernel's own comparison, so its
        // two float neighbours are evaluated as well.
        const float at = static_cast<float>(c.cut);
        const float below = std::nextafter(at, -1.0f);
        const float above = std::nextafter(at, 2.0f);
        const float lo = c.kernel(below);
        // Whether the cut belongs to the lower or the upper segment depends on the curve's
        // comparison. The larger of the two values is taken so that an upward step shows in either
        // case.
        const float hi = std::fmax(c.kernel(at), c.kernel(above));
        // The makers' own constants leave steps of up to ~1.3e-5 (F-Log); anything visible is far above.
        EXPECT_LE(std::fabs(hi - lo), 2e-5f + 1e-3f * std::fabs(lo)) << c.name << " jumps at " << c.cut;
    }
}

TEST(InputTransformCurves, NLogMeetsItsUpperSegmentWithoutAStep)
{
    const float cut = 452.0f / 1023.0f;
    // One float below the cut still uses the cubic segment, and the cut itself already uses the
    // exponential.
    const float below = nlog_to_linear(std::nextafter(cut, 0.0f));
    const float above = nlog_to_linear(cut);
    // Taking the black offset off the exponential segment too would open a step of 0.0075.
    EXPECT_NEAR(above, below, 5e-4f);
    // Pins the upper side to its absolute value, about 0.32846. The check above alone would also
    // pass if both segments were shifted together.
    EXPECT_NEAR(above, std::exp((452.0 - 619.0) / 150.0), 1e-6);
}

TEST(InputTransformCurves, EdgeValues)
{
    // Mid grey in LogC3 decodes to 0.18 and back.
    const float grey = linear_to_logc3(0.18f);
    EXPECT_NEAR(grey, 0.391007, 1e-5);
    EXPECT_NEAR(logc3_to_linear(grey), 0.18f, 1e-6f);
    // This code lies well above the cut, so the round trip runs through the exponential and the
    // logarithm, not the straight segments.
    EXPECT_NEAR(linear_to_dwg(dwg_to_linear(0.336043f)), 0.336043f, 1e-6f);
    // Apple Log below 0 holds at R0, never below.
    for (float x : {-0.0001f, -0.5f, -1e30f})
        EXPECT_EQ(applelog_to_linear(x), -0.05641088f) << x;
    // LogC4's toe below 0 is linear and finite far out.
    EXPECT_TRUE(std::isfinite(logc4_to_linear(-1e30f)));
    expectClose(logc4_to_linear(-2.0f), refLogc4(-2.0), "logc4 toe", -2.0);
    // Rec.709 2.4 floors negatives at 0 instead of a NaN from the power.
    EXPECT_EQ(rec709_24_to_linear(-0.25f), 0.0f);
}

// ---- The whole transform, curves and matrices ----

struct Space {
    // What the reference needs for one input space. Each row of m yields one output channel from
    // the three decoded channels, and the matrix applies to scene linear values, between the
    // decode and the LogC3 encode.
    int id;
    double (*decode)(double);
    double m[3][3];
};

// Each row sums to 1 within the rounding of its sixth decimal, which keeps neutrals neutral; a
// replacement row has to keep that sum. The two Canon spaces share one matrix, and N-Log, Apple
// Log and the two F-Log spaces share another, so those differ only in their decode.
const Space kSpaces[] = {
    {LB_IDT_SONY_SLOG3_SGAMUT3CINE,
     refSlog3,
     {{0.974435, 0.023802, 0.001763}, {-0.089226, 1.071257, 0.017969}, {-0.035354, 0.038226, 0.997128}}},
    {LB_IDT_ARRI_LOGC4_AWG4,
     refLogc4,
     {{1.138221, -0.144940, 0.006719}, {-0.095585, 1.008229, 0.087357}, {-0.008318, 0.058954, 0.949363}}},
    {LB_IDT_DAVINCI_DWG_INTERMEDIATE,
     refDwgToLinear,
     {{1.140988, -0.127800, -0.013188}, {-0.084755, 1.097935, -0.013180}, {-0.093504, -0.055440, 1.148944}}},
    {LB_IDT_RED_LOG3G10_RWG,
     refRed,
     {{1.193058, -0.214524, 0.021466}, {-0.085618, 1.065702, 0.019916}, {-0.076961, -0.238711, 1.315673}}},
    {LB_IDT_REC709_24,
     refRec709,
     {{0.631321, 0.270801, 0.097878}, {0.036820, 0.793037, 0.170143}, {0.017370, 0.148789, 0.833841}}},
    {LB_IDT_SONY_SLOG3_SGAMUT3,
     refSlog3,
     {{1.135123, -0.150051, 0.014928}, {-0.075528, 1.016898, 0.058629}, {-0.015536, 0.063459, 0.952077}}},
    {LB_IDT_PANASONIC_VLOG,
     refVlog,
     {{1.092002, -0.100674, 0.008672}, {-0.072659, 0.983774, 0.088885}, {-0.014945, 0.053426, 0.961520}}},
    {LB_IDT_CANON_LOG2,
     refCanonLog2,
     {{1.156928, -0.140305, -0.016623}, {-0.095219, 1.085411, 0.009809}, {-0.016732, -0.141620, 1.158352}}},
    {LB_IDT_CANON_LOG3,
     refCanonLog3,
     {{1.156928, -0.140305, -0.016623}, {-0.095219, 1.085411, 0.009809}, {-0.016732, -0.141620, 1.158352}}},
    {LB_IDT_NIKON_NLOG,
     refNlog,
     {{1.012798, -0.074045, 0.061247}, {-0.040722, 0.859682, 0.181040}, {-0.004824, 0.074489, 0.930335}}},
    {LB_IDT_APPLE_LOG,
     refAppleLog,
     {{1.012798, -0.074045, 0.061247}, {-0.040722, 0.859682, 0.181040}, {-0.004824, 0.074489, 0.930335}}},
    {LB_IDT_FUJI_FLOG,
     refFlog,
     {{1.012798, -0.074045, 0.061247}, {-0.040722, 0.859682, 0.181040}, {-0.004824, 0.074489, 0.930335}}},
    {LB_IDT_FUJI_FLOG2,
     refFlog2,
     {{1.012798, -0.074045, 0.061247}, {-0.040722, 0.859682, 0.181040}, {-0.004824, 0.074489, 0.930335}}},
    {LB_IDT_BMD_FILM_GEN5,
     refBmdGen5,
     {{0.961712, 0.009833, 0.028455}, {-0.019592, 1.004979, 0.014613}, {-0.029001, -0.016710, 1.045712}}},
    {LB_IDT_DJI_DLOG,
     refDlog,
     {{1.026716, -0.028572, 0.001856}, {-0.023094, 0.995209, 0.027886}, {-0.019665, -0.014198, 1.033863}}},
};

TEST(InputTransform, EveryCameraSpaceMatchesDecodeMatrixEncodeInDouble)
{
    // The colours are far from neutral on purpose: with rows that sum to 1, equal channels would
    // hide a wrong matrix coefficient.
    const float colours[][3] = {{0.45f, 0.30f, 0.22f},
                                {0.20f, 0.55f, 0.61f},
                                {0.72f, 0.70f, 0.15f},
                                {0.05f, 0.12f, 0.33f},
                                {0.95f, 0.40f, 0.60f}};
    for (const Space& s : kSpaces) {
        for (const auto& c : colours) {
            double lin[3];
            for (int i = 0; i < 3; ++i)
                lin[i] = s.decode(c[i]);
            double want[3];
            for (int r = 0; r < 3; ++r)
                want[r] = refLinearToLogc3(s.m[r][0] * lin[0] + s.m[r][1] * lin[1] + s.m[r][2] * lin[2]);
            // The kernel does decode, matrix and encode in one call, so a failure here with the
            // curve tests passing points to the matrix or to the choice made by the space id.
            const float3 got = apply_idt_to_logc3(make_float3(c[0], c[1], c[2]), s.id);
            const float g[3] = {got.x, got.y, got.z};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(g[i], want[i], 1e-5 + kRel * std::fabs(want[i]))
                    << "space " << s.id << " channel " << i << " of (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
        }
    }
}

// Needs no reference values: equal channels in must come out equal. It catches a matrix row whose
// sum is off, or a decode that differs between channels.
TEST(InputTransform, NeutralStaysNeutralForEveryCamera)
{
    for (int space = 0; space <= 15; ++space) {
        for (float v : {0.05f, 0.2f, 0.391f, 0.6f, 0.9f}) {
            const float3 out = apply_idt_to_logc3(make_float3(v, v, v), space);
            EXPECT_NEAR(out.x, out.y, 2e-6f) << "space " << space << " code " << v;
            EXPECT_NEAR(out.z, out.y, 2e-6f) << "space " << space << " code " << v;
        }
    }
}

TEST(InputTransform, PassthroughIsBitExact)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float3 in = make_float3(-0.37f, 1.75f, nan);
    // The bytes are compared because == would fail for the NaN and would accept 0.0 in place of
    // -0.0. The inputs also include negative and overrange codes, which a clamp would change.
    float3 out = apply_idt_to_logc3(in, LB_IDT_PASSTHROUGH_LOGC3);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    const float3 in2 = make_float3(-inf, -0.0f, inf);
    out = apply_idt_to_logc3(in2, LB_IDT_PASSTHROUGH_LOGC3);
    EXPECT_EQ(std::memcmp(&in2, &out, sizeof in2), 0);
}

// The decode floors negatives at 0 before the matrix, so three different negative inputs all reach
// the encoder as 0 and give its offset, 0.092809. Exact equality holds because nothing is left for
// the matrix to mix.
TEST(InputTransform, Rec709BelowZeroEncodesToLogc3Black)
{
    const float3 out = apply_idt_to_logc3(make_float3(-0.1f, -0.5f, -2.0f), LB_IDT_REC709_24);
    EXPECT_EQ(out.x, linear_to_logc3(0.0f));
    EXPECT_EQ(out.y, linear_to_logc3(0.0f));
    EXPECT_EQ(out.z, linear_to_logc3(0.0f));
    EXPECT_NEAR(out.x, 0.092809f, 1e-7f);
}

// -1 and 16 lie just outside the range 0 to 15 that the other tests walk. Such an id gets neither
// decode nor matrix, only the encode, as the exact comparison per channel shows. The inputs reach
// both segments of the encoder: -0.01 the linear one, 0.18 and 2.5 the logarithmic one.
TEST(InputTransform, UnknownSpaceIsSceneLinearAwg3)
{
    for (int space : {-1, 16, 99}) {
        const float3 out = apply_idt_to_logc3(make_float3(0.18f, -0.01f, 2.5f), space);
        EXPECT_EQ(out.x, linear_to_logc3(0.18f)) << space;
        EXPECT_EQ(out.y, linear_to_logc3(-0.01f)) << space;
        EXPECT_EQ(out.z, linear_to_logc3(2.5f)) << space;
    }
}

TEST(WorkingLinear, ModesAndTheirInverses)
{
    const float3 v = make_float3(0.391f, 0.12f, 0.8f);
    struct Case {
        int mode;
        double (*decode)(double);
        double (*encode)(double);
    };
    for (Case c :
         {Case{LB_LIN_LOGC3, refLogc3ToLinear, refLinearToLogc3}, Case{LB_LIN_DWG, refDwgToLinear, refLinearToDwg}}) {
        // The decode is checked against the reference first. A round trip alone would also pass if
        // both directions shared the same wrong constant.
        const float3 lin = to_working_linear(v, c.mode);
        expectClose(lin.x, c.decode(v.x), "to_working_linear", v.x);
        expectClose(lin.y, c.decode(v.y), "to_working_linear", v.y);
        expectClose(lin.z, c.decode(v.z), "to_working_linear", v.z);
        const float3 back = from_working_linear(lin, c.mode);
        EXPECT_NEAR(back.x, v.x, 2e-6f) << c.mode;
        EXPECT_NEAR(back.y, v.y, 2e-6f) << c.mode;
        EXPECT_NEAR(back.z, v.z, 2e-6f) << c.mode;
    }
    // Mode 2, and any value other than 0 and 1, leaves the log values as they are.
    for (int mode : {int(LB_LIN_NONE), 3, -1}) {
        const float3 a = to_working_linear(v, mode);
        const float3 b = from_working_linear(v, mode);
        // Bitwise, so even a decode and encode that nearly cancel would fail.
        EXPECT_EQ(std::memcmp(&a, &v, sizeof v), 0) << mode;
        EXPECT_EQ(std::memcmp(&b, &v, sizeof v), 0) << mode;
    }
}

// Code values past the top of every curve, up to the float range: the decode holds scene linear at
// its limit instead of overflowing to infinity (and NaN after the matrix), so the encoded result is
// finite and never below that of a dimmer code. NaN goes through as NaN.
TEST(InputTransform, OverflowingCodesHoldAtTheBrightestFiniteResult)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int space = 0; space <= 15; ++space) {
        float previous = -inf;
        // The codes must stay in ascending order, because each result is compared with the one
        // before it.
        for (float code : {4.0f, 8.0f, 12.0f, 40.0f, 1e20f, 3e38f, inf}) {
            const float3 log = apply_idt_to_logc3(make_float3(code, code, code), space);
            // The encoded value is decoded again so that the limit, which is a scene linear value,
            // can be checked directly.
            const float3 lin = to_working_linear(log, LB_LIN_LOGC3);
            for (float v : {lin.x, lin.y, lin.z}) {
                EXPECT_TRUE(std::isfinite(v)) << "space " << space << " code " << code;
                EXPECT_LE(std::fabs(v), LB_SCENE_LINEAR_LIMIT) << "space " << space << " code " << code;
            }
            // Equality is allowed, since codes past the limit all give the same held value.
            EXPECT_GE(lin.y, previous) << "space " << space << " code " << code;
            previous = lin.y;
        }
        // The same at the other end: large negative codes and minus infinity must stay finite
        // through the decode, the matrix and the encode.
        const float3 low = to_working_linear(apply_idt_to_logc3(make_float3(-3e38f, -inf, -1e20f), space), 0);
        for (float v : {low.x, low.y, low.z})
            EXPECT_TRUE(std::isfinite(v)) << "space " << space << " below the range";
        // Apple Log's own comparisons send NaN to its black, as they always did.
        const float3 n = to_working_linear(apply_idt_to_logc3(make_float3(nan, 0.4f, nan), space), LB_LIN_LOGC3);
        // Only the two channels that were NaN on input are checked. A matrix spreads NaN to the
        // middle channel too, while a passthrough leaves it at 0.4, so no single expectation for
        // it fits all spaces.
        if (space != LB_IDT_APPLE_LOG) {
            EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.z)) << "space " << space;
        }
    }
    // Both working decodes hold at the limit; a code inside the range is decoded as before.
    EXPECT_EQ(logc3_to_linear(3e38f), LB_SCENE_LINEAR_LIMIT);
    EXPECT_EQ(dwg_to_linear(3e38f), LB_SCENE_LINEAR_LIMIT);
    EXPECT_EQ(logc3_to_linear(-3e38f), -LB_SCENE_LINEAR_LIMIT);
    // Code 7 decodes to about 1e26, still inside the float range, so the hold must not take effect
    // this early. At that size only the relative tolerance counts.
    expectClose(logc3_to_linear(7.0f), refLogc3ToLinear(7.0), "logc3 below the limit", 7.0);
}

}  // namespace
