// The render action through our host on small frames: identities, the render window, failure
// messages and when they go away, format refusals, abort, and the LUT checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/Objects.h"  // the output clip's format, which no host request sets
#include "host/OpenCLDevice.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "tests/support/ProcessThreads.h"

namespace fs = std::filesystem;
using lumbra::host::Image;
using lumbra::host::ParamValue;
using lumbra::host::RenderRequest;

namespace {

// The expected messages append this text to a prefix and are compared whole, so it has to match
// the plugin's wording character for character.
constexpr const char* kMissingLutFolder =
    "LUT folder not found next to the plugin (expected Contents/Resources/LUTs inside LumbraPRO+.ofx.bundle)";

// A frame with a different value in every channel of every pixel, in the LogC3 range.
Image testFrame(int w, int h)
{
    // Red and alpha follow x alone, green follows y alone and blue follows both, so swapped axes
    // or channels change the numbers. Pixel (2, 1) is about 0.3, 0.37, 0.33, 0.56.
    Image img = Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = img.at(x, y);
            p[0] = 0.2f + 0.05f * x;
            p[1] = 0.35f + 0.02f * y;
            p[2] = 0.3f + 0.01f * (x + y);
            p[3] = 0.5f + 0.03f * x;
        }
    return img;
}

// Marks output floats that nobody wrote. -7 is exact in float, so plain equality finds it, and
// testFrame yields only positive values that cannot be mistaken for it.
constexpr float kSentinel = -7.0f;

// Gives each test a freshly opened bundle and one filter instance with its default parameters, so
// settings and persistent messages do not carry over from another test's instance.
class RenderTest : public ::testing::Test {
protected:
    // Opens `bundlePath` (the built bundle by default) and creates a filter instance.
    void open(const std::string& bundlePath = LUMBRA_TEST_BUNDLE_DIR)
    {
        // A fatal assertion leaves only this function, but when open() runs inside SetUp,
        // GoogleTest then skips the test body, so tests may use `instance` without a null check.
        std::string error;
        bundle = lumbra::host::Bundle::open(bundlePath, error);
        ASSERT_NE(bundle, nullptr) << error;
        lumbra::host::Plugin* plugin = bundle->plugin("com.lumbra.LumbraProPlus");
        ASSERT_NE(plugin, nullptr);
        // OFX fixes this order: describe, then describe in the context, then create an instance in
        // that same context.
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
        // Starts as a failure so that a createInstance that never fills in the status cannot pass
        // the check below.
        OfxStatus status = kOfxStatFailed;
        instance = plugin->createInstance(kOfxImageEffectContextFilter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        ASSERT_NE(instance, nullptr);
    }
    void SetUp() override { open(); }
    void TearDown() override
    {
        // The instance goes first because destroying it still needs the plug-in binary that the
        // bundle keeps loaded. Resetting an empty pointer does nothing, so a test may already have
        // released both.
        instance.reset();
        bundle.reset();
    }

    void set(const std::string& name, double v)
    {
        // Every parameter goes in as a double here, switches as 0 or 1. A failed assertion ends
        // only this helper, and the calling test carries on.
        ASSERT_EQ(instance->setValue(name, ParamValue{v}), kOfxStatOK) << name;
    }

    lumbra::host::RenderResult render(const Image& src, Image& dst, RenderRequest request = {})
    {
        return instance->render(src, dst, request);
    }

    // The render action alone, as a host that does not ask is-identity first would call it.
    OfxStatus renderSkippingIdentity(const Image& src, Image& dst, const char* enabledGpu = nullptr)
    {
        // With no flag name given, gpuEnabledFlag keeps its default and this is a plain CPU
        // render.
        RenderRequest request;
        request.skipIdentity = true;
        if (enabledGpu)
            request.gpuEnabledFlag = enabledGpu;
        return render(src, dst, request).status;
    }

    std::string messageText() const
    {
        // No message reads as an empty string, so this can be streamed into any assertion, but
        // has_value() is what tells a missing message from an empty one.
        const auto m = instance->persistentMessage();
        return m ? m->text : std::string();
    }

    // Members are destroyed in reverse order of declaration, so keeping the bundle above the
    // instance preserves the release order even without TearDown.
    std::unique_ptr<lumbra::host::Bundle> bundle;
    std::unique_ptr<lumbra::host::Instance> instance;
};

}  // namespace

