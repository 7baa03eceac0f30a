// The host library driven through a test plug-in written against the C ABI.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "ofxMultiThread.h"

#include "host/Host.h"
#include "host/Objects.h"  // the host's own property definitions
#include "host/OpenCLDevice.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxProperty.h"
#include "platform/UsableCpus.h"

namespace lh = lumbra::host;
namespace fs = std::filesystem;

namespace {

using Hook = std::function<OfxStatus(const std::string& action, const void* handle, OfxPropertySetHandle in,
                                     OfxPropertySetHandle out)>;
// Shared by the whole test program, because the C entry point below carries no user data. Tests
// store lambdas that capture their own locals by reference, so the hook must be emptied before any
// action can arrive after the test body has ended.
Hook g_hook;

// The plug-in gets a plain function pointer, since a capturing lambda cannot cross the C ABI; this
// function forwards to whatever hook is set at that moment.
OfxStatus trampoline(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    // With no hook set the answer is "reply default", which leaves the plug-in to its own
    // behaviour, so a test that sets no hook runs the plug-in as it is.
    return g_hook ? g_hook(action, handle, in, out) : kOfxStatReplyDefault;
}

// The three suites come from the host's own fetchSuite, so a hook's calls go through the C
// function tables rather than the host's C++ classes, and are checked and recorded there.
const auto* props() { return static_cast<const OfxPropertySuiteV1*>(lh::fetchSuite(kOfxPropertySuite, 1)); }
const auto* effects() { return static_cast<const OfxImageEffectSuiteV1*>(lh::fetchSuite(kOfxImageEffectSuite, 1)); }
const auto* params() { return static_cast<const OfxParameterSuiteV1*>(lh::fetchSuite(kOfxParameterSuite, 1)); }

// Turns the raw handle an action receives into its property set. The action passes the handle as
// const, while the suite wants a mutable handle, hence the cast.
OfxPropertySetHandle effectProps(const void* handle)
{
    OfxPropertySetHandle p = nullptr;
    effects()->getPropertySet((OfxImageEffectHandle)handle, &p);
    return p;
}

// Looks a parameter up by name in two steps, effect to parameter set and set to parameter. The
// last argument is null because no caller here needs the parameter's property set.
OfxParamHandle paramHandle(const void* handle, const char* name)
{
    OfxParamSetHandle ps;
    effects()->getParamSet((OfxImageEffectHandle)handle, &ps);
    OfxParamHandle h = nullptr;
    params()->paramGetHandle(ps, name, &h, nullptr);
    return h;
}

// Puts each recorded refusal on a line of its own. Tests stream it into their assertions, so a
// failure shows which calls were refused and not just how many.
std::string rejectedText()
{
    std::string s;
    for (const auto& c : lh::rejectedCalls())
        s += lh::describe(c) + "\n";
    return s;
}

// Gives each test a freshly opened bundle with the trampoline connected to the plug-in inside it.
// Tests set g_hook before the action they want to see, often before create(), because creating an
// instance already sends actions. Teardown runs in the reverse order of these dependencies: hook,
// instance, bundle, library handle.
class HostTest : public ::testing::Test {
protected:
    // The steps depend on each other: the bundle must be open before its binary can be found among
    // the loaded libraries, and the hook setter must be found before the plug-in can be connected
    // to the trampoline.
    void SetUp() override
    {
        // The record of refused calls belongs to the host library and not to an instance, so
        // entries from an earlier test would otherwise be counted in this one.
        lh::clearRejectedCalls();
        std::string error;
        bundle = lh::Bundle::open(LUMBRA_HOST_TEST_BUNDLE, error);
        ASSERT_TRUE(bundle) << error;
        // RTLD_NOLOAD returns a handle only if the library is already in the process. This way the
        // hook is set in the very copy the bundle uses, and a bundle that had not loaded its
        // binary fails the next assertion. A successful call adds a reference, which TearDown
        // gives back.
        lib = dlopen(bundle->binaryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(lib);
        // The parameter type is taken from the trampoline itself, so this cast follows if the
        // trampoline's signature changes; the plug-in's exported function has to be changed by
        // hand to match.
        auto setHook = reinterpret_cast<void (*)(decltype(&trampoline))>(dlsym(lib, "HostTestSetHook"));
        ASSERT_TRUE(setHook);
        setHook(trampoline);
        plugin = bundle->plugin("com.lumbra.HostTest");
        ASSERT_TRUE(plugin);
    }
    void TearDown() override
    {
        // Must come first: destroying the instance and the bundle may still send actions, and by
        // now the locals that the test's lambda refers to are gone.
        g_hook = nullptr;
        // The instance was created from a plug-in of this bundle, so it goes while the bundle is
        // still open.
        instance.reset();
        bundle.reset();
        // The handle is null when SetUp stopped before or at dlopen.
        if (lib)
            dlclose(lib);
    }
    // Makes the fixture's instance in the given context and returns a reference to it. The fixture
    // keeps ownership, so the reference ends with the next create() or with TearDown.
    lh::Instance& create(const char* context = kOfxImageEffectContextFilter)
    {
        // Starts as a failure, so a createInstance that never wrote the status would not pass for
        // a success.
        OfxStatus s = kOfxStatFailed;
        instance = plugin->createInstance(context, &s);
        EXPECT_EQ(s, kOfxStatOK);
        return *instance;
    }
    std::unique_ptr<lh::Bundle> bundle;
    // Borrowed from the bundle and not deleted here; it is fetched again each time SetUp opens a
    // bundle.
    lh::Plugin* plugin = nullptr;
    std::unique_ptr<lh::Instance> instance;
    // A second reference to the plug-in's binary, held to look up its exported test functions.
    void* lib = nullptr;
};

// Makes a test picture whose red and alpha vary with x and whose green varies with y, so a
// shifted, swapped or skipped pixel shows up. Pixel (3, 2), for example, holds about 0.3, 0.1,
// 0.25 and 0.8. Alpha differs from the colours, which lets a test check that gain leaves it alone.
lh::Image ramp(int w, int h)
{
    lh::Image img = lh::Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = img.at(x, y);
            p[0] = 0.1f * x, p[1] = 0.05f * y, p[2] = 0.25f, p[3] = 0.5f + 0.1f * x;
        }
    return img;
}

}  // namespace

