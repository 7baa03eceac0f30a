// The effect under the least a host may offer: the same table of actions runs in our host's full
// profile and in its minimal one (optional suites, functions and properties all missing). No
// action may fail in either, and every rendered frame must be the same bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "ofxImageEffect.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"

namespace lh = lumbra::host;

namespace {

// The pixels depend only on the coordinates, so both profiles start from identical input. Bright
// patches are 9 by 7 pixels, in every third column block and every second row block: x = 27 gives
// 27 / 9 = 3 and 3 % 3 = 0, so columns 27 to 35 are bright in rows 0 to 6. Elsewhere red ramps
// along x, green along y, and blue repeats every 11 diagonals.
lh::Image testFrame(int w, int h)
{
    lh::Image img = lh::Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = img.at(x, y);
            const bool bright = (x / 9) % 3 == 0 && (y / 7) % 2 == 0;
            px[0] = bright ? 0.93f : 0.2f + 0.6f * float(x) / float(w);
            px[1] = bright ? 0.9f : 0.25f + 0.5f * float(y) / float(h);
            px[2] = bright ? 0.88f : 0.3f + 0.2f * float((x + y) % 11) / 11.0f;
            px[3] = 1.0f;
        }
    return img;
}

// What one step of the table gave: its status, a text of the answers worth comparing, and the
// frame it rendered, if any.
struct StepResult {
    OfxStatus status = kOfxStatOK;
    std::string answer;
    // Stays empty for steps that render nothing; two empty frames compare equal, and the check for
    // frozen grain passes over them.
    std::vector<float> frame;
};

// One profile's run: the plug-in loaded afresh, one instance, the steps in order.
class ProfileRun {
public:
    // The profile is set before the bundle opens, so that loading already happens under it.
    // Clearing the rejected calls keeps those of an earlier run out of this one. If the bundle
    // does not open, plugin_ stays null, which runTable checks before any step.
    explicit ProfileRun(lh::HostProfile profile)
    {
        lh::setHostProfile(profile);
        lh::clearRejectedCalls();
        std::string error;
        bundle_ = lh::Bundle::open(LUMBRA_TEST_BUNDLE_DIR, error);
        plugin_ = bundle_ ? bundle_->plugin("com.lumbra.LumbraProPlus") : nullptr;
    }
    // The instance goes before the bundle whose plug-in made it, and the profile changes back
    // last, so that both are torn down under the profile they ran in. Later tests then find the
    // full profile again.
    ~ProfileRun()
    {
        inst_.reset();
        bundle_.reset();
        lh::setHostProfile(lh::HostProfile::Full);
    }
    lh::Plugin* plugin() { return plugin_; }
    // Returned by reference because the "create instance" step stores the new instance through it;
    // until then it is null.
    std::unique_ptr<lh::Instance>& instance() { return inst_; }

private:
    std::unique_ptr<lh::Bundle> bundle_;
    // Not owned: it comes from bundle_ and is used only while that is open.
    lh::Plugin* plugin_ = nullptr;
    std::unique_ptr<lh::Instance> inst_;
};

// The name is the key under which the result is stored, so it must be unique in the table: a
// repeated name would overwrite the earlier result. Some names are also matched as text by
// runTable and by the comparing test, so a renamed step has to be renamed there too.
struct Step {
    std::string name;
    std::function<StepResult(ProfileRun&)> run;
};

const lh::Image& source()
{
    static const lh::Image frame = testFrame(64, 40);
    return frame;
}

// A stream prints whole doubles without decimals, giving "0 0 64 40"; std::to_string, used for the
// frames needed, gives "5.000000". The expected answers depend on that difference.
std::string rectText(const OfxRectD& r)
{
    std::ostringstream s;
    s << r.x1 << " " << r.y1 << " " << r.x2 << " " << r.y2;
    return s.str();
}

