// What real hosts expect of the effect's frames, through our host on the built bundle: output that
// varies with time says so (and a caching host then renders every time anew), non-square pixels
// get round glows, and proxy renders carry the full render's grain scaled down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "ofxImageEffect.h"

using lumbra::host::Image;
using lumbra::host::ParamValue;
using lumbra::host::RenderRequest;
using lumbra::host::RenderResult;

namespace {

Image flatFrame(int w, int h, float v)
{
    Image img = Image::make(w, h, v);
    for (size_t i = 3; i < img.pixels.size(); i += 4)
        img.pixels[i] = 1.0f;
    return img;
}

class FrameGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        bundle = lumbra::host::Bundle::open(LUMBRA_TEST_BUNDLE_DIR, error);
        ASSERT_NE(bundle, nullptr) << error;
        plugin = bundle->plugin("com.lumbra.LumbraProPlus");
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        freshInstance();
    }
    // A new instance with every parameter at its default.
    void freshInstance()
    {
        instance.reset();
        OfxStatus status = kOfxStatFailed;
        instance = plugin->createInstance(kOfxImageEffectContextFilter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        for (const auto& call : lumbra::host::rejectedCalls())
            ADD_FAILURE() << lumbra::host::describe(call);
        lumbra::host::clearRejectedCalls();
        instance.reset();
        bundle.reset();
    }

    void set(const std::string& name, double v)
    {
        ASSERT_EQ(instance->setValue(name, ParamValue{v}), kOfxStatOK) << name;
    }

    Image render(const Image& src, RenderRequest r = {}, RenderResult* result = nullptr)
    {
        Image out = Image::make(src.width(), src.height());
        const RenderResult res = instance->render(src, out, r);
        EXPECT_EQ(res.status, kOfxStatOK);
        if (result)
            *result = res;
        return out;
    }

    std::unique_ptr<lumbra::host::Bundle> bundle;
    lumbra::host::Plugin* plugin = nullptr;
    std::unique_ptr<lumbra::host::Instance> instance;
};

// ---- frame varying ----------------------------------------------------------------------------

TEST_F(FrameGeometryTest, AnimatedGrainSaysItVariesAndIsNotServedFromAnotherTimesCache)
{
    set("enableFilmGrain", 1);
    set("grainStrength", 0.8);
    const Image src = flatFrame(48, 32, 0.4f);
    RenderRequest r;
    r.useCache = true;

    RenderResult res;
    r.time = 1;
    const Image t1 = render(src, r, &res);
    EXPECT_FALSE(res.fromCache);
    r.time = 2;
    const Image t2 = render(src, r, &res);
    EXPECT_FALSE(res.fromCache) << "a frame-varying output came from the cache of another time";
    EXPECT_NE(t1.pixels, t2.pixels) << "the grain froze";
    r.time = 1;
    EXPECT_EQ(render(src, r, &res).pixels, t1.pixels);
    EXPECT_TRUE(res.fromCache);  // the same time may come from the cache

    // Still grain: the same frame at every time, so the cache may serve another time.
    set("grainAnimate", 0);
    r.time = 3;
    const Image still = render(src, r, &res);
    EXPECT_FALSE(res.fromCache);
    r.time = 4;
    EXPECT_EQ(render(src, r, &res).pixels, still.pixels);
    EXPECT_TRUE(res.fromCache);
}