TEST_F(RenderTest, DefaultLookRendersEveryPixel)
{
    const Image src = testFrame(8, 6);
    // Pre-filling with the sentinel lets the loop below prove that each float was written, not
    // merely that the action returned success.
    Image dst = Image::make(8, 6, kSentinel);
    const auto result = render(src, dst);
    ASSERT_EQ(result.status, kOfxStatOK) << messageText();
    EXPECT_FALSE(result.identity);
    EXPECT_FALSE(instance->persistentMessage().has_value());
    for (float v : dst.pixels) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_NE(v, kSentinel);
    }
    EXPECT_NE(dst.pixels, src.pixels);
    // A render can succeed although the host turned down some call along the way. Each such call
    // is added as a non-fatal failure, so one run lists them all.
    for (const auto& call : lumbra::host::rejectedCalls())
        ADD_FAILURE() << lumbra::host::describe(call);
}

TEST_F(RenderTest, BypassAndZeroMixAreIdentities)
{
    struct Case {
        const char* name;
        double value;
        bool identity;
    };
    // Each case starts from bypass 0 and mix 1 and then changes one parameter, because all four
    // share an instance. Otherwise the bypass of the first case would make the second an identity
    // too.
    const Case cases[] = {{"bypass", 1, true}, {"bypass", 0, false}, {"masterMix", 0, true}, {"masterMix", 0.5, false}};
    const Image src = testFrame(5, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        set("bypass", 0);
        set("masterMix", 1);
        set(c.name, c.value);
        Image dst = Image::make(5, 4, kSentinel);
        const auto result = render(src, dst);
        EXPECT_EQ(result.status, kOfxStatOK);
        EXPECT_EQ(result.identity, c.identity);
        // Only identities have a known result here. For the other cases the test checks the
        // reported flag and leaves the pixel values alone.
        if (c.identity) {
            EXPECT_EQ(dst.pixels, src.pixels);
        }
    }
}

TEST_F(RenderTest, IdentitiesRenderedAnywayKeepTheSource)
{
    Image src = testFrame(6, 5);
    src.at(1, 1)[0] = 1e6f;  // values far outside any display range pass untouched too
    // With zero alpha, colour could not be recovered after a multiplication by alpha, so an exact
    // match also rules out such a round trip.
    src.at(2, 3)[3] = 0.0f;

    set("bypass", 1);
    Image dst = Image::make(6, 5, kSentinel);
    ASSERT_EQ(renderSkippingIdentity(src, dst), kOfxStatOK) << messageText();
    EXPECT_EQ(dst.pixels, src.pixels);

    // A zero mix is the source colour with the source alpha, exactly, for finite input.
    set("bypass", 0);
    set("masterMix", 0);
    // A fresh sentinel image is needed: the pixels left by the bypass render already equal the
    // source and would satisfy the comparison by themselves.
    dst = Image::make(6, 5, kSentinel);
    ASSERT_EQ(renderSkippingIdentity(src, dst), kOfxStatOK) << messageText();
    EXPECT_EQ(dst.pixels, src.pixels);
}