// Follows the loading sequence: version numbers are there at once, the plug-in's properties are
// read after describe, and clips and parameters after describeInContext for each context. The
// lists are compared as vectors, so a change of order fails as well as a missing name.
TEST_F(HostTest, LoadsDescribesAndKeepsDefinitionOrder)
{
    EXPECT_EQ(plugin->versionMajor(), 1u);
    EXPECT_EQ(plugin->versionMinor(), 2u);
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    EXPECT_EQ(plugin->properties().getString(kOfxPropLabel), "Host Test");
    EXPECT_EQ(plugin->properties().getString(kOfxImageEffectPropMetalRenderSupported), "true");
    EXPECT_EQ(plugin->properties().getString(kOfxPluginPropFilePath), bundle->path());
    const std::vector<std::string> contexts = {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral};
    EXPECT_EQ(plugin->contexts(), contexts);
    for (const std::string& c : contexts) {
        ASSERT_EQ(plugin->describeInContext(c), kOfxStatOK);
        auto d = plugin->descriptor(c);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->clipNames(), (std::vector<std::string>{"Source", "Output"}));
        // The page "Controls" comes first here although its children are defined after it, so the
        // names must be kept in the order of definition and not sorted or grouped by type.
        EXPECT_EQ(d->paramNames(),
                  (std::vector<std::string>{"Controls", "grpMain", "gain", "invert", "mode", "btnReset"}));
        // A group among a page's children is accepted.
        EXPECT_EQ(d->param("Controls")->getStrings(kOfxParamPropPageChild),
                  (std::vector<std::string>{"grpMain", "gain", "invert", "mode", "btnReset"}));
        EXPECT_EQ(d->param("gain")->getString(kOfxParamPropParent), "grpMain");
        EXPECT_EQ(d->param("grpMain")->getInt(kOfxParamPropGroupOpen, 0, -1), 0);
        EXPECT_EQ(d->param("mode")->getStrings(kOfxParamPropChoiceOption),
                  (std::vector<std::string>{"Normal", "Fail", "Warn"}));
        // What the plug-in did not set keeps the host's default.
        EXPECT_EQ(d->param("gain")->getDouble(kOfxParamPropIncrement), 1.0);
        EXPECT_EQ(d->clip("Source")->getInt(kOfxImageEffectPropSupportsTiles), 1);
    }
    auto setHostCalls = reinterpret_cast<int (*)()>(dlsym(lib, "HostTestSetHostCalls"));
    EXPECT_GE(setHostCalls(), 1);
    // A well-behaved plug-in must get through loading and describing without a single refusal;
    // this guards against the host being stricter than it should be.
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// Each case makes the plug-in do one thing a strict host refuses, inside one action.
TEST_F(HostTest, RefusesAndRecordsFaultyCalls)
{
    // One row of the table. The call runs inside the named action, and its expected status is
    // checked twice: as what the plug-in gets back and as what the host records, together with the
    // suite function's name.
    struct Case {
        const char* name;
        const char* action;
        std::function<OfxStatus(const void*, OfxPropertySetHandle)> call;
        OfxStatus expected;
        const char* function;
    };
    // The statuses tell the kinds of fault apart: a wrong type or value gives ErrValue, a bad
    // index ErrBadIndex, an undefined name ErrUnknown, and a call made in the wrong phase
    // ErrUnsupported.
    const Case cases[] = {
        {"int read of a string property", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             int v;
             return props()->propGetInt(effectProps(h), kOfxPropLabel, 0, &v);
         },
         kOfxStatErrValue, "propGetInt"},
        {"read past the dimension", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             char* v;
             // The label has one value, at index 0, so index 1 is the first one past the end.
             return props()->propGetString(effectProps(h), kOfxPropLabel, 1, &v);
         },
         kOfxStatErrBadIndex, "propGetString"},
        {"negative index", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             // Name, type and value are all acceptable here, which leaves the index as the one
             // thing to refuse.
             return props()->propSetInt(effectProps(h), kOfxImageEffectPropSupportsTiles, -1, 0);
         },
         kOfxStatErrBadIndex, "propSetInt"},
        {"unknown property", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             return props()->propSetInt(effectProps(h), "OfxNoSuchProperty", 0, 1);
         },
         kOfxStatErrUnknown, "propSetInt"},
        {"GPU flag set as an int", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             // The GPU support flags are strings such as "true", not ints, so the property exists
             // but the setter is of the wrong type.
             return props()->propSetInt(effectProps(h), "OfxImageEffectPropMetalRenderSupported", 0, 1);
         },
         kOfxStatErrValue, "propSetInt"},
        {"value outside an enumeration", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             // The setter's type is right this time; it is the text that is not among the names
             // the property accepts.
             return props()->propSetString(effectProps(h), kOfxImageEffectPropSupportedPixelDepths, 0, "float");
         },
         kOfxStatErrValue, "propSetString"},
        {"write to a read-only property", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             return props()->propSetString(effectProps(h), kOfxPropType, 0, "x");
         },
         kOfxStatErrValue, "propSetString"},
        {"clip defined in describe", kOfxActionDescribe,
         [](const void* h, OfxPropertySetHandle) {
             // Clips are defined per context, so the same call that is right in describeInContext
             // is refused in describe.
             return effects()->clipDefine((OfxImageEffectHandle)h, "Extra", nullptr);
         },
         kOfxStatErrUnsupported, "clipDefine"},
        {"page child that does not exist", kOfxImageEffectActionDescribeInContext,
         [](const void* h, OfxPropertySetHandle) {
             OfxParamSetHandle ps;
             effects()->getParamSet((OfxImageEffectHandle)h, &ps);
             OfxPropertySetHandle page;
             // Defining this page is itself valid and must leave no entry, since the test expects
             // exactly one refusal; the fault is the child name in the next call.
             params()->paramDefine(ps, kOfxParamTypePage, "Other", &page);
             return props()->propSetString(page, kOfxParamPropPageChild, 0, "nothing");
         },
         kOfxStatErrValue, "propSetString"},
        {"parent that is not a group", kOfxImageEffectActionDescribeInContext,
         [](const void* h, OfxPropertySetHandle) {
             OfxParamSetHandle ps;
             effects()->getParamSet((OfxImageEffectHandle)h, &ps);
             OfxPropertySetHandle a, b;
             params()->paramDefine(ps, kOfxParamTypeDouble, "a", &a);
             params()->paramDefine(ps, kOfxParamTypeDouble, "b", &b);
             // The parameter "a" exists, so the refusal is about its type: a double cannot be the
             // parent of another parameter.
             return props()->propSetString(b, kOfxParamPropParent, 0, "a");
         },
         kOfxStatErrValue, "propSetString"},
        {"parameter defined on an instance", kOfxActionCreateInstance,
         [](const void* h, OfxPropertySetHandle) {
             OfxParamSetHandle ps;
             effects()->getParamSet((OfxImageEffectHandle)h, &ps);
             // Parameters can be defined while describing; by the time an instance is being
             // created the set is fixed.
             return params()->paramDefine(ps, kOfxParamTypeDouble, "late", nullptr);
         },
         kOfxStatErrUnsupported, "paramDefine"},
        {"value set outside instance-changed", kOfxActionCreateInstance,
         [](const void* h, OfxPropertySetHandle) { return params()->paramSetValue(paramHandle(h, "gain"), 2.0); },
         kOfxStatErrUnsupported, "paramSetValue"},
        {"current value read in render", kOfxImageEffectActionRender,
         [](const void* h, OfxPropertySetHandle) {
             // A render is for a given time, so reading the "current" value there is refused. The
             // same function is accepted while a change is being handled, as other tests here rely
             // on.
             double g;
             return params()->paramGetValue(paramHandle(h, "gain"), &g);
         },
         kOfxStatErrUnsupported, "paramGetValue"},
        {"render window read as doubles", kOfxImageEffectActionRender,
         [](const void*, OfxPropertySetHandle in) {
             double w[4];
             // The render window is an int property. This case reads the action's in-arguments and
             // not the effect's own properties, so type checks are shown to cover both.
             return props()->propGetDoubleN(in, kOfxImageEffectPropRenderWindow, 4, w);
         },
         kOfxStatErrValue, "propGetDoubleN"},
        {"instance property after describe", kOfxActionCreateInstance,
         [](const void* h, OfxPropertySetHandle) {
             // The new value is a valid context name, so the refusal comes from writing the
             // property at all.
             return props()->propSetString(effectProps(h), kOfxImageEffectPropContext, 0,
                                           kOfxImageEffectContextGeneral);
         },
         kOfxStatErrValue, "propSetString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a plug-in that has not been described yet and an empty record, so the
        // fixture is restarted by hand. In the first round this also discards the set-up that ran
        // before the test body.
        TearDown();
        SetUp();
        OfxStatus got = kOfxStatOK;
        bool ran = false;
        // Set before create(), because the describe and create-instance actions of the table
        // arrive during that call.
        g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle in, OfxPropertySetHandle) {
            // An action can arrive more than once, and a second faulty call would add a second
            // entry to the record, so only the first one runs the case.
            if (action == c.action && !ran) {
                ran = true;
                got = c.call(h, in);
            }
            // After the faulty call the plug-in carries on as usual; one refused call must not
            // stop the rest of the action.
            return kOfxStatReplyDefault;
        };
        lh::Instance& inst = create();
        if (std::string(c.action) == kOfxImageEffectActionRender) {
            lh::Image src = ramp(4, 3), dst = lh::Image::make(4, 3);
            // At gain 1 the plug-in answers that it is an identity and no render action would be
            // sent, so the gain is moved to 2 first.
            ASSERT_TRUE(inst.setValue("gain", {{2.0}}) == kOfxStatOK);
            inst.render(src, dst, {});
        }
        // Without this a row whose action never arrived would be reported as a wrong status rather
        // than as a case that did not run.
        ASSERT_TRUE(ran);
        EXPECT_EQ(got, c.expected);
        const auto rejected = lh::rejectedCalls();
        // Exactly one entry means that the fault was recorded and that none of the valid calls
        // around it were refused.
        ASSERT_EQ(rejected.size(), 1u) << rejectedText();
        EXPECT_EQ(rejected[0].function, c.function);
        EXPECT_EQ(rejected[0].status, c.expected);
        EXPECT_EQ(rejected[0].action, c.action);
    }
}