TEST_F(FrameGeometryTest, FrameVaryingFollowsTheParametersThatDecideIt)
{
    struct Case {
        const char* what;
        const char* name;
        double value;
        bool varies;
    };
    const Case cases[] = {
        {"defaults: grain on and animated", nullptr, 0, true},
        {"grain off", "enableFilmGrain", 0, false},
        {"grain too weak to show", "grainStrength", 0.0004, false},
        {"still grain", "grainAnimate", 0, false},
        {"bypassed", "bypass", 1, false},
        {"mixed out", "masterMix", 0, false},
        {"another control", "exposureStops", 1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshInstance();
        set("enableFilmGrain", 1);
        if (c.name)
            set(c.name, c.value);
        OfxStatus s = kOfxStatFailed;
        EXPECT_EQ(instance->clipPreferences(&s).frameVarying, c.varies);
        EXPECT_EQ(s, kOfxStatOK);
    }
    // A strength keyframed from 0 up varies at some times, whatever it is at the current one.
    freshInstance();
    ASSERT_EQ(instance->setValueAtTime("grainStrength", 0, ParamValue{0.0}), kOfxStatOK);
    ASSERT_EQ(instance->setValueAtTime("grainStrength", 10, ParamValue{0.5}), kOfxStatOK);
    EXPECT_TRUE(instance->clipPreferences().frameVarying);
}

TEST_F(FrameGeometryTest, OutputKeepsTheSourcePixelAspect)
{
    RenderRequest r;
    r.pixelAspect = 2.0;
    render(flatFrame(8, 8, 0.4f), r);
    const auto prefs = instance->clipPreferences();
    EXPECT_EQ(prefs.outputPixelAspect, 2.0);
    EXPECT_EQ(prefs.outputPremultiplication, kOfxImageUnPreMultiplied);
}

// ---- pixel aspect -------------------------------------------------------------------------------

// How far the glow reaches from the centre along a row and along a column: the farthest pixel
// whose difference from the glow-free render exceeds a twentieth of the largest difference.
struct GlowExtent {
    int horizontal = 0, vertical = 0;
};

GlowExtent glowExtent(const Image& with, const Image& without, int cx, int cy)
{
    auto diff = [&](int x, int y) { return std::fabs(with.at(x, y)[0] - without.at(x, y)[0]); };
    float peak = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            peak = std::max(peak, diff(x, y));
    GlowExtent e;
    for (int x = 0; x < with.width(); ++x)
        if (diff(x, cy) > 0.05f * peak)
            e.horizontal = std::max(e.horizontal, std::abs(x - cx));
    for (int y = 0; y < with.height(); ++y)
        if (diff(cx, y) > 0.05f * peak)
            e.vertical = std::max(e.vertical, std::abs(y - cy));
    return e;
}

// A light that is round in the picture: on pixels twice as wide as high it spans half as many
// columns as rows, and so must its glow.
TEST_F(FrameGeometryTest, RoundLightOnWidePixelsGetsARoundGlow)
{
    set("enableFilmGrain", 0);
    set("halationBlurAmt", 30);  // a radius of 3 % of the width: 16 pixels
    const int w = 640, h = 200, cx = 320, cy = 100;
    const double aspect = 2.0, radius = 6.0;
    Image src = flatFrame(w, h, 0.15f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - cx) * aspect, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius)
                std::fill(src.at(x, y), src.at(x, y) + 3, 0.95f);
        }
    RenderRequest r;
    r.pixelAspect = aspect;
    const Image with = render(src, r);
    set("enableHalation", 0);
    const Image without = render(src, r);
    const GlowExtent e = glowExtent(with, without, cx, cy);
    ASSERT_GT(e.vertical, 3 * radius) << "the glow should reach well beyond the light";
    EXPECT_NEAR(double(e.horizontal) / e.vertical, 1.0 / aspect, 0.06)
        << e.horizontal << " columns, " << e.vertical << " rows";
}

// ---- render scale -------------------------------------------------------------------------------

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

struct GrainStats {
    double rms = 0;
    double peakFrequency = 0;  // cycles per pixel of the full-resolution frame
    double meanFrequency = 0;  // the same, power-weighted mean
};

// Green channel of the n x n square at the frame's lower left: its RMS about the mean, and where
// the power of its 2-D spectrum, summed over rings of equal frequency, peaks and is centred.
GrainStats grainStats(const Image& img, int n, double renderScale)
{
    std::vector<std::complex<double>> a(size_t(n) * n);
    double mean = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mean += img.at(x, y)[1];
    mean /= double(n) * n;
    GrainStats s;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double v = img.at(x, y)[1] - mean;
            a[size_t(y) * n + x] = v;
            s.rms += v * v;
        }
    s.rms = std::sqrt(s.rms / (double(n) * n));
    std::vector<std::complex<double>> line(n);
    for (int y = 0; y < n; ++y) {
        std::copy(a.begin() + size_t(y) * n, a.begin() + size_t(y + 1) * n, line.begin());
        fft(line);
        std::copy(line.begin(), line.end(), a.begin() + size_t(y) * n);
    }
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            line[y] = a[size_t(y) * n + x];
        fft(line);
        for (int y = 0; y < n; ++y)
            a[size_t(y) * n + x] = line[y];
    }
    std::vector<double> ring(n / 2, 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int fx = x <= n / 2 ? x : x - n, fy = y <= n / 2 ? y : y - n;
            const int k = int(std::lround(std::sqrt(double(fx * fx + fy * fy))));
            if (k > 0 && k < n / 2)
                ring[k] += std::norm(a[size_t(y) * n + x]);
        }
    // The grain's three octaves make one broad hump; its peak is found on the ring sums smoothed
    // over 0.006 cycles per full-resolution pixel (the same number of rings at every scale, since
    // a proxy's square covers the same part of the picture), and its centroid is steadier still.
    const double smoothing = 0.006 * n / renderScale;
    int best = 1;
    double bestPower = -1, total = 0, moment = 0;
    for (int k = 1; k < n / 2; ++k) {
        double p = 0;
        for (int j = 1; j < n / 2; ++j)
            p += ring[j] * std::exp(-double((j - k) * (j - k)) / (2 * smoothing * smoothing));
        if (p > bestPower)
            bestPower = p, best = k;
        total += ring[k];
        moment += ring[k] * k;
    }
    s.peakFrequency = double(best) / n * renderScale;
    s.meanFrequency = moment / total / n * renderScale;
    return s;
}