TEST_F(RenderTest, GpuRenderWithoutAnOpenCLQueueIsRefusedAndLeavesTheImages)
{
    // With a GPU render enabled the image data are device buffers: the CPU path must not touch them.
    // Metal and CUDA are never taken up, and OpenCL needs the host's queue (none is passed here).
    const Image src = testFrame(4, 4);
    for (const char* flag :
         {kOfxImageEffectPropOpenCLEnabled, kOfxImageEffectPropMetalEnabled, kOfxImageEffectPropCudaEnabled}) {
        SCOPED_TRACE(flag);
        Image dst = Image::make(4, 4, kSentinel);
        EXPECT_EQ(renderSkippingIdentity(src, dst, flag), kOfxStatFailed);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // The reason after the prefix is left open, and the whole message is printed on failure.
        EXPECT_EQ(messageText().rfind("Lumbra PRO+: GPU render failed: ", 0), 0u) << messageText();
        for (float v : dst.pixels)
            ASSERT_EQ(v, kSentinel);
    }
}

TEST_F(RenderTest, OpenCLRenderRefusesPaddedRowsThenMatchesTheCpuAndClearsTheMessage)
{
    std::string why;
    if (!lumbra::host::OpenCLDevice::get(why))
        GTEST_SKIP() << "no OpenCL here: " << why;
    const Image src = testFrame(24, 16);
    Image cpu = Image::make(24, 16, kSentinel);
    ASSERT_EQ(renderSkippingIdentity(src, cpu), kOfxStatOK) << messageText();

    RenderRequest request;
    request.skipIdentity = true;
    request.openCL = true;
    request.openCLRowPadding = 64;
    Image gpu = Image::make(24, 16, kSentinel);
    EXPECT_EQ(render(src, gpu, request).status, kOfxStatFailed);
    EXPECT_EQ(messageText(), "Lumbra PRO+: unexpected GPU image row padding");

    // Packed rows, stated or (as the standard allows for device images) left unsaid.
    for (int padding : {0, -1}) {
        SCOPED_TRACE(padding);
        request.openCLRowPadding = padding;
        gpu = Image::make(24, 16, kSentinel);
        ASSERT_EQ(render(src, gpu, request).status, kOfxStatOK) << messageText();
        EXPECT_FALSE(instance->persistentMessage().has_value()) << "the good frame clears the message";
        ASSERT_EQ(gpu.pixels.size(), cpu.pixels.size());
        for (size_t i = 0; i < cpu.pixels.size(); ++i) {
            if (std::isfinite(cpu.pixels[i])) {
                ASSERT_NEAR(gpu.pixels[i], cpu.pixels[i], 2e-4 * std::max(1.0f, std::fabs(cpu.pixels[i]))) << i;
            }
        }
    }
}

TEST_F(RenderTest, GrainSeedIsHashedAsItsFloatAndAnimateFollowsTime)
{
    const Image src = testFrame(16, 12);
    // Returns the pixels for one combination of seed, animation and time. The status check is an
    // EXPECT because the ASSERT macros need a function returning void.
    auto renderWith = [&](double seed, bool animate, double time) {
        set("grainSeed", seed);
        set("grainAnimate", animate ? 1 : 0);
        Image dst = Image::make(16, 12);
        RenderRequest request;
        request.time = time;
        EXPECT_EQ(render(src, dst, request).status, kOfxStatOK) << messageText();
        return dst.pixels;
    };
    // 1.03125 - 1e-9 rounds to the float 1.03125, whose key (16.5 rounded away from zero) is 17;
    // the double itself would give 16, the key of seed 1.
    const double justBelow = 1.03125 - 1e-9;
    // Floats near 1 lie about 1.2e-7 apart, so subtracting 1e-9 vanishes in the conversion. The
    // inequality that follows shows that the seed does reach the pixels; without it the equality
    // could hold for a render that ignores the seed.
    EXPECT_EQ(renderWith(justBelow, false, 0), renderWith(1.03125, false, 0));
    EXPECT_NE(renderWith(justBelow, false, 0), renderWith(1.0, false, 0));

    // With animation off, times 0 and 5 must give the same frame; with it on, the same seed must
    // give different ones.
    EXPECT_EQ(renderWith(3, false, 0), renderWith(3, false, 5));
    EXPECT_NE(renderWith(3, true, 0), renderWith(3, true, 5));
}