StepResult renderAt(ProfileRun& run, double time)
{
    StepResult r;
    lh::Image out = lh::Image::make(source().width(), source().height());
    lh::RenderRequest request;
    request.time = time;
    const lh::RenderResult res = run.instance()->render(source(), out, request);
    r.status = res.status;
    r.answer = res.identity ? "identity" : "rendered";
    r.frame = std::move(out.pixels);
    return r;
}

// kOfxStatOK is 0, so any other status from setValue ends the step there, with no frame. The value
// stays set on the instance, and the steps that follow start from it.
StepResult withValue(ProfileRun& run, const std::string& name, double v, double time)
{
    if (OfxStatus s = run.instance()->setValue(name, {v}))
        return StepResult{s, "setting " + name, {}};
    return renderAt(run, time);
}

// The answer is the value of the parameter "shown" read after the press, so it records the
// button's effect. That parameter must exist and hold at least one number.
StepResult pressed(ProfileRun& run, const std::string& button, const std::string& shown)
{
    StepResult r;
    r.status = run.instance()->pressButton(button);
    r.answer = shown + " " + std::to_string(int(run.instance()->value(shown)->numbers.at(0)));
    return r;
}

std::vector<Step> table()
{
    // Order matters, since all steps share one instance and its values carry over. Describing
    // comes before creation, and "bypass" and "masterMix" are each put back by the step after the
    // one that changes them, so that "defaults" and the presets really render.
    std::vector<Step> steps = {
        {"describe",
         [](ProfileRun& run) {
             return StepResult{run.plugin()->describe(), "", {}};
         }},
        {"describe in context",
         [](ProfileRun& run) {
             return StepResult{run.plugin()->describeInContext(kOfxImageEffectContextFilter), "", {}};
         }},
        {"create instance",
         [](ProfileRun& run) {
             StepResult r;
             run.instance() = run.plugin()->createInstance(kOfxImageEffectContextFilter, &r.status);
             r.answer = run.instance() ? "created" : "refused";
             return r;
         }},
        {"clip preferences",
         [](ProfileRun& run) {
             StepResult r;
             const lh::ClipPreferences prefs = run.instance()->clipPreferences(&r.status);
             // In the OpenFX standard this reply means the plug-in leaves the action to the host's
             // default behaviour. It is no failure, so it is turned into the OK that the test
             // demands of this step.
             if (r.status == kOfxStatReplyDefault)
                 r.status = kOfxStatOK;
             r.answer = std::string("frame varying ") + (prefs.frameVarying ? "1" : "0");
             return r;
         }},
        {"region of definition",
         [](ProfileRun& run) {
             StepResult r;
             OfxRectD rod{};
             r.status = run.instance()->regionOfDefinition(source(), 0, rod);
             r.answer = rectText(rod);
             return r;
         }},
        {"regions of interest",
         [](ProfileRun& run) {
             StepResult r;
             OfxRectD roi{};
             r.status = run.instance()->regionOfInterest(source(), 0, OfxRectD{8, 4, 40, 30}, roi);
             r.answer = rectText(roi);
             return r;
         }},
        {"frames needed",
         [](ProfileRun& run) {
             StepResult r;
             // Starting at -1 keeps untouched values from passing for the expected answer, which
             // is 5 for both ends.
             double first = -1, last = -1;
             r.status = run.instance()->framesNeeded(5, first, last);
             r.answer = std::to_string(first) + " " + std::to_string(last);
             return r;
         }},
        {"identity when bypassed", [](ProfileRun& run) { return withValue(run, "bypass", 1, 0); }},
        {"not bypassed", [](ProfileRun& run) { return withValue(run, "bypass", 0, 0); }},
        {"identity at mix 0", [](ProfileRun& run) { return withValue(run, "masterMix", 0, 0); }},
        {"defaults", [](ProfileRun& run) { return withValue(run, "masterMix", 1, 0); }},
    };
    // The preset number is captured by value because the step runs long after the loop variable is
    // gone. The loop leaves quickPreset at 4, so the "quickPreset 0" expected of the reset step
    // shows that the button changed something.
    for (int preset = 1; preset <= 4; ++preset)
        steps.push_back({"preset " + std::to_string(preset),
                         [preset](ProfileRun& run) { return withValue(run, "quickPreset", preset, 0); }});
    steps.push_back({"reset", [](ProfileRun& run) { return pressed(run, "btnResetAll", "quickPreset"); }});
    steps.push_back({"after reset", [](ProfileRun& run) { return renderAt(run, 0); }});
    steps.push_back({"next stage", [](ProfileRun& run) { return pressed(run, "btnNextStage", "uiTab"); }});
    steps.push_back({"info button", [](ProfileRun& run) { return pressed(run, "btnInfoInput", "uiTab"); }});
    for (int t = 1; t <= 3; ++t)
        steps.push_back({"animated grain at " + std::to_string(t), [t](ProfileRun& run) { return renderAt(run, t); }});
    steps.push_back({"failed render", [](ProfileRun& run) {
                         // Bounds that differ fail the render through the effect's own message.
                         StepResult r;
                         // One column short: 63 by 40 against the source's 64 by 40.
                         lh::Image out = lh::Image::make(source().width() - 1, source().height());
                         r.status = run.instance()->render(source(), out, {}).status;
                         // The persistent message is preferred, and the latest ordinary one stands
                         // in when there is none. Persistent messages belong to version 2 of the
                         // message suite, which the minimal profile does not offer.
                         const auto& messages = run.instance()->messages();
                         const auto shown = run.instance()->persistentMessage();
                         const std::string text = shown ? shown->text : messages.empty() ? "" : messages.back().text;
                         // rfind from position 0 tests for a prefix, so whatever follows the fixed
                         // wording does not matter.
                         r.answer = text.rfind("Lumbra PRO+: source and output image bounds differ", 0) == 0
                                        ? "reported"
                                        : "not reported: \"" + text + "\"";
                         return r;
                     }});
    // Time 3 again, now with matching bounds: the instance must still render after the failed
    // call.
    steps.push_back({"good render after a failure", [](ProfileRun& run) { return renderAt(run, 3); }});
    return steps;
}