// At render scales 0.5 and 0.25 a flat grey frame carries the full render's grain, scaled down:
// the same RMS and the same spatial frequency, counted in pixels of the full frame.
TEST_F(FrameGeometryTest, ProxyGrainIsTheFullGrainScaledDown)
{
    set("enableFilmGrain", 1);
    set("grainStrength", 1.0);
    set("grainPreset", 3);  // Super 8mm: cells large enough to survive a quarter-size proxy
    set("grainSize", 3.0);
    set("grainSaturation", 0);
    set("grainRoughness", 0);  // the fine octave dominates, so the spectrum has one clear peak
    set("grainAnimate", 0);
    const int fullW = 1920, fullH = 1080, fullSquare = 1024;
    const GrainStats full = grainStats(render(flatFrame(fullW, fullH, 0.4f)), fullSquare, 1.0);
    ASSERT_GT(full.rms, 0.002);
    for (double scale : {0.5, 0.25}) {
        SCOPED_TRACE(scale);
        RenderRequest r;
        r.renderScale = scale;
        const Image proxy = render(flatFrame(int(fullW * scale), int(fullH * scale), 0.4f), r);
        const GrainStats s = grainStats(proxy, int(fullSquare * scale), scale);
        EXPECT_NEAR(s.rms / full.rms, 1.0, 0.10);
        EXPECT_NEAR(s.peakFrequency / full.peakFrequency, 1.0, 0.10)
            << "peak at " << s.peakFrequency << " cycles per full-resolution pixel, full render " << full.peakFrequency;
        EXPECT_NEAR(s.meanFrequency / full.meanFrequency, 1.0, 0.10)
            << "centred at " << s.meanFrequency << " cycles per full-resolution pixel, full render "
            << full.meanFrequency;
    }
}

// ---- the project's format ------------------------------------------------------------------

// A picture defined at every pixel coordinate: soft gradients with bright patches that glow.
Image pictureOver(int x1, int y1, int x2, int y2)
{
    Image img;
    img.x1 = x1, img.y1 = y1, img.x2 = x2, img.y2 = y2;
    img.pixels.resize(size_t(x2 - x1) * size_t(y2 - y1) * 4);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            float* px = img.at(x, y);
            const bool patch = ((x + 4000) / 97) % 5 == 0 && ((y + 4000) / 61) % 4 == 0;
            const float base = 0.35f + 0.2f * std::sin(0.013f * float(x)) * std::cos(0.021f * float(y));
            px[0] = patch ? 0.92f : base;
            px[1] = patch ? 0.88f : base * 0.9f + 0.04f;
            px[2] = patch ? 0.85f : base * 0.8f + 0.08f;
            px[3] = 1.0f;
        }
    return img;
}

// A plate with an overscan data window around its display window renders, away from the data
// window's edges, the look of the plate that is only the display window: grain at the same pixel
// coordinates, halation, detail and grain sized by the format, not by the data window.
TEST_F(FrameGeometryTest, OverscanRendersThePictureOfTheDisplayWindow)
{
    set("grainStrength", 1.0);  // grain, halation and detail are on at the defaults
    const int w = 1920, h = 1080, ox = 64, oy = 36;
    // The defaults' widest blur reach at this size: halation 8, detail 3 + 3, grain PSF 2 pixels.
    const int margin = 16;
    RenderRequest r;
    r.time = 3;
    r.formatX1 = 0, r.formatY1 = 0, r.formatX2 = w, r.formatY2 = h;

    const Image display = pictureOver(0, 0, w, h);
    Image plain = Image::make(w, h);
    ASSERT_EQ(instance->render(display, plain, r).status, kOfxStatOK);

    const Image overscan = pictureOver(-ox, -oy, w + ox, h + oy);
    Image wide = pictureOver(-ox, -oy, w + ox, h + oy);
    ASSERT_EQ(instance->render(overscan, wide, r).status, kOfxStatOK);

    double worst = 0;
    int farOff = 0;
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x)
            for (int c = 0; c < 4; ++c) {
                const double d = std::fabs(double(wide.at(x, y)[c]) - plain.at(x, y)[c]);
                worst = std::max(worst, d);
                farOff += d > 1e-5;
            }
    EXPECT_EQ(farOff, 0) << "worst difference " << worst;
    // The overscan itself is rendered too, not left as it came.
    EXPECT_NE(wide.at(-ox, -oy)[0], overscan.at(-ox, -oy)[0]);
}

}  // namespace