TEST_F(RenderTest, RenderWindowWritesOnlyTheWindow)
{
    const Image src = testFrame(8, 6);
    Image full = Image::make(8, 6);
    ASSERT_EQ(render(src, full).status, kOfxStatOK);

    RenderRequest request;
    // The window is half-open: columns 2 to 4 and rows 1 to 3, which is 9 of the 48 pixels.
    request.windowX1 = 2, request.windowY1 = 1, request.windowX2 = 5, request.windowY2 = 4;
    Image dst = Image::make(8, 6, kSentinel);
    ASSERT_EQ(render(src, dst, request).status, kOfxStatOK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            for (int c = 0; c < 4; ++c) {
                // The whole frame is processed, so the window holds exactly the full frame's pixels.
                if (inside)
                    ASSERT_EQ(dst.at(x, y)[c], full.at(x, y)[c]) << x << "," << y;
                else
                    ASSERT_EQ(dst.at(x, y)[c], kSentinel) << x << "," << y;
            }
        }
}

// The same pixels at other bounds, in rows padded with `pad` floats of `fill`.
Image placed(const Image& dense, int x1, int y1, int pad, float fill)
{
    Image img;
    // The upper bounds are exclusive. A frame 21 wide placed at x1 = -7 ends at x2 = 14.
    img.x1 = x1, img.y1 = y1, img.x2 = x1 + dense.width(), img.y2 = y1 + dense.height();
    // Row length is counted in floats, four to a pixel: 21 pixels with a pad of 12 make 96.
    img.rowFloats = 4 * dense.width() + pad;
    img.pixels.assign(img.stride() * size_t(dense.height()), fill);
    // The fill is already everywhere, and only 4 * width floats of each row are overwritten, so
    // the padding keeps it. Reading from at(0, y) requires `dense` to have its origin at (0, 0).
    for (int y = 0; y < dense.height(); ++y)
        std::copy(dense.at(0, y), dense.at(0, y) + 4 * dense.width(), img.at(x1, y1 + y));
    return img;
}

TEST_F(RenderTest, HostImagesAtOffsetBoundsWithPaddedRowsGetTheWindowAndNothingElse)
{
    const int w = 21, h = 34;
    set("enableFilmGrain", 1.0);  // neighbours matter: blurs and grain
    const Image dense = testFrame(w, h);
    const int x1 = -7, y1 = 12, pad = 12;
    // The grain sits at the pixels' own coordinates, so the reference is the whole frame at the
    // same bounds, in unpadded rows.
    Image want = placed(Image::make(w, h), x1, y1, 0, 0.0f);
    ASSERT_EQ(render(placed(dense, x1, y1, 0, 0.0f), want).status, kOfxStatOK) << messageText();

    const Image src = placed(dense, x1, y1, pad, std::nanf(""));
    Image dst = placed(Image::make(w, h, kSentinel), x1, y1, pad, kSentinel);
    RenderRequest request;
    request.windowX1 = x1 + 3, request.windowY1 = y1 - 5, request.windowX2 = x1 + 15, request.windowY2 = y1 + 20;
    ASSERT_EQ(render(src, dst, request).status, kOfxStatOK) << messageText();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 3 && x < 15 && y < 20;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(dst.at(x1 + x, y1 + y)[c], inside ? want.at(x1 + x, y1 + y)[c] : kSentinel) << x << "," << y;
        }
        for (int i = 4 * w; i < 4 * w + pad; ++i)
            ASSERT_EQ(dst.at(x1, y1 + y)[i], kSentinel) << "padding of row " << y;
    }
}

