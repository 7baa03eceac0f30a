// The prepared frame against the per-tap kernel helpers it is built from: every blur's taps lie in
// the table, hold the helper's weights in tap order and sum to the sums the passes divide by, also
// at the largest window and on frames whose pixels are not square.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pipeline/PreparedFrame.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/halation.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;

namespace {

// Walks the taps from -halfWindow to +halfWindow and compares each stored group of four floats
// with what the callback returns for that distance. The callback gets its parameters through ctx,
// which must point to the struct that callback casts to. A failed ASSERT leaves only this helper,
// so the caller goes on to the next blur.
void expectTaps(const PreparedFrame& f, const LBBlurTaps& k, const char* what, float4 (*weight)(int, const void*),
                const void* ctx)
{
    SCOPED_TRACE(what);
    ASSERT_GE(k.halfWindow, 0);
    ASSERT_GE(k.first, 0);
    // Each tap takes four floats, so a half window of 2 needs 4 * 5 = 20 floats from first on.
    // Checking this before the loop keeps the reads below inside the counted table.
    ASSERT_LE(k.first + 4 * (2 * k.halfWindow + 1), f.head.tapFloats);
    float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int d = -k.halfWindow; d <= k.halfWindow; ++d) {
        const float4 w = weight(d, ctx);
        // Tap -halfWindow sits at offset 0; with a half window of 2, the centre tap starts at
        // float 8.
        const float* got = f.tapsOf(k) + 4 * (d + k.halfWindow);
        const float want[4] = {w.x, w.y, w.z, w.w};
        // The comparison is bit for bit, with no tolerance: even 0.0f against -0.0f would fail.
        ASSERT_EQ(std::memcmp(got, want, sizeof want), 0) << "tap " << d;
        // Float addition depends on order, so the sum must be built in ascending tap order to
        // match the stored one bit for bit.
        sum += w;
    }
    const float sums[4] = {sum.x, sum.y, sum.z, sum.w};
    EXPECT_EQ(std::memcmp(k.sum, sums, sizeof sums), 0);
}

struct HalationCtx {
    float4 inv;
};
float4 halationWeight(int d, const void* ctx)
{
    return halation_tap_weights(d, static_cast<const HalationCtx*>(ctx)->inv);
}

struct DetailCtx {
    float sigma;
    int halfWindow;
};
float4 detailWeight(int d, const void* ctx)
{
    const auto* c = static_cast<const DetailCtx*>(ctx);
    const float w = detail_tap_weight(d, c->sigma, c->halfWindow);
    // The detail weight is a single scalar; repeating it in all four lanes gives it the same
    // layout as the per-channel halation weights.
    return make_float4(w, w, w, w);
}

}  // namespace