// Host extensions are accepted and noted, so that a plug-in relying on one is seen before a host
// without it refuses the call; standard properties pass silently, unknown ones are refused.
TEST(HostStrictness, ExtensionPropertiesAreAcceptedAndNoted)
{
    // This test does without the fixture, so it has to clear both records itself.
    lh::clearRejectedCalls();
    lh::clearExtensionUses();
    lh::PropertySet button("parameter descriptor btn");
    lh::defineParamDescriptorProperties(button, "btn", kOfxParamTypePushButton);
    // The suite's opaque handle is simply the address of the host's PropertySet, so a set on the
    // stack can be used through the C functions as long as it lives.
    const auto h = reinterpret_cast<OfxPropertySetHandle>(&button);
    EXPECT_EQ(props()->propSetInt(h, kOfxParamPropLayoutHint, 0, kOfxParamPropLayoutHintNoNewLine), kOfxStatOK);
    int padWidth = 4;
    // The array form of the setter is used on purpose, to show that the note names the function
    // actually called.
    EXPECT_EQ(props()->propSetIntN(h, kOfxParamPropLayoutPadWidth, 1, &padWidth), kOfxStatOK);
    EXPECT_EQ(props()->propSetString(h, kOfxParamPropHint, 0, "a standard property"), kOfxStatOK);
    EXPECT_EQ(props()->propSetInt(h, "OfxParamPropNoSuchThing", 0, 1), kOfxStatErrUnknown);

    const auto uses = lh::extensionUses();
    // Two notes from four calls: the standard hint is not noted, and the unknown name goes to the
    // record of refusals instead.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].function, "propSetInt");
    EXPECT_EQ(uses[0].property, kOfxParamPropLayoutHint);
    EXPECT_EQ(uses[0].owner, "parameter descriptor btn");
    EXPECT_EQ(uses[1].function, "propSetIntN");
    EXPECT_EQ(uses[1].property, kOfxParamPropLayoutPadWidth);
    // Accepted means stored, not just tolerated: the value can be read back.
    EXPECT_EQ(button.getInt(kOfxParamPropLayoutHint), kOfxParamPropLayoutHintNoNewLine);
    const auto refused = lh::rejectedCalls();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].subject, "OfxParamPropNoSuchThing");
    // Leaves nothing behind for later tests in the same process.
    lh::clearRejectedCalls();
    lh::clearExtensionUses();
}

// Checks that a plug-in which keeps its descriptor's handle cannot change the description later.
// The handle is fetched from the instance's plug-in handle property during create-instance, and
// used once no action is running.
TEST_F(HostTest, DescriptorIsFrozenAfterDescribe)
{
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    const void* describeHandle = nullptr;
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle) {
        if (action == kOfxActionCreateInstance) {
            void* ph = nullptr;
            props()->propGetPointer(effectProps(h), kOfxImageEffectPropPluginHandle, 0, &ph);
            describeHandle = ph;
        }
        return kOfxStatReplyDefault;
    };
    create();
    ASSERT_TRUE(describeHandle);
    // The label is writable during describe, so this is refused for its timing with
    // ErrUnsupported, unlike the ErrValue that a read-only property gives.
    EXPECT_EQ(props()->propSetString(effectProps(describeHandle), kOfxPropLabel, 0, "Changed"), kOfxStatErrUnsupported);
    EXPECT_EQ(plugin->properties().getString(kOfxPropLabel), "Host Test");
}

// Checks in one render that an animated value is taken at the requested time, that pixels outside
// the window keep their old contents, and that alpha is not multiplied.
TEST_F(HostTest, RendersTheWindowAtTheRequestedTime)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValueAtTime("gain", 0, {{1.0}}), kOfxStatOK);
    ASSERT_EQ(inst.setValueAtTime("gain", 10, {{3.0}}), kOfxStatOK);
    const lh::Image src = ramp(5, 4);
    // The ramp has no negative values, so -1 marks every pixel the render did not write.
    lh::Image dst = lh::Image::make(5, 4, -1.0f);
    lh::RenderRequest r;
    r.time = 5;  // gain 2 halfway between the keys
    // The upper edges are exclusive: this window covers x 1 and 2 and y 1 to 3, six pixels in all.
    // Its y2 equals the image height, which is why the test below needs no upper bound for y.
    r.windowX1 = 1, r.windowY1 = 1, r.windowX2 = 3, r.windowY2 = 4;
    const lh::RenderResult res = inst.render(src, dst, r);
    ASSERT_EQ(res.status, kOfxStatOK);
    EXPECT_FALSE(res.identity);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1;
            for (int c = 0; c < 4; ++c) {
                // The product is formed in double and then rounded to float, so the exact
                // comparison works only if the effect calculates the same way. Pixel (2, 3) goes
                // from 0.2 to 0.4 in red and from 0.15 to 0.3 in green, while alpha stays at 0.7.
                const float expected = !inside ? -1.0f : c == 3 ? src.at(x, y)[3] : float(src.at(x, y)[c] * 2.0);
                EXPECT_EQ(dst.at(x, y)[c], expected) << x << "," << y << " channel " << c;
            }
        }
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// When the effect says it would change nothing, the host must fill the output from the source by
// itself and send no render action.
TEST_F(HostTest, HonoursIdentityByCopyingTheSource)
{
    bool rendered = false;
    g_hook = [&](const std::string& action, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
        // Once set it stays set, so later actions cannot hide a render that did arrive.
        rendered = rendered || action == kOfxImageEffectActionRender;
        return kOfxStatReplyDefault;
    };
    lh::Instance& inst = create();  // gain 1: the plug-in answers identity
    const lh::Image src = ramp(3, 2);
    lh::Image dst = lh::Image::make(3, 2);
    const lh::RenderResult res = inst.render(src, dst, {});
    EXPECT_EQ(res.status, kOfxStatOK);
    EXPECT_TRUE(res.identity);
    EXPECT_FALSE(rendered);
    EXPECT_EQ(dst.pixels, src.pixels);
}