// Rows closer together than a row of pixels describe no float RGBA image of the bounds: the frame is
// refused as a bad value, nothing is written and no message is posted, while an aborted frame of the
// same images would have been a success.
TEST_F(RenderTest, OverlappingHostRowsAreABadValueAndWriteNothing)
{
    const int w = 12, h = 5;
    for (bool srcOverlaps : {true, false}) {
        SCOPED_TRACE(srcOverlaps ? "source rows overlap" : "output rows overlap");
        Image src = testFrame(w, h);
        Image dst = Image::make(w, h, kSentinel);
        (srcOverlaps ? src : dst).rowFloats = 4 * (w - 1);
        EXPECT_EQ(render(src, dst).status, kOfxStatErrValue);
        for (float v : dst.pixels)
            ASSERT_EQ(v, kSentinel);
        EXPECT_FALSE(instance->persistentMessage().has_value());
    }
}

// lumbra-render hands the effect one image as both source and output: every pixel the effect
// writes must come from the source pixel at the same place, read before it is overwritten, in
// every look and on every lane path (the frame's width is no multiple of any lane count).
TEST_F(RenderTest, FramesRenderedOverTheirSourceMatchThoseRenderedApart)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> values;
    };
    const std::vector<Case> cases = {
        {"the defaults", {}},
        {"spatial stages off", {{"enableHalation", 0}, {"enableFilmGrain", 0}, {"stockSharpen", 0}, {"stockMtf", 0}}},
        {"grain on the final image", {{"grainPosition", 1}}},
        {"half mixed", {{"masterMix", 0.5}}},
        {"overlays", {{"showContrastCurve", 1}, {"showWaveform", 1}, {"showSkinIndicator", 1}}},
        {"a preset", {{"quickPreset", 3}}},
        {"bypass", {{"bypass", 1}}},
    };
    const Image src = testFrame(67, 45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(instance->pressButton("btnResetAll"), kOfxStatOK);
        for (const auto& [name, value] : c.values)
            set(name, value);
        Image apart = Image::make(67, 45, kSentinel);
        ASSERT_EQ(render(src, apart).status, kOfxStatOK) << messageText();
        Image frame = src;
        ASSERT_EQ(render(frame, frame).status, kOfxStatOK) << messageText();
        ASSERT_EQ(frame.pixels.size(), apart.pixels.size());
        for (size_t i = 0; i < apart.pixels.size(); ++i)
            ASSERT_EQ(std::memcmp(&frame.pixels[i], &apart.pixels[i], sizeof(float)), 0) << "float " << i;
    }
    // An aborted frame writes nothing, so its source is left as it was.
    for (int after = 1; after < 8; ++after) {
        Image frame = src;
        RenderRequest request;
        request.abortAfterPolls = after;
        EXPECT_EQ(render(frame, frame, request).status, kOfxStatOK);
        EXPECT_EQ(frame.pixels, src.pixels) << "abort after " << after << " polls";
    }
}

TEST_F(RenderTest, AnAbortAtAnyPollWritesNothing)
{
    const Image src = testFrame(16, 48);
    Image full = Image::make(16, 48);
    // An undisturbed render first counts the polls, so the loop can place an abort at each of
    // them.
    const auto complete = render(src, full);
    ASSERT_EQ(complete.status, kOfxStatOK);
    // Keeps the loop from passing with hardly any iterations.
    ASSERT_GT(complete.abortPolls, 8);
    // The value is the number of polls answered with "go on" before the abort, so abortPolls - 1
    // aborts at the last one. Untouched output even then means that writing starts only after the
    // final poll. The value 0 has its own test.
    for (int after = 1; after < complete.abortPolls; ++after) {
        Image dst = Image::make(16, 48, kSentinel);
        RenderRequest request;
        request.abortAfterPolls = after;
        EXPECT_EQ(render(src, dst, request).status, kOfxStatOK);
        for (float v : dst.pixels)
            ASSERT_EQ(v, kSentinel) << "abort after " << after << " polls";
    }
}