std::map<std::string, StepResult> runTable(lh::HostProfile profile, std::vector<std::string>& rejected)
{
    // No display: the info button's guide window stays closed, as on a render node.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::map<std::string, StepResult> results;
    ProfileRun run(profile);
    if (!run.plugin()) {
        ADD_FAILURE() << "the bundle did not load";
        return results;
    }
    for (const Step& step : table()) {
        // Only these three steps can do without an instance. If creation is refused the run ends
        // here, and the comparing test reports the first step without a result as not run.
        if (!run.instance() && step.name != "describe" && step.name != "describe in context" &&
            step.name != "create instance")
            break;
        results[step.name] = step.run(run);
    }
    // Copied out as text now, because the next ProfileRun clears the host's list.
    for (const auto& call : lh::rejectedCalls())
        rejected.push_back(lh::describe(call));
    return results;
}

}  // namespace

TEST(HostProfiles, MinimalOffersOnlyWhatTheStandardRequires)
{
    lh::setHostProfile(lh::HostProfile::Minimal);
    EXPECT_NE(lh::fetchSuite(kOfxMessageSuite, 1), nullptr);
    EXPECT_EQ(lh::fetchSuite(kOfxMessageSuite, 2), nullptr);
    EXPECT_EQ(lh::fetchSuite(kOfxMemorySuite, 1), nullptr);
    const auto* threads = static_cast<const OfxMultiThreadSuiteV1*>(lh::fetchSuite(kOfxMultiThreadSuite, 1));
    ASSERT_NE(threads, nullptr);
    unsigned n = 0;
    // The suite itself is present, but its optional function answers that the host lacks the
    // feature. A plug-in therefore has to check the status as well as the suite pointer.
    EXPECT_EQ(threads->multiThreadNumCPUs(&n), kOfxStatErrMissingHostFeature);
    const auto* params = static_cast<const OfxParameterSuiteV1*>(lh::fetchSuite(kOfxParameterSuite, 1));
    ASSERT_NE(params, nullptr);
    // The null handle is deliberate here: the expected status is the missing feature, not a
    // complaint about the handle.
    EXPECT_EQ(params->paramGetNumKeys(nullptr, &n), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(params->paramEditBegin(nullptr, "x"), kOfxStatErrMissingHostFeature);
    lh::setHostProfile(lh::HostProfile::Full);
    EXPECT_NE(lh::fetchSuite(kOfxMessageSuite, 2), nullptr);
    EXPECT_NE(lh::fetchSuite(kOfxMemorySuite, 1), nullptr);
    EXPECT_EQ(lh::hostProfileNamed("minimal"), lh::HostProfile::Minimal);
    EXPECT_EQ(lh::hostProfileNamed("full"), lh::HostProfile::Full);
    // Names are matched with their case.
    EXPECT_FALSE(lh::hostProfileNamed("Minimal"));
}

TEST(HostProfiles, EveryActionSucceedsAndRendersAlikeInBothProfiles)
{
    std::vector<std::string> rejectedFull, rejectedMinimal;
    const auto full = runTable(lh::HostProfile::Full, rejectedFull);
    const auto minimal = runTable(lh::HostProfile::Minimal, rejectedMinimal);
    // Only steps with a known answer are listed; the others are judged by status and frame alone.
    const std::map<std::string, std::string> expected = {
        {"create instance", "created"},
        {"clip preferences", "frame varying 1"},
        {"region of definition", "0 0 64 40"},
        {"regions of interest", "8 4 40 30"},
        {"frames needed", "5.000000 5.000000"},
        {"identity when bypassed", "identity"},
        {"not bypassed", "rendered"},
        {"identity at mix 0", "identity"},
        {"reset", "quickPreset 0"},
        {"next stage", "uiTab 2"},
        {"info button", "uiTab 2"},
        {"failed render", "reported"},
    };
    std::vector<float> previous;
    // Walks the table rather than the result maps, which are sorted by name: the comparison with
    // the previous frame needs the order in which the steps ran.
    for (const Step& step : table()) {
        SCOPED_TRACE(step.name);
        for (const auto* results : {&full, &minimal}) {
            const char* profile = results == &full ? "full" : "minimal";
            auto it = results->find(step.name);
            // Must stop the test, since the iterator is dereferenced next and the at() calls below
            // would throw for a missing step.
            ASSERT_NE(it, results->end()) << profile << ": not run";
            const OfxStatus want = step.name == "failed render" ? kOfxStatFailed : kOfxStatOK;
            EXPECT_EQ(it->second.status, want) << profile;
            if (auto e = expected.find(step.name); e != expected.end()) {
                EXPECT_EQ(it->second.answer, e->second) << profile;
            }
        }
        const StepResult& f = full.at(step.name);
        const StepResult& m = minimal.at(step.name);
        EXPECT_EQ(f.frame.size(), m.frame.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print pixel values.
        EXPECT_TRUE(f.frame == m.frame) << "the profiles rendered different frames";
        // Animated grain: each frame of the short sequence differs from the one before.
        if (step.name.rfind("animated grain at ", 0) == 0 && !previous.empty()) {
            EXPECT_FALSE(f.frame == previous) << "the grain froze";
        }
        // Steps without a frame leave the last one in place. "animated grain at 1" is thus
        // compared with "after reset", rendered at time 0, although two button steps lie between
        // them.
        if (!f.frame.empty())
            previous = f.frame;
    }
    for (const auto& r : rejectedFull)
        ADD_FAILURE() << "full: " << r;
    for (const auto& r : rejectedMinimal)
        ADD_FAILURE() << "minimal: " << r;
}