// An abort is not a failure: the status stays OK and the output keeps what it held before.
TEST_F(HostTest, AbortOnFirstPollWritesNothing)
{
    lh::Instance& inst = create();
    // Away from gain 1, because an identity would copy the source without ever polling for an
    // abort.
    ASSERT_EQ(inst.setValue("gain", {{2.0}}), kOfxStatOK);
    const lh::Image src = ramp(3, 3);
    lh::Image dst = lh::Image::make(3, 3, 7.0f);
    lh::RenderRequest r;
    // Zero polls are let through, so the very first question gets "abort" as its answer.
    r.abortAfterPolls = 0;
    const lh::RenderResult res = inst.render(src, dst, r);
    EXPECT_EQ(res.status, kOfxStatOK);
    // One poll shows that the plug-in did ask, and that it stopped at once instead of asking again
    // for further rows.
    EXPECT_EQ(res.abortPolls, 1);
    for (float v : dst.pixels)
        ASSERT_EQ(v, 7.0f);
}

// Follows a message through its life: a failed render posts it, an edit leaves it standing, and
// the next render that succeeds removes it.
TEST_F(HostTest, PersistentMessageStaysUntilASuccessfulRender)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {{2.0}}), kOfxStatOK);
    // Mode 1 is the choice "Fail", since the options are numbered from 0 in the order Normal,
    // Fail, Warn.
    ASSERT_EQ(inst.setValue("mode", {{1.0}}), kOfxStatOK);
    const lh::Image src = ramp(2, 2);
    lh::Image dst = lh::Image::make(2, 2);
    EXPECT_EQ(inst.render(src, dst, {}).status, kOfxStatFailed);
    ASSERT_TRUE(inst.persistentMessage());
    EXPECT_EQ(inst.persistentMessage()->type, kOfxMessageError);
    EXPECT_EQ(inst.persistentMessage()->text, "Host Test: asked to fail");
    ASSERT_EQ(inst.setValue("mode", {{0.0}}), kOfxStatOK);
    EXPECT_TRUE(inst.persistentMessage());  // an edit alone does not clear it
    EXPECT_EQ(inst.render(src, dst, {}).status, kOfxStatOK);
    EXPECT_FALSE(inst.persistentMessage());
}

// An image the plug-in fetched in an action and did not release is recorded by the host when the
// action is over, under the name of the call that was left out.
TEST_F(HostTest, UnreleasedImagesAreRecorded)
{
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle) {
        if (action != kOfxImageEffectActionRender)
            return kOfxStatReplyDefault;
        OfxImageClipHandle clip;
        effects()->clipGetHandle((OfxImageEffectHandle)h, "Source", &clip, nullptr);
        OfxPropertySetHandle img;
        effects()->clipGetImage(clip, 0, nullptr, &img);
        // Returning OK replaces the plug-in's own render, so the image fetched here is the one
        // that can turn up in the record.
        return kOfxStatOK;  // leaks the image
    };
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {{2.0}}), kOfxStatOK);
    lh::Image src = ramp(2, 2), dst = lh::Image::make(2, 2);
    inst.render(src, dst, {});
    const auto rejected = lh::rejectedCalls();
    ASSERT_EQ(rejected.size(), 1u) << rejectedText();
    EXPECT_EQ(rejected[0].function, "clipReleaseImage");
}

// The plug-in answers a high gain by switching on invert. The user made one edit, so undo and redo
// must take both values together, with the plug-in being told of each restored value.
TEST_F(HostTest, OneUserEditWithThePluginsOwnEditIsOneUndoStep)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {{3.5}}), kOfxStatOK);  // the plug-in switches invert on
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{1.0});
    const std::vector<std::string> edit = {"OfxChangeUserEdited gain", "OfxChangePluginEdited invert"};
    EXPECT_EQ(inst.changeLog(), edit);

    ASSERT_EQ(inst.undo(), kOfxStatOK);
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{1.0});
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{0.0});
    // If the plug-in's answer had been stored as a step of its own, there would still be one left
    // to undo here.
    EXPECT_FALSE(inst.canUndo());
    // Restored values are announced as user edits, in definition order.
    std::vector<std::string> log(inst.changeLog().begin() + 2, inst.changeLog().end());
    // The first two entries belong to the original edit and are skipped; the rest come from the
    // undo.
    EXPECT_EQ(log, (std::vector<std::string>{"OfxChangeUserEdited gain", "OfxChangeUserEdited invert"}));

    ASSERT_EQ(inst.redo(), kOfxStatOK);
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{3.5});
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{1.0});
    EXPECT_FALSE(inst.canRedo());
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// Several values set in one call share one label and one undo step, including what the plug-in
// changes in response.
TEST_F(HostTest, SeveralValuesAsOneUserActionAreOneUndoStep)
{
    lh::Instance& inst = create();
    // Mode is given before gain although gain is defined first, so the log below can tell the
    // order given from the order of definition.
    ASSERT_EQ(inst.setValues("Look", {{"mode", {1.0}}, {"gain", {3.5}}}), kOfxStatOK);
    EXPECT_EQ(inst.undoLabel(), "Look");
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{1.0});  // the plug-in's answer to gain
    const std::vector<std::string> edit = {"OfxChangeUserEdited mode", "OfxChangeUserEdited gain",
                                           "OfxChangePluginEdited invert"};
    EXPECT_EQ(inst.changeLog(), edit) << "each value is announced in the order given";
    ASSERT_EQ(inst.undo(), kOfxStatOK);
    EXPECT_FALSE(inst.canUndo());
    EXPECT_EQ(inst.value("mode")->numbers, std::vector<double>{0.0});
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{1.0});
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{0.0});
    // An unknown name ends the action there.
    EXPECT_EQ(inst.setValues("Bad", {{"gain", {2.0}}, {"nothing", {1.0}}}), kOfxStatErrUnknown);
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// The plug-in's reset writes two parameters from within one button press. The step takes its name
// from the plug-in, and undoing it brings back the state before the press, not the state before
// the earlier gain edit.
TEST_F(HostTest, ButtonPressWithEditBlockIsOneNamedStep)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {{3.5}}), kOfxStatOK);
    ASSERT_EQ(inst.pressButton("btnReset"), kOfxStatOK);
    EXPECT_EQ(inst.undoLabel(), "Reset");
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{1.0});
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{0.0});
    ASSERT_EQ(inst.undo(), kOfxStatOK);
    // The edit to 3.5 is a separate, older step and must survive this undo, along with the invert
    // it caused.
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{3.5});
    EXPECT_EQ(inst.value("invert")->numbers, std::vector<double>{1.0});
}