TEST_F(RenderTest, WindowOutsideTheBoundsWritesNothing)
{
    const Image src = testFrame(8, 6);
    Image dst = Image::make(8, 6, kSentinel);
    RenderRequest request;
    // Window and bounds do not overlap, so the clipped area is empty. That counts as success and
    // leaves no message.
    request.windowX1 = 20, request.windowY1 = 20, request.windowX2 = 30, request.windowY2 = 30;
    EXPECT_EQ(render(src, dst, request).status, kOfxStatOK);
    for (float v : dst.pixels)
        ASSERT_EQ(v, kSentinel);
    EXPECT_FALSE(instance->persistentMessage().has_value());
}

TEST_F(RenderTest, FailureMessageStaysUntilTheNextCompleteRender)
{
    Image src = testFrame(8, 6);
    // Both edges move together, from 0..8 to 1..9, so the width still fits the pixel buffer and
    // only the position disagrees with the output.
    src.x1 += 1, src.x2 += 1;  // a host that hands out shifted source bounds
    Image dst = Image::make(8, 6, kSentinel);
    EXPECT_EQ(render(src, dst).status, kOfxStatFailed);
    EXPECT_EQ(messageText(),
              "Lumbra PRO+: source and output image bounds differ; this host configuration is not supported");
    EXPECT_EQ(instance->persistentMessage()->type, kOfxMessageError);
    for (float v : dst.pixels)
        ASSERT_EQ(v, kSentinel);

    // An empty frame returns early: success, but the message stays.
    Image emptySrc = Image::make(0, 0);
    Image emptyDst = Image::make(0, 0);
    EXPECT_EQ(render(emptySrc, emptyDst).status, kOfxStatOK);
    EXPECT_TRUE(instance->persistentMessage().has_value());

    // An aborted render is no success either.
    const Image good = testFrame(8, 6);
    RenderRequest abortAtOnce;
    abortAtOnce.abortAfterPolls = 0;
    // An aborted render returns the same status as a finished one, so the surviving message is
    // what tells them apart here.
    EXPECT_EQ(render(good, dst, abortAtOnce).status, kOfxStatOK);
    EXPECT_TRUE(instance->persistentMessage().has_value());

    EXPECT_EQ(render(good, dst).status, kOfxStatOK);
    EXPECT_FALSE(instance->persistentMessage().has_value());
}

TEST_F(RenderTest, BoundsBeyondAnyMemoryAreAMemoryFailure)
{
    // Bounds two billion pixels wide around a few real ones: a size computed in int would wrap.
    Image src = testFrame(2, 1);
    Image dst = Image::make(2, 1, kSentinel);
    // Both images get the same bounds, otherwise the check for differing bounds would answer first
    // with another status.
    for (Image* img : {&src, &dst}) {
        // The width becomes 2^31, one more than the largest 32-bit int. At four floats a pixel, a
        // single row would take 32 GiB.
        img->x1 = -(1 << 30);
        img->x2 = 1 << 30;
    }
    RenderRequest request;
    // The window stays on the two real pixels, yet the request must still fail, because working
    // memory follows the whole bounds and not the window.
    request.windowX1 = 0, request.windowY1 = 0, request.windowX2 = 2, request.windowY2 = 1;
    EXPECT_EQ(render(src, dst, request).status, kOfxStatErrMemory);
    for (float v : dst.pixels)
        ASSERT_EQ(v, kSentinel);
}

TEST_F(RenderTest, AbortOnTheFirstPollWritesNothing)
{
    const Image src = testFrame(8, 6);
    Image dst = Image::make(8, 6, kSentinel);
    RenderRequest request;
    request.abortAfterPolls = 0;
    const auto result = render(src, dst, request);
    EXPECT_EQ(result.status, kOfxStatOK);
    // Shows that the plug-in really asked. Without a poll the abort request would never have come
    // into play.
    EXPECT_GE(result.abortPolls, 1);
    for (float v : dst.pixels)
        ASSERT_EQ(v, kSentinel);
    EXPECT_FALSE(instance->persistentMessage().has_value());
}