TEST(PreparedFrame, BlurTapsAreTheKernelWeightsInTapOrder)
{
    struct Case {
        const char* what;
        int width, height;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(LumbraParams&);
    } cases[] = {
        {"defaults", 1920, 1080, [](LumbraParams&) {}},
        {"exponential physical halation", 640, 360,
         [](LumbraParams& p) {
             p.halationStyle = 1;
             p.halationBlurType = 1;
         }},
        {"widest halation window", 200000, 10, [](LumbraParams& p) { p.halationBlurAmt = 30.0f; }},
        {"anamorphic pixels, detail at its extremes", 1280, 720,
         [](LumbraParams& p) {
             p.pixelAspect = 2.0f;
             p.stockMtf = 2.0f;
             p.stockSharpen = 0.0f;
         }},
        {"every stage off", 16, 9,
         [](LumbraParams& p) {
             p.enableHalation = 0;
             p.enableFilmStock = 0;
             p.enableFilmGrain = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh record, so one case's settings can't leak into the next.
        LumbraParams p = lbtest::panelDefaultRecord();
        c.set(p);
        const PreparedFrame f = prepareFrame(p, c.width, c.height);

        // The w component alone sets the half window of each axis, while the inverse widths are
        // taken from all four components.
        const float4 sh = halation_sigmas_h(&p, c.width), sv = halation_sigmas(&p, c.width);
        EXPECT_EQ(f.head.halationH.halfWindow, halation_half_window(sh.w));
        EXPECT_EQ(f.head.halationV.halfWindow, halation_half_window(sv.w));
        const HalationCtx hh{halation_inv_widths(sh)}, hv{halation_inv_widths(sv)};
        expectTaps(f, f.head.halationH, "halation H", halationWeight, &hh);
        expectTaps(f, f.head.halationV, "halation V", halationWeight, &hv);

        const float3 dh = stock_detail_sigmas_h(&p, c.width), dv = stock_detail_sigmas(&p, c.width);
        // The x component gives the narrow blur and z the wide one, each with a half window of its
        // own.
        const DetailCtx nh{dh.x, detail_half_window(dh.x)}, wh{dh.z, detail_half_window(dh.z)};
        const DetailCtx nv{dv.x, detail_half_window(dv.x)}, wv{dv.z, detail_half_window(dv.z)};
        EXPECT_EQ(f.head.detailNarrowH.halfWindow, nh.halfWindow);
        EXPECT_EQ(f.head.detailWideV.halfWindow, wv.halfWindow);
        expectTaps(f, f.head.detailNarrowH, "detail narrow H", detailWeight, &nh);
        expectTaps(f, f.head.detailWideH, "detail wide H", detailWeight, &wh);
        expectTaps(f, f.head.detailNarrowV, "detail narrow V", detailWeight, &nv);
        expectTaps(f, f.head.detailWideV, "detail wide V", detailWeight, &wv);
        // expectTaps bounds its reads by tapFloats, so that count has to equal the real length of
        // the table.
        EXPECT_EQ(f.head.tapFloats, int(f.taps.size()));

        // The GPU reads the same bytes: the record, then the table.
        const std::vector<unsigned char> bytes = preparedFrameBytes(f);
        // The size has to hold before the comparisons below, which read that many bytes.
        ASSERT_EQ(bytes.size(), sizeof(LBPreparedFrame) + f.taps.size() * sizeof(float));
        EXPECT_EQ(std::memcmp(bytes.data(), &f.head, sizeof f.head), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + sizeof f.head, f.taps.data(), f.taps.size() * sizeof(float)), 0);
    }
}

// The grain PSF of each axis comes from the frame's geometry: its window clamped to 1..64 taps a side,
// the weights beyond it zero, and the norm the floored sum the passes divide by.
TEST(PreparedFrame, GrainPsfFollowsTheGeometryOfEachAxis)
{
    LumbraParams p = lbtest::panelDefaultRecord();
    // A non-square pixel gives the two axes different windows; with equal ones, swapped horizontal
    // and vertical data could pass unnoticed.
    p.pixelAspect = 1.5f;
    p.grainSize = 3.0f;
    p.grainSoftness = 1.0f;
    const PreparedFrame f = prepareFrame(p, 3840, 2160);
    const LBGrainGeometry& g = f.head.grain;
    struct Axis {
        const char* what;
        // This refers into f, which must outlive the array.
        const LBGrainPsf& psf;
        int halfWin;
        float sigma, gain;
    } axes[] = {{"horizontal", f.head.grainPsfH, g.halfWinH, g.sigmaH, g.gainH},
                {"vertical", f.head.grainPsfV, g.halfWin, g.sigma, g.gain}};
    EXPECT_NE(g.halfWinH, g.halfWin) << "the axes must differ for this case to see a swap";
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(a.psf.halfWin, a.halfWin);
        EXPECT_EQ(a.psf.gain, a.gain);
        float norm = 0.0f;
        // Runs over the whole fixed array, not just the window, so the unused tail is checked too.
        // With halfWin 3, i = 0 is distance -3, i = 6 is +3, and from i = 7 on the weight must be
        // zero.
        for (int i = 0; i < 2 * LB_GRAIN_PSF_MAX_HALF_WIN + 1; ++i) {
            const int d = i - a.psf.halfWin;
            const float want = d <= a.psf.halfWin ? grain_psf_weight(d, a.sigma) : 0.0f;
            ASSERT_EQ(a.psf.w[i], want) << i;
            norm += want;
        }
        // The floor keeps the divisor above zero even if the weights were to sum to nothing.
        EXPECT_EQ(a.psf.norm, lb_fmaxf(norm, 0.000001f));
    }
}