// A number beyond a range is corrected, whereas an impossible choice, a wrong count of values or
// an unknown name is refused and changes nothing.
TEST_F(HostTest, HostEditsRespectTypesAndRanges)
{
    lh::Instance& inst = create();
    EXPECT_EQ(inst.setValue("gain", {{9.0}}), kOfxStatOK);  // clamped to the maximum, as hosts do
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{4.0});
    // Mode has three options, so 2 is the last valid index. A choice is refused and not clamped,
    // since the nearest option would be a different setting.
    EXPECT_EQ(inst.setValue("mode", {{3.0}}), kOfxStatErrValue);
    EXPECT_EQ(inst.setValue("gain", {{1.0, 2.0}}), kOfxStatErrValue);
    EXPECT_EQ(inst.setValue("nothing", {{1.0}}), kOfxStatErrUnknown);
    // The parameter exists but is not a button, which is reported in the same way as a missing
    // one.
    EXPECT_EQ(inst.pressButton("gain"), kOfxStatErrUnknown);
    EXPECT_EQ(inst.value("mode")->numbers, std::vector<double>{0.0});
}

// Folders are searched in the order given and in depth, and those whose name starts with @ are
// passed over. The second half checks how the search path is built from the environment.
TEST(BundleSearch, FindsTheFirstMatchAndSkipsAtFolders)
{
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("lumbra_host_search_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "a" / "@hidden" / "X.ofx.bundle");
    fs::create_directories(root / "b" / "nested" / "X.ofx.bundle");
    fs::create_directories(root / "c" / "X.ofx.bundle");
    // All three folders contain the bundle: the one in a lies below an @ folder, so b wins,
    // although c holds its copy at a shallower level.
    EXPECT_EQ(lh::findBundle("X.ofx.bundle", {(root / "a").string(), (root / "b").string(), (root / "c").string()}),
              (root / "b" / "nested" / "X.ofx.bundle").string());
    EXPECT_EQ(lh::findBundle("X.ofx.bundle", {(root / "a").string()}), "");
    // A search folder that does not exist is skipped and does not end the search.
    EXPECT_EQ(lh::findBundle("X.ofx.bundle", {(root / "missing").string(), (root / "c").string()}),
              (root / "c" / "X.ofx.bundle").string());
    fs::remove_all(root);

    ::setenv("OFX_PLUGIN_PATH", "/one:/two;/three", 1);
    // Both the colon and the semicolon separate entries, and the standard folder is added after
    // the user's own.
    EXPECT_EQ(lh::pluginSearchPath(), (std::vector<std::string>{"/one", "/two", "/three", "/usr/OFX/Plugins"}));
    ::unsetenv("OFX_PLUGIN_PATH");
    EXPECT_EQ(lh::pluginSearchPath(), std::vector<std::string>{"/usr/OFX/Plugins"});
}

// Folders that lead back to themselves through links: the walk enters each folder once, so it
// ends (three links to itself took 3^16 folder reads before) and still finds a bundle that only a
// link leads to.
TEST(BundleSearch, EndsOnLinkLoopsAndFollowsEachLinkOnce)
{
    const fs::path root = fs::temp_directory_path() / ("lumbra_host_loops_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "self");
    for (const char* name : {"l1", "l2", "l3"})
        fs::create_directory_symlink(root / "self", root / "self" / name);
    fs::create_directories(root / "pair" / "a");
    fs::create_directories(root / "pair" / "b");
    // A loop over two folders, which a check for links to the folder itself would miss.
    fs::create_directory_symlink(root / "pair" / "b", root / "pair" / "a" / "to_b");
    fs::create_directory_symlink(root / "pair" / "a", root / "pair" / "b" / "to_a");
    fs::create_directories(root / "elsewhere" / "deep" / "X.ofx.bundle");
    fs::create_directories(root / "linked");
    // This folder holds a loop as well as the one link that leads to the bundle, so the walk has
    // to get past the first to find the second.
    fs::create_directory_symlink(root / "self", root / "linked" / "a_loop");
    fs::create_directory_symlink(root / "elsewhere", root / "linked" / "b_target");
    struct Case {
        const char* dir;
        std::string found;
    };
    // The expected path for "linked" runs through the link b_target: the result is given as it was
    // reached, not resolved to the folder under elsewhere.
    for (const Case& c : {Case{"self", ""}, Case{"pair", ""},
                          Case{"linked", (root / "linked" / "b_target" / "deep" / "X.ofx.bundle").string()}})
        EXPECT_EQ(lh::findBundle("X.ofx.bundle", {(root / c.dir).string()}), c.found) << c.dir;
    // One folder named twice in the path is read once: the first name finds nothing the second would.
    EXPECT_EQ(lh::findBundle("X.ofx.bundle", {(root / "self").string(), (root / "self" / "l1").string()}), "");
    // remove_all deletes symbolic links without following them, so the loops do no harm here.
    fs::remove_all(root);
}

// Opening fails in two different ways, and the text must let the user tell them apart: no bundle
// at all, or a bundle whose platform folder has no binary in it.
TEST(BundleOpen, ReportsWhatIsMissing)
{
    std::string error;
    EXPECT_FALSE(lh::Bundle::open("/nonexistent/None.ofx.bundle", error));
    EXPECT_NE(error.find("no bundle folder"), std::string::npos);
    const fs::path root = fs::temp_directory_path() / ("lumbra_host_empty_" + std::to_string(::getpid()));
    fs::create_directories(root / "Empty.ofx.bundle" / "Contents" / "Linux-x86-64");
    EXPECT_FALSE(lh::Bundle::open((root / "Empty.ofx.bundle").string(), error));
    EXPECT_NE(error.find("Linux-x86-64"), std::string::npos);
    fs::remove_all(root);
}

// Image bounds need not start at 0. The effect must address pixels by the bounds it is given, and
// a window that misses them altogether is a successful render that writes nothing.
TEST_F(HostTest, ImagesKeepTheirBoundsAndAWindowOutsideWritesNothing)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {2.0}), kOfxStatOK);
    // Takes a copy and moves its bounds by 10 and 20 without touching the pixels. A 4 by 3 image
    // then covers x 10 to 13 and y 20 to 22, and at() expects those coordinates.
    auto offset = [](lh::Image img) {
        img.x1 += 10, img.x2 += 10, img.y1 += 20, img.y2 += 20;
        return img;
    };
    const lh::Image src = offset(ramp(4, 3));
    lh::Image dst = offset(lh::Image::make(4, 3, -1.0f));
    ASSERT_EQ(inst.render(src, dst, {}).status, kOfxStatOK);  // no window: the whole output
    for (int y = 20; y < 23; ++y)
        for (int x = 10; x < 14; ++x)
            EXPECT_EQ(dst.at(x, y)[0], float(src.at(x, y)[0] * 2.0)) << x << "," << y;

    lh::Image untouched = offset(lh::Image::make(4, 3, -1.0f));
    lh::RenderRequest r;
    // The window ends at x 10 and y 20, exactly where the image begins. As upper edges are
    // exclusive, treating them as inclusive would write pixel (10, 20) and be caught.
    r.windowX1 = 0, r.windowY1 = 0, r.windowX2 = 10, r.windowY2 = 20;  // beside the bounds
    ASSERT_EQ(inst.render(src, untouched, r).status, kOfxStatOK);
    for (float v : untouched.pixels)
        ASSERT_EQ(v, -1.0f);
}