TEST_F(RenderTest, FramesRunOnTheHostsProcessorCountAlikeToTheBitAndUnloadJoinsTheThreads)
{
    // Taken after the bundle is loaded and before the first render, so the differences below count
    // only threads that rendering starts.
    const int before = lbtest::processThreads();
    const Image src = testFrame(24, 200);
    std::vector<std::vector<float>> outputs;
    // The counts must ascend, because kept workers never shrink in number. The rendering thread
    // does a share itself, so 1, 3 and 7 processors add 0, 2 and 6 threads.
    for (unsigned cpus : {1u, 3u, 7u}) {
        lumbra::host::setReportedProcessorCount(cpus);
        Image dst = Image::make(24, 200, kSentinel);
        ASSERT_EQ(render(src, dst).status, kOfxStatOK) << messageText();
        // Workers are kept between frames; the count only grows to the largest asked for.
        EXPECT_EQ(lbtest::processThreads(), before + static_cast<int>(cpus) - 1) << cpus << " processors";
        outputs.push_back(dst.pixels);
    }
    // The reported count is set through a free function and not on the instance, so it has to be
    // reset before other tests render.
    lumbra::host::setReportedProcessorCount(0);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    // Released here instead of in TearDown so that the thread count can be checked after the
    // unload.
    instance.reset();
    bundle.reset();
    EXPECT_EQ(lbtest::processThreads(), before) << "the bundle's worker threads outlived its unload";
}

TEST_F(RenderTest, OutputFormatOtherThanFloatRGBAIsRefusedWithoutMessage)
{
    struct Case {
        const char* property;
        const char* value;
    };
    const Case cases[] = {{kOfxImageEffectPropPixelDepth, kOfxBitDepthByte},
                          {kOfxImageEffectPropPixelDepth, kOfxBitDepthHalf},
                          {kOfxImageEffectPropComponents, kOfxImageComponentRGB}};
    lumbra::host::ClipObject* out = instance->object()->findClip(kOfxImageEffectOutputClipName);
    ASSERT_NE(out, nullptr);
    const Image src = testFrame(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The old value is put back at the end of each pass, so each case differs from the
        // accepted format in one property only. The images themselves stay float RGBA; just the
        // clip's declared format changes.
        const std::string saved = out->props.getString(c.property);
        out->props.setString(c.property, {c.value});
        Image dst = Image::make(4, 4, kSentinel);
        EXPECT_EQ(render(src, dst).status, kOfxStatErrUnsupported);
        EXPECT_FALSE(instance->persistentMessage().has_value());
        for (float v : dst.pixels)
            ASSERT_EQ(v, kSentinel);
        out->props.setString(c.property, {saved});
    }
}