// A request can forbid the identity question, so that a render takes place even for settings that
// change nothing, and can name a GPU flag to be set in the render's arguments.
TEST_F(HostTest, RendersWithoutIdentityAndWithAGpuFlagWhenAsked)
{
    std::vector<std::string> actions;
    // Neither 0 nor 1, so a flag that was never read cannot be taken for one that was off.
    int cudaEnabled = -1;
    g_hook = [&](const std::string& action, const void*, OfxPropertySetHandle in, OfxPropertySetHandle) {
        actions.push_back(action);
        if (action == kOfxImageEffectActionRender)
            props()->propGetInt(in, kOfxImageEffectPropCudaEnabled, 0, &cudaEnabled);
        return kOfxStatReplyDefault;
    };
    lh::Instance& inst = create();  // gain 1 would be an identity
    const lh::Image src = ramp(2, 2);
    lh::Image dst = lh::Image::make(2, 2);
    lh::RenderRequest r;
    r.skipIdentity = true;
    r.gpuEnabledFlag = kOfxImageEffectPropCudaEnabled;
    // Drops the actions that came with creating the instance, leaving those of the render.
    actions.clear();
    const lh::RenderResult res = inst.render(src, dst, r);
    EXPECT_EQ(res.status, kOfxStatOK);
    EXPECT_FALSE(res.identity);
    // The full comparison shows two things: no identity action was sent, and the render lies
    // between the begin and end of its sequence.
    EXPECT_EQ(actions, (std::vector<std::string>{kOfxImageEffectActionBeginSequenceRender, kOfxImageEffectActionRender,
                                                 kOfxImageEffectActionEndSequenceRender}));
    EXPECT_EQ(cudaEnabled, 1);
}

// Moving the current time changes the value of a parameter with keys, so the plug-in is told about
// that one and not about those that stay the same.
TEST_F(HostTest, TimeChangesAnnounceAnimatedParametersOnly)
{
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValueAtTime("gain", 0, {1.0}), kOfxStatOK);
    ASSERT_EQ(inst.setValueAtTime("gain", 10, {3.0}), kOfxStatOK);
    // Set without keys, so mode must not show up in the log of the time change.
    ASSERT_EQ(inst.setValue("mode", {0.0}), kOfxStatOK);
    // The edits above are in the log as well; remembering its length separates them from what
    // changeTime adds.
    const size_t before = inst.changeLog().size();
    ASSERT_EQ(inst.changeTime(4), kOfxStatOK);
    const std::vector<std::string> log(inst.changeLog().begin() + before, inst.changeLog().end());
    EXPECT_EQ(log, std::vector<std::string>{"OfxChangeTime gain"});
    // The value follows the current time: 1 + (3 - 1) * 4 / 10 = 1.8.
    EXPECT_DOUBLE_EQ(inst.value("gain")->numbers[0], 1.8);
    // An edit without a time on an animated parameter keys the current time.
    ASSERT_EQ(inst.setValue("gain", {2.5}), kOfxStatOK);
    EXPECT_DOUBLE_EQ(inst.valueAtTime("gain", 4)->numbers[0], 2.5);
    EXPECT_DOUBLE_EQ(inst.valueAtTime("gain", 10)->numbers[0], 3.0);
}

// Reads an animated parameter with the suite functions for value, derivative, integral and key
// count. The reading is done in a button press because a hook needs an action in which such calls
// are allowed.
TEST_F(HostTest, KeyframedValuesThroughTheSuite)
{
    struct Read {
        double at5 = 0, slope = 0, integral = 0;
        int mode = -1;
        unsigned keys = 0;
    } got;
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle in, OfxPropertySetHandle) {
        char* name = nullptr;
        if (action != kOfxActionInstanceChanged)
            return kOfxStatReplyDefault;
        props()->propGetString(in, kOfxPropName, 0, &name);
        // The two edits that set the keys also send instance-changed, so the name is needed to
        // wait for the button.
        if (std::string(name) != "btnReset")
            return kOfxStatReplyDefault;
        OfxParamHandle gain = paramHandle(h, "gain");
        params()->paramGetValueAtTime(gain, 5.0, &got.at5);
        params()->paramGetDerivative(gain, 5.0, &got.slope);
        params()->paramGetIntegral(gain, 0.0, 10.0, &got.integral);
        params()->paramGetNumKeys(gain, &got.keys);
        // The suite's value functions take untyped variable arguments, so the pointer must match
        // the parameter's type: int for a choice, double for gain. Mode has no keys and answers
        // its one value at any time.
        params()->paramGetValueAtTime(paramHandle(h, "mode"), 5.0, &got.mode);
        return kOfxStatOK;  // handled: the plug-in's own reset does not run
    };
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValueAtTime("gain", 0, {1.0}), kOfxStatOK);
    ASSERT_EQ(inst.setValueAtTime("gain", 10, {3.0}), kOfxStatOK);
    ASSERT_EQ(inst.pressButton("btnReset"), kOfxStatOK);
    EXPECT_DOUBLE_EQ(got.at5, 2.0);
    // The line rises from 1 to 3 over ten frames, which is 2 / 10 per frame.
    EXPECT_DOUBLE_EQ(got.slope, 0.2);
    EXPECT_DOUBLE_EQ(got.integral, 20.0);  // the area under the line from 1 to 3 over ten frames
    EXPECT_EQ(got.keys, 2u);
    EXPECT_EQ(got.mode, 0);
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// A plug-in that reacts to its own edits would recurse without end. The host must cut the chain,
// record why, and still keep everything as one undo step.
TEST_F(HostTest, APluginAnsweringItsOwnEditsIsStopped)
{
    // Each plug-in edit of gain sets gain again: without a limit this would never end.
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle in, OfxPropertySetHandle) {
        if (action != kOfxActionInstanceChanged)
            return kOfxStatReplyDefault;
        double g = 0;
        params()->paramGetValue(paramHandle(h, "gain"), &g);
        // Each pass writes a different value within the range: 2.0, 2.1 and so on, then back to
        // 0.1 after reaching about 3.9. Neither clamping at 4 nor an unchanged value can therefore
        // end the chain, which leaves the host's limit.
        params()->paramSetValue(paramHandle(h, "gain"), g >= 3.9 ? 0.1 : g + 0.1);
        (void)in;
        return kOfxStatOK;
    };
    lh::Instance& inst = create();
    inst.setValue("gain", {2.0});
    const auto rejected = lh::rejectedCalls();
    ASSERT_FALSE(rejected.empty());
    EXPECT_NE(rejected.back().reason.find("nested"), std::string::npos) << rejectedText();
    EXPECT_TRUE(inst.canUndo());
    // Undo announces the restored value too, and this hook would start a new cascade in reply.
    g_hook = nullptr;
    ASSERT_EQ(inst.undo(), kOfxStatOK);  // the whole cascade is one step
    EXPECT_EQ(inst.value("gain")->numbers, std::vector<double>{1.0});
}

TEST_F(HostTest, SuiteCallsFromPluginThreadsDuringAChangeDoNotDeadlock)
{
    // A plug-in may spread work over the host's threads while it handles a change; those threads
    // call the suites while the main thread waits for them inside the host.
    static const void* s_effect = nullptr;
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle) {
        if (action != kOfxActionInstanceChanged)
            return kOfxStatReplyDefault;
        // Stored in a static before the threads start, because the function handed to multiThread
        // is a plain pointer and its lambda can capture nothing.
        s_effect = h;
        const auto* mt = static_cast<const OfxMultiThreadSuiteV1*>(lh::fetchSuite(kOfxMultiThreadSuite, 1));
        // Returns when all four calls are finished, so the thread handling the change waits here
        // while the workers call the parameter suite.
        mt->multiThread(
            [](unsigned int, unsigned int, void*) {
                double g = 0;
                params()->paramGetValue(paramHandle(s_effect, "gain"), &g);
            },
            4, nullptr);
        return kOfxStatReplyDefault;
    };
    lh::Instance& inst = create();
    // Runs on another thread so that this one stays free to notice that the edit never returns.
    auto done = std::async(std::launch::async, [&] { return inst.setValue("gain", {2.0}); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::cerr << "deadlock: the host held its lock while the plug-in's threads called it\n";
        // Leaving the function normally would block for good, since the destructor of a future
        // from std::async waits for its task. _Exit ends the process without running destructors.
        std::_Exit(1);
    }
    EXPECT_EQ(done.get(), kOfxStatOK);
}

// Like a host confined by its affinity mask, ours counts the CPUs the process may use, not the
// machine's, until told a number of its own.
TEST(HostProcessors, TheMultithreadSuiteCountsTheCpusTheProcessMayUse)
{
    const auto* mt = static_cast<const OfxMultiThreadSuiteV1*>(lh::fetchSuite(kOfxMultiThreadSuite, 1));
    ASSERT_TRUE(mt);
    unsigned n = 0;
    ASSERT_EQ(mt->multiThreadNumCPUs(&n), kOfxStatOK);
    // The reference is the platform's own count for this process, so the test holds on any machine
    // and in a container with few CPUs.
    EXPECT_EQ(n, lumbra::platform::UsableCpuCount());
    // On Linux the affinity set with process id 0 applies to the calling thread, so confining a
    // short-lived thread leaves the rest of the test program as it was.
    std::thread([&] {
        cpu_set_t mine, one;
        sched_getaffinity(0, sizeof mine, &mine);
        CPU_ZERO(&one);
        // Looks for the first CPU this thread is allowed on. CPU 0 may not be among them, and
        // asking for one outside the allowed set can fail.
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &mine)) {
                CPU_SET(c, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        unsigned confined = 0;
        EXPECT_EQ(mt->multiThreadNumCPUs(&confined), kOfxStatOK);
        // The mask has changed since the first call, so the count must be taken anew each time and
        // not remembered.
        EXPECT_EQ(confined, 1u);
        lh::setReportedProcessorCount(6);
        EXPECT_EQ(mt->multiThreadNumCPUs(&confined), kOfxStatOK);
        EXPECT_EQ(confined, 6u) << "a count set by the host's user holds";
        // The reported number outlives this test, so it is put back to 0 before others ask for the
        // count.
        lh::setReportedProcessorCount(0);
    }).join();
}