// The same bundle without its LUT folder, in a folder of its own.
class MissingLutTest : public RenderTest {
protected:
    // Does not call RenderTest::SetUp, which would open the complete bundle; open() runs on the
    // stripped copy instead.
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/lumbra-nolut-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const fs::path from = fs::path(LUMBRA_TEST_BUNDLE_DIR) / "Contents";
        const fs::path to = root / "plugins" / "LumbraPRO+.ofx.bundle" / "Contents";
        fs::create_directories(to / "Linux-x86-64");
        fs::copy_file(from / "Info.plist", to / "Info.plist");
        // The binary is copied too, because the LUT folder is looked up next to the loaded
        // plug-in; opening the built one would find its LUTs.
        fs::copy_file(from / "Linux-x86-64" / "LumbraPRO+.ofx", to / "Linux-x86-64" / "LumbraPRO+.ofx");
        open((root / "plugins" / "LumbraPRO+.ofx.bundle").string());
    }
    void TearDown() override
    {
        // Unload the bundle before deleting the files it was loaded from.
        RenderTest::TearDown();
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(MissingLutTest, MissingStockLutIsReportedBeforeTheBoundsCheck)
{
    Image src = testFrame(8, 6);
    // The bounds are made to differ as well, so two errors are present at once and the message
    // shows which check comes first.
    src.y1 += 2, src.y2 += 2;
    Image dst = Image::make(8, 6, kSentinel);
    EXPECT_EQ(render(src, dst).status, kOfxStatFailed);
    EXPECT_EQ(messageText(), std::string("Lumbra PRO+: Film Stock LUT unavailable: ") + kMissingLutFolder);
}

TEST_F(MissingLutTest, MissingPrintLutIsReported)
{
    set("enableFilmStock", 0);
    // With the film stock stage off, the print LUT is the first one the render asks for.
    const Image src = testFrame(8, 6);
    Image dst = Image::make(8, 6, kSentinel);
    EXPECT_EQ(render(src, dst).status, kOfxStatFailed);
    EXPECT_EQ(messageText(), std::string("Lumbra PRO+: Film Print LUT unavailable: ") + kMissingLutFolder);
    for (float v : dst.pixels)
        ASSERT_EQ(v, kSentinel);
}

TEST_F(MissingLutTest, LutsAreFetchedOnlyWhenTheirStageIsOnWithStrength)
{
    // Stock on at strength 0 and print off: neither LUT is asked for, so nothing is missing.
    set("filmStockStrength", 0);
    set("enablePrintOdt", 0);
    const Image src = testFrame(8, 6);
    Image dst = Image::make(8, 6, kSentinel);
    EXPECT_EQ(render(src, dst).status, kOfxStatOK) << messageText();
    EXPECT_FALSE(instance->persistentMessage().has_value());

    set("enablePrintOdt", 1);
    set("printStrength", 0);
    // Stock strength is still 0 from above, so now both stages are on without strength, and again
    // neither LUT may be requested.
    EXPECT_EQ(render(src, dst).status, kOfxStatOK) << messageText();
}

// The bundle with a LUT folder whose three stock LUTs are no usable files: a folder, a FIFO
// (whose open must not wait for a writer) and a table with one NaN entry.
class BrokenLutTest : public MissingLutTest {
protected:
    void SetUp() override
    {
        // The bundle is opened and the instance created before any LUT file exists, so these tests
        // also rely on the files being looked up at render time.
        MissingLutTest::SetUp();
        stockDir = root / "plugins" / "LumbraPRO+.ofx.bundle" / "Contents" / "Resources" / "LUTs" / "Film Stock";
        // Creates a directory that bears the LUT's file name, along with the parent folders that
        // the FIFO and the table below need.
        fs::create_directories(stockDir / "250D_Cold.cube");
        ASSERT_EQ(mkfifo((stockDir / "250D.cube").c_str(), 0600), 0);
        std::string nan = "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i)
            nan += i == 5 ? "0.5 nan 0.5\n" : "0.5 0.5 0.5\n";
        // The temporary stream closes at the end of the statement, so the table is completely on
        // disk before a render reads it.
        std::ofstream(stockDir / "500T.cube") << nan;
    }
    fs::path stockDir;
};

TEST_F(BrokenLutTest, TheMessageNamesTheLutAndWhyItIsUnusable)
{
    struct Case {
        int stock;
        std::string file, why;
    };
    const Case cases[] = {
        {0, "250D_Cold.cube", "not a regular file: "},
        {1, "250D.cube", "not a regular file: "},
        {2, "500T.cube", ""},
    };
    const Image src = testFrame(8, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        set("filmStockLut", c.stock);
        Image dst = Image::make(8, 6, kSentinel);
        EXPECT_EQ(render(src, dst).status, kOfxStatFailed);
        const std::string path = (stockDir / c.file).string();
        // An empty `why` selects the NaN table's message, which names the line before the path;
        // the other two reasons are prefixes followed by the path.
        const std::string reason = c.why.empty() ? "non-finite entry on line 7 in " + path : c.why + path;
        // All cases share an instance, so each failure also has to replace the message left by the
        // one before.
        EXPECT_EQ(messageText(), "Lumbra PRO+: Film Stock LUT unavailable: " + reason);
        for (float v : dst.pixels)
            ASSERT_EQ(v, kSentinel);
    }
}