// The hook looks at what the plug-in would be given, then lets the plug-in's own OpenCL path
// render. Machines without an OpenCL device skip the test.
TEST_F(HostTest, RendersInOpenCLBuffersOnTheHostsQueue)
{
    std::string why;
    if (!lh::OpenCLDevice::get(why))
        GTEST_SKIP() << "no OpenCL here: " << why;
    void *data = nullptr, *queue = nullptr;
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle in, OfxPropertySetHandle) {
        if (action != kOfxImageEffectActionRender)
            return kOfxStatReplyDefault;
        props()->propGetPointer(in, kOfxImageEffectPropOpenCLCommandQueue, 0, &queue);
        OfxImageClipHandle clip;
        effects()->clipGetHandle((OfxImageEffectHandle)h, "Source", &clip, nullptr);
        OfxPropertySetHandle img;
        effects()->clipGetImage(clip, 0, nullptr, &img);
        props()->propGetPointer(img, kOfxImagePropData, 0, &data);
        // Without the release this fetch would itself be recorded as a leaked image and fail the
        // last check.
        effects()->clipReleaseImage(img);
        return kOfxStatReplyDefault;
    };
    lh::Instance& inst = create();
    ASSERT_EQ(inst.setValue("gain", {2.0}), kOfxStatOK);
    const lh::Image src = ramp(5, 3);
    lh::Image dst = lh::Image::make(5, 3);
    lh::RenderRequest r;
    r.openCL = true;
    ASSERT_EQ(inst.render(src, dst, r).status, kOfxStatOK);
    // The queue must be the very one the host's device owns, because the host goes on to read the
    // result back.
    EXPECT_EQ(queue, lh::OpenCLDevice::get(why)->queue());
    EXPECT_NE(data, (const void*)src.pixels.data());  // a device buffer, not host memory
    EXPECT_EQ(dst.pixels, src.pixels);                // the effect's OpenCL path copies, and the host read it back
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// The region and frames-needed actions: each out-value starts at the host's default, and what the
// plug-in writes there is what the host takes; "reply default" leaves the default.
TEST_F(HostTest, RegionActionsReadThePluginsAnswersOverTheDefaults)
{
    lh::Instance& inst = create();
    const lh::Image src = ramp(6, 4);
    OfxRectD rod{}, roi{};
    double first = 0, last = 0;
    // Without a hook these first three calls show the defaults at time 2: the source's 6 by 4
    // bounds, the requested region itself, and a frame range from 2 to 2.
    ASSERT_EQ(inst.regionOfDefinition(src, 2, rod), kOfxStatOK);
    EXPECT_EQ(rod.x1, 0);
    EXPECT_EQ(rod.y1, 0);
    EXPECT_EQ(rod.x2, 6);
    EXPECT_EQ(rod.y2, 4);
    ASSERT_EQ(inst.regionOfInterest(src, 2, OfxRectD{1, 1, 3, 2}, roi), kOfxStatOK);
    EXPECT_EQ(roi.x1, 1);
    EXPECT_EQ(roi.x2, 3);
    ASSERT_EQ(inst.framesNeeded(2, first, last), kOfxStatOK);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);

    OfxRectD sourceRod{};
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle out) {
        if (action == kOfxImageEffectActionGetRegionOfDefinition) {
            // The source's region is there to ask for during the action.
            OfxImageClipHandle clip = nullptr;
            effects()->clipGetHandle((OfxImageEffectHandle)h, kOfxImageEffectSimpleSourceClipName, &clip, nullptr);
            effects()->clipGetRegionOfDefinition(clip, 2, &sourceRod);
            const double r[4] = {-2, -1, 8, 5};
            props()->propSetDoubleN(out, kOfxImageEffectPropRegionOfDefinition, 4, r);
            return kOfxStatOK;
        }
        if (action == kOfxImageEffectActionGetRegionsOfInterest) {
            const double r[4] = {0, 0, 4, 3};
            // The property name is built per clip, a fixed prefix followed by the clip's name,
            // here "Source"; the frame range below works the same way.
            props()->propSetDoubleN(out, "OfxImageClipPropRoI_Source", 4, r);
            return kOfxStatOK;
        }
        if (action == kOfxImageEffectActionGetFramesNeeded) {
            const double r[2] = {1, 3};
            props()->propSetDoubleN(out, "OfxImageClipPropFrameRange_Source", 2, r);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    };
    ASSERT_EQ(inst.regionOfDefinition(src, 2, rod), kOfxStatOK);
    // The hook asked the clip for its region in the middle of the action, and got the source's
    // bounds rather than the larger region it then answered.
    EXPECT_EQ(sourceRod.x2, 6);
    EXPECT_EQ(rod.x1, -2);
    EXPECT_EQ(rod.y1, -1);
    EXPECT_EQ(rod.x2, 8);
    EXPECT_EQ(rod.y2, 5);
    ASSERT_EQ(inst.regionOfInterest(src, 2, OfxRectD{1, 1, 3, 2}, roi), kOfxStatOK);
    EXPECT_EQ(roi.x2, 4);
    EXPECT_EQ(roi.y2, 3);
    ASSERT_EQ(inst.framesNeeded(2, first, last), kOfxStatOK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    // A failing answer must reach the caller as a failure and not be replaced by the default. It
    // is the plug-in's answer and not a faulty suite call, so the record stays empty.
    g_hook = [](const std::string&, const void*, OfxPropertySetHandle, OfxPropertySetHandle) { return kOfxStatFailed; };
    EXPECT_EQ(inst.regionOfDefinition(src, 2, rod), kOfxStatFailed);
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
}

// The project's format of a render: given, it is the project's offset, size and extent; not
// given, the output's bounds at full resolution.
TEST_F(HostTest, TheProjectIsTheRequestsFormatOrTheOutput)
{
    lh::Instance& inst = create();
    // Three pairs in a row: offset, size and extent of the project.
    double seen[6] = {};
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle) {
        if (action == kOfxImageEffectActionRender) {
            props()->propGetDoubleN(effectProps(h), kOfxImageEffectPropProjectOffset, 2, seen);
            props()->propGetDoubleN(effectProps(h), kOfxImageEffectPropProjectSize, 2, seen + 2);
            props()->propGetDoubleN(effectProps(h), kOfxImageEffectPropProjectExtent, 2, seen + 4);
        }
        return kOfxStatReplyDefault;
    };
    lh::Image src = ramp(8, 6), dst = lh::Image::make(8, 6);
    // Moves the bounds to -2..6 by -1..5 while the size stays 8 by 6, so the project's format and
    // the image's bounds cannot be confused.
    src.x1 = dst.x1 = -2, src.y1 = dst.y1 = -1, src.x2 = dst.x2 = 6, src.y2 = dst.y2 = 5;
    lh::RenderRequest r;
    r.skipIdentity = true;
    r.formatX1 = 0, r.formatY1 = 0, r.formatX2 = 4, r.formatY2 = 4;
    ASSERT_EQ(inst.render(src, dst, r).status, kOfxStatOK);
    EXPECT_EQ(std::vector<double>(seen, seen + 6), (std::vector<double>{0, 0, 4, 4, 4, 4}));
    // An X2 equal to X1 leaves the format without width, which counts as not given.
    r.formatX2 = 0;
    r.renderScale = 0.5;
    ASSERT_EQ(inst.render(src, dst, r).status, kOfxStatOK);
    // The output is 8 by 6 pixels at half scale, so at full resolution the project measures 8 /
    // 0.5 = 16 by 6 / 0.5 = 12.
    EXPECT_EQ(std::vector<double>(seen, seen + 6), (std::vector<double>{0, 0, 16, 12, 16, 12}));
}

// In the minimal profile an optional property is not there: the plug-in's get and set answer
// "unknown", as such a host answers, and neither counts as a call the host refused.
TEST_F(HostTest, TheMinimalProfileLeavesOptionalPropertiesUndefined)
{
    lh::Instance& inst = create();
    // Each status starts as the opposite of what is expected, so a hook that never ran fails the
    // checks.
    OfxStatus get = kOfxStatOK, set = kOfxStatOK, required = kOfxStatFailed;
    g_hook = [&](const std::string& action, const void* h, OfxPropertySetHandle, OfxPropertySetHandle) {
        if (action == kOfxActionInstanceChanged) {
            double size[2] = {};
            get = props()->propGetDoubleN(effectProps(h), kOfxImageEffectPropProjectSize, 2, size);
            set = props()->propSetInt(effectProps(h), kOfxImageEffectInstancePropSequentialRender, 0, 1);
            char* context = nullptr;
            required = props()->propGetString(effectProps(h), kOfxImageEffectPropContext, 0, &context);
        }
        return kOfxStatReplyDefault;
    };
    // The profile applies to the host as a whole. The full one is put back before the first
    // ASSERT, since a failed ASSERT leaves the function and later tests would run in the minimal
    // profile; that is also why the edit's status is kept in a variable.
    lh::setHostProfile(lh::HostProfile::Minimal);
    const OfxStatus changed = inst.setValue("gain", {{1.5}});
    // Nor can such a host ask for a proxy or for wide pixels, which it cannot tell the plug-in.
    const lh::Image src = ramp(4, 2);
    lh::Image dst = lh::Image::make(4, 2);
    lh::RenderRequest proxy, wide;
    proxy.renderScale = 0.5;
    wide.pixelAspect = 2.0;
    EXPECT_EQ(inst.render(src, dst, proxy).status, kOfxStatErrUnsupported);
    EXPECT_EQ(inst.render(src, dst, wide).status, kOfxStatErrUnsupported);
    lh::setHostProfile(lh::HostProfile::Full);
    ASSERT_EQ(changed, kOfxStatOK);
    EXPECT_EQ(get, kOfxStatErrUnknown);
    EXPECT_EQ(set, kOfxStatErrUnknown);
    // The context is a required property, so even the minimal profile answers it.
    EXPECT_EQ(required, kOfxStatOK);
    EXPECT_TRUE(lh::rejectedCalls().empty()) << rejectedText();
    g_hook = nullptr;
}
