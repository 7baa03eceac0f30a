// The panel at work through our host: stage tabs and visibility, look presets and their fall
// back to Custom, the reset, undo of each, and the trace lines the preset logic writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/Objects.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace fs = std::filesystem;
using lumbra::host::ParamValue;

namespace {

// The trace switch is read once per process, at the plug-in's first log call: turn it on
// before any test runs, in a folder of this process's own.
const fs::path kTraceFolder = [] {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array. If it
    // returns null the folder stays an empty path, and the fixture's SetUp then fails every test
    // instead of running it without a trace.
    char pattern[] = "/tmp/lumbra-panel-XXXXXX";
    fs::path folder = mkdtemp(pattern) ? fs::path(pattern) : fs::path();
    if (!folder.empty()) {
        // The stream is a temporary that closes at the end of the statement, so the switch file is
        // complete before the environment points to its folder.
        std::ofstream(folder / "LumbraPRO+.trace").put('x');
        // The last argument replaces an inherited value, which keeps the tests from writing to the
        // user's own state folder.
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    return folder;
}();

// GoogleTest owns the registered object and calls TearDown after the last test, so the folder
// outlives every test that reads the log and nothing here deletes the object.
class RemoveTraceFolder : public ::testing::Environment {
    void TearDown() override
    {
        if (!kTraceFolder.empty()) fs::remove_all(kTraceFolder);
    }
};
::testing::Environment* const kTraceCleanup = ::testing::AddGlobalTestEnvironment(new RemoveTraceFolder);

// The trace lines written so far, without their time and thread prefix.
std::vector<std::string> traceLines()
{
    // If the log does not exist yet, the stream fails, the loop never runs and the result is
    // empty, so a count taken before the first log call is simply 0.
    std::ifstream in(kTraceFolder / "LumbraPRO+.log");
    std::vector<std::string> lines;
    // substr throws when its start lies past the end, so the cut is limited to the line's length:
    // a line of 12 characters gives an empty string.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(std::min<size_t>(line.size(), 20)));
    return lines;
}

// Who is shown, per stage tab and switches, as the panel is meant to behave.
struct VisibilityRule {
    // A tab number from 1 to 7. Tab 0 shows all stages at once and is handled by the comparison,
    // not by a rule.
    int stage;
    std::vector<const char*> params;
    // Gets the current values by name. An empty function means that the tab alone decides.
    std::function<bool(const std::map<std::string, double>&)> condition;
};

// at() throws for a name that is not in the snapshot, so a misspelled switch fails the test
// instead of reading as off.
bool on(const std::map<std::string, double>& v, const char* name) { return v.at(name) != 0; }

// Each name stands in one rule only; in two, it would be held to two expectations.
// halationRedShiftMode needs tab 0 or 2, halation on and style 1. highlightRolloff has a condition
// that is never true, so it must stay hidden even when all stages are shown. A new panel parameter
// needs an entry here or in kAlwaysShown to be checked.
const std::vector<VisibilityRule> kRules = {
    {1, {"grpIdt", "inputSpace", "exposureStops", "wbKelvin", "wbTint", "btnInfoInput", "subInputAdv",
         "workingLinearMode", "enableFilmMatrix"}, nullptr},
    {1, {"filmMatrixStrength"}, [](auto& v) { return on(v, "enableFilmMatrix"); }},
    {2, {"grpHalation", "enableHalation", "btnInfoHalation"}, nullptr},
    {2, {"halationStyle", "halationMix", "halationBlurAmt", "halationThreshold", "subHalAdv", "halationBlurType",
         "halationExpLost", "halationGreenLost", "halationBlueLost"},
     [](auto& v) { return on(v, "enableHalation"); }},
    {2, {"halationRedShiftMode"}, [](auto& v) { return on(v, "enableHalation") && v.at("halationStyle") == 1; }},
    {3, {"grpStock", "enableFilmStock", "enableFilmGrain", "btnInfoStock"}, nullptr},
    {3, {"filmStockLut", "filmStockStrength", "stockSharpen", "stockMtf", "subStockCurve", "highCurveStrength",
         "filmCurveStrength"},
     [](auto& v) { return on(v, "enableFilmStock"); }},
    {3, {"highlightRolloff"}, [](auto&) { return false; }},
    {3, {"grainPreset", "grainStrength", "grainSize", "grainPosition", "subGrainAdv", "grainSoftness",
         "grainSaturation", "grainRoughness", "grainShadow", "grainHighlight", "grainAnimate", "grainSeed"},
     [](auto& v) { return on(v, "enableFilmGrain"); }},
    {4, {"grpColors", "enableColors", "btnInfoColors"}, nullptr},
    {4, {"filmSaturation", "filmDensity", "skinTone", "enableTechnicolor", "subCmyg", "useHsvCmyg", "cmygCyan",
         "cmygMagenta", "cmygYellow", "cmygGreen", "subSplit", "enableSplitTone"},
     [](auto& v) { return on(v, "enableColors"); }},
    {4, {"technicolorStrength"}, [](auto& v) { return on(v, "enableColors") && on(v, "enableTechnicolor"); }},
    {4, {"splitAmount", "splitHueAngle", "splitPivot", "splitPivotWidth"},
     [](auto& v) { return on(v, "enableColors") && on(v, "enableSplitTone"); }},
    {5, {"grpContrast", "enableContrast", "btnInfoContrast"}, nullptr},
    {5, {"contrastAmount", "contrastPivot", "contrastType", "contrastToe", "contrastShoulder"},
     [](auto& v) { return on(v, "enableContrast"); }},
    {6, {"grpPrint", "enablePrintOdt", "btnInfoPrint"}, nullptr},
    {6, {"printLut", "printStrength"}, [](auto& v) { return on(v, "enablePrintOdt"); }},
    {7, {"grpScopes", "showWbIndicator", "showSkinIndicator", "showContrastCurve", "showWaveform", "btnInfoScopes"},
     nullptr},
    {7, {"wbIndTolerance", "wbIndNeutralGate"}, [](auto& v) { return on(v, "showWbIndicator"); }},
    {7, {"skinIndTolerance", "skinIndOpacity"}, [](auto& v) { return on(v, "showSkinIndicator"); }},
    {7, {"subOverlay", "overlayPosX", "overlayPosY", "overlaySize"},
     [](auto& v) { return on(v, "showContrastCurve") || on(v, "showWaveform"); }},
};

// These hold for any tab value, even one outside the range, so the tab selector and the stage
// buttons remain as the way back.
const char* const kAlwaysShown[] = {"uiTab", "btnPrevStage", "btnNextStage", "quickPreset", "masterMix", "bypass",
                                    "grpTools", "btnAbout", "btnResetAll"};

// Every parameter that a condition in kRules reads. halationStyle is a choice, not an on/off
// switch, but its value 1 is the one halationRedShiftMode needs, so setting the whole list to 1
// meets every condition that can be met.
const char* const kSwitches[] = {"enableFilmMatrix", "enableHalation", "halationStyle", "enableFilmStock",
                                 "enableFilmGrain", "enableColors", "enableTechnicolor", "enableSplitTone",
                                 "enableContrast", "enablePrintOdt", "showWbIndicator", "showSkinIndicator",
                                 "showContrastCurve", "showWaveform"};

// The looks, as the panel offers them: only the overrides; every other look value is its default.
const std::map<int, std::map<std::string, double>> kPresetOverrides = {
    {1, {{"halationMix", 0.45}, {"halationBlurAmt", 3}, {"filmStockLut", 1}, {"grainPreset", 0},
         {"grainStrength", 0.28}, {"grainSoftness", 0.45}, {"filmSaturation", 1.02}, {"filmDensity", 0.08},
         {"printLut", 0}}},
    {2, {{"halationMix", 0.65}, {"halationBlurAmt", 4.5}, {"filmStockLut", 2}, {"grainPreset", 1},
         {"grainStrength", 0.42}, {"grainSoftness", 0.5}, {"filmSaturation", 1.05}, {"filmDensity", 0.12},
         {"contrastAmount", 0.05}, {"contrastPivot", 0.48}, {"printLut", 2}}},
    {3, {{"halationMix", 0.7}, {"halationBlurAmt", 5.5}, {"filmStockLut", 0}, {"grainPreset", 2},
         {"grainStrength", 0.5}, {"grainSoftness", 0.55}, {"filmSaturation", 0.95}, {"filmDensity", 0.18},
         {"technicolorStrength", 0.12}, {"contrastAmount", 0.08}, {"contrastToe", 0.62}, {"contrastShoulder", 0.65},
         {"printLut", 4}}},
    {4, {{"halationMix", 0.5}, {"halationBlurAmt", 3}, {"filmStockLut", 0}, {"grainPreset", 0},
         {"grainStrength", 0.3}, {"grainSoftness", 0.45}, {"printLut", 6}}},
};

// Every parameter a preset owns, including those no preset overrides. presetTarget starts from
// this list, so a parameter missing here is not checked for returning to its default. grainSeed
// and grainAnimate are left out: they are not part of a look.
const char* const kLookParams[] = {
    "filmMatrixStrength", "halationMix", "halationThreshold", "halationExpLost", "halationGreenLost",
    "halationBlueLost", "halationBlurAmt", "filmStockStrength", "highCurveStrength", "highlightRolloff",
    "filmCurveStrength", "stockSharpen", "stockMtf", "grainStrength", "grainSize", "grainSoftness",
    "grainSaturation", "grainRoughness", "grainShadow", "grainHighlight", "technicolorStrength", "filmSaturation",
    "cmygCyan", "cmygMagenta", "cmygYellow", "cmygGreen", "skinTone", "filmDensity", "splitAmount",
    "splitHueAngle", "splitPivot", "splitPivotWidth", "contrastAmount", "contrastPivot", "contrastToe",
    "contrastShoulder", "printStrength", "enableFilmMatrix", "enableHalation", "enableFilmStock",
    "enableFilmGrain", "enableColors", "enableTechnicolor", "useHsvCmyg", "enableSplitTone", "enableContrast",
    "enablePrintOdt", "halationStyle", "halationBlurType", "halationRedShiftMode", "filmStockLut", "grainPreset",
    "grainPosition", "contrastType", "printLut"};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the folder the trace tests would fail on missing lines with no hint of the
        // cause.
        ASSERT_FALSE(kTraceFolder.empty());
        std::string error;
        bundle = lumbra::host::Bundle::open(LUMBRA_TEST_BUNDLE_DIR, error);
        ASSERT_NE(bundle, nullptr) << error;
        lumbra::host::Plugin* plugin = bundle->plugin("com.lumbra.LumbraProPlus");
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
        OfxStatus status = kOfxStatFailed;
        instance = plugin->createInstance(kOfxImageEffectContextFilter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        // Drops what was recorded while loading, describing and creating, so TearDown reports only
        // calls made after set-up.
        lumbra::host::clearRejectedCalls();
    }
    void TearDown() override
    {
        for (const auto& call : lumbra::host::rejectedCalls()) ADD_FAILURE() << lumbra::host::describe(call);
        // The instance was created by a plug-in that belongs to the bundle, so it has to go first.
        instance.reset();
        bundle.reset();
    }

    // The name must belong to a parameter that holds a value, since the optional is dereferenced
    // without a check. Only the first number is returned.
    double value(const std::string& name) const { return instance->value(name)->numbers.at(0); }
    double defaultOf(const std::string& name) const
    {
        const auto* p = instance->param(name);
        // A double parameter keeps its default as a double property, while booleans and choices
        // keep theirs as an int. Both come back as double so they compare directly with value().
        return instance->paramType(name) == kOfxParamTypeDouble ? p->getDouble(kOfxParamPropDefault)
                                                                : p->getInt(kOfxParamPropDefault);
    }
    // Reads the flag from the host's copy of the properties, so it shows what the plug-in has
    // really set.
    bool hidden(const std::string& name) const { return instance->param(name)->getInt(kOfxParamPropSecret) != 0; }
    // The host passes this on as a user edit, so the plug-in's reaction is part of the call. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void set(const std::string& name, double v) { ASSERT_EQ(instance->setValue(name, ParamValue{v}), kOfxStatOK) << name; }
    void press(const std::string& name) { ASSERT_EQ(instance->pressButton(name), kOfxStatOK) << name; }

    std::map<std::string, double> snapshot() const
    {
        std::map<std::string, double> all;
        for (const std::string& name : instance->paramNames()) {
            const auto v = instance->value(name);
            // Parameters with no value, or with more or fewer than one number, are left out, so
            // comparing two snapshots says nothing about them.
            if (v && v->numbers.size() == 1) all[name] = v->numbers[0];
        }
        return all;
    }

    // Compares every flag with the rules for the instance's current values.
    void expectVisibility(const std::string& what)
    {
        SCOPED_TRACE(what);
        // One snapshot serves all rules, so they are judged against the same state.
        const std::map<std::string, double> v = snapshot();
        const int tab = static_cast<int>(v.at("uiTab"));
        for (const VisibilityRule& rule : kRules) {
            // With tab 2, halation on and style 0, halationMix is shown and halationRedShiftMode
            // is hidden. The condition is tested for emptiness first because calling an empty
            // std::function throws.
            const bool shown = (tab == 0 || tab == rule.stage) && (!rule.condition || rule.condition(v));
            for (const char* name : rule.params) EXPECT_EQ(hidden(name), !shown) << name;
        }
        for (const char* name : kAlwaysShown) EXPECT_FALSE(hidden(name)) << name;
    }

    // The preset must be one of 1 to 4; at() throws for 0, Custom, which has no look of its own.
    std::map<std::string, double> presetTarget(int preset) const
    {
        std::map<std::string, double> target;
        for (const char* name : kLookParams) target[name] = defaultOf(name);
        // The overrides come second so that they win: for preset 1 grainStrength ends at 0.28,
        // while contrastToe keeps its default.
        for (const auto& [name, v] : kPresetOverrides.at(preset)) target[name] = v;
        return target;
    }

    void expectLook(int preset)
    {
        SCOPED_TRACE("preset " + std::to_string(preset));
        // This allows for rounding only. It is far tighter than the plug-in's own match tolerance,
        // so a value that merely counts as matching can still fail here.
        for (const auto& [name, t] : presetTarget(preset)) EXPECT_NEAR(value(name), t, 1e-12) << name;
    }

    // Declared before the instance, so member destruction, which runs in reverse, also ends the
    // instance first.
    std::unique_ptr<lumbra::host::Bundle> bundle;
    std::unique_ptr<lumbra::host::Instance> instance;
};

}  // namespace

TEST_F(PanelTest, ConstructionShowsTheStoredTab)
{
    EXPECT_EQ(value("uiTab"), 1);
    // Nothing has been edited yet, so the flags can only come from the construction itself.
    expectVisibility("fresh instance");
}

TEST_F(PanelTest, VisibilityFollowsTabAndSwitches)
{
    struct Case {
        const char* what;
        int tab;
        std::map<std::string, double> values;
    };
    std::map<std::string, double> allOn;
    for (const char* s : kSwitches) allOn[s] = 1;
    std::map<std::string, double> allOff;
    for (const char* s : kSwitches) allOff[s] = 0;
    // The base is taken by value, so allOn and allOff stay unchanged for the cases that follow.
    auto with = [](std::map<std::string, double> base, std::map<std::string, double> changes) {
        for (auto& [k, v] : changes) base[k] = v;
        return base;
    };
    // All cases run on one instance. Each map holds every entry of kSwitches, so no switch setting
    // leaks from one case into the next; a case listing only its changes would depend on the
    // order.
    const Case cases[] = {
        {"all stages, everything on", 0, allOn},
        {"all stages, node halation", 0, with(allOn, {{"halationStyle", 0}})},
        {"stock off, grain on", 3, with(allOn, {{"enableFilmStock", 0}})},
        {"only the waveform", 7, with(allOff, {{"showWaveform", 1}})},
        {"only the contrast curve", 7, with(allOff, {{"showContrastCurve", 1}})},
        {"both indicators", 7, with(allOff, {{"showWbIndicator", 1}, {"showSkinIndicator", 1}})},
        {"colours off hide their sub-switches' sliders", 4, with(allOn, {{"enableColors", 0}})},
        {"colours on, split tone off", 4, with(allOn, {{"enableSplitTone", 0}})},
        {"halation off", 2, with(allOn, {{"enableHalation", 0}})},
        {"film matrix off", 1, with(allOn, {{"enableFilmMatrix", 0}})},
        {"print off", 6, with(allOn, {{"enablePrintOdt", 0}})},
        {"contrast off", 5, with(allOn, {{"enableContrast", 0}})},
        {"switches change nothing on another tab", 5, allOff},
    };
    for (const Case& c : cases) {
        set("uiTab", c.tab);
        // The map hands over the edits in name order, passing through states that are not checked;
        // only the final one is.
        for (const auto& [name, v] : c.values) set(name, v);
        expectVisibility(c.what);
    }
}

TEST_F(PanelTest, StageButtonsWrapAndSkipAllStages)
{
    struct Case {
        int from;
        const char* button;
        int to;
    };
    // Tab 0 is never a destination. Plain counting over eight tabs would take 7 forward and 1 back
    // to 0, but the table wants 1 and 7. From 0 itself, forward enters at stage 1 and back at
    // stage 7.
    const Case cases[] = {{7, "btnNextStage", 1}, {1, "btnPrevStage", 7}, {0, "btnNextStage", 1},
                          {0, "btnPrevStage", 7}, {3, "btnNextStage", 4}, {3, "btnPrevStage", 2},
                          {6, "btnNextStage", 7}, {2, "btnPrevStage", 1}};
    for (const Case& c : cases) {
        set("uiTab", c.from);
        press(c.button);
        EXPECT_EQ(value("uiTab"), c.to) << c.from << " " << c.button;
        // Here the tab was written by the plug-in and not by the user, and the flags must follow
        // all the same.
        expectVisibility(std::string(c.button) + " from " + std::to_string(c.from));
    }
}

TEST_F(PanelTest, StoredTabOutsideTheRangeHidesEveryStage)
{
    // A project saved by a newer panel may hold a tab this one does not know.
    lumbra::host::ParamObject* tab = instance->object()->params.find("uiTab");
    ASSERT_NE(tab, nullptr);
    // Assigning to the host's object goes round setValue, so the plug-in hears of no change and
    // the flags stay as they were until the next edit.
    tab->value = ParamValue{9};
    set("enableHalation", 1);  // any switch recomputes the panel
    // The value 9 is neither 0 nor any rule's stage, so the conditions do not matter: halation is
    // on, yet its controls must be hidden.
    for (const VisibilityRule& rule : kRules)
        for (const char* name : rule.params) EXPECT_TRUE(hidden(name)) << name;
    for (const char* name : kAlwaysShown) EXPECT_FALSE(hidden(name)) << name;

    // An unknown tab behaves like tab 0: forward gives 1 and not 10, back gives 7 and not 8.
    press("btnNextStage");
    EXPECT_EQ(value("uiTab"), 1);
    tab->value = ParamValue{9};
    press("btnPrevStage");
    EXPECT_EQ(value("uiTab"), 7);
}

TEST_F(PanelTest, EachPresetWritesItsWholeLookInOneUndoStep)
{
    set("exposureStops", 1.5);
    set("wbKelvin", 4300);
    set("showWaveform", 1);
    // The presets run one after another on the same instance, so from the second on each starts
    // from the look before it and not from the defaults.
    for (int preset : {1, 2, 3, 4}) {
        SCOPED_TRACE(preset);
        // The snapshot includes quickPreset itself, so the undo below must bring back the old
        // choice together with the old look: undoing preset 2 returns to 1.
        const auto before = snapshot();
        set("quickPreset", preset);
        EXPECT_EQ(value("quickPreset"), preset);
        expectLook(preset);
        // Camera input, exposure, white balance and scopes are not part of a look.
        EXPECT_EQ(value("exposureStops"), 1.5);
        EXPECT_EQ(value("wbKelvin"), 4300);
        EXPECT_EQ(value("showWaveform"), 1);
        EXPECT_EQ(instance->undoLabel(), "Lumbra PRO+ Quick Look Preset");

        ASSERT_EQ(instance->undo(), kOfxStatOK);
        EXPECT_EQ(snapshot(), before);
        // The redo also leaves the look applied, which the next round starts from.
        ASSERT_EQ(instance->redo(), kOfxStatOK);
        expectLook(preset);
    }
}

TEST_F(PanelTest, EveryPresetCoversEveryLookParameter)
{
    // Preset 3 sets values that presets 2 and 4 leave at their defaults.
    set("quickPreset", 3);
    set("quickPreset", 2);
    // Preset 3 wrote 0.12 here, and 0.62 and 0.65 to the two below. Preset 2 overrides none of
    // them, so it has to write the defaults back.
    EXPECT_EQ(value("technicolorStrength"), defaultOf("technicolorStrength"));
    EXPECT_EQ(value("contrastToe"), defaultOf("contrastToe"));
    EXPECT_EQ(value("contrastShoulder"), defaultOf("contrastShoulder"));
    set("quickPreset", 3);
    set("quickPreset", 4);
    // Preset 3 left 0.95 and 0.18. Preset 4 lists neither, and the literals 1 and 0 pin down the
    // defaults themselves.
    EXPECT_EQ(value("filmSaturation"), 1);
    EXPECT_EQ(value("filmDensity"), 0);
    expectLook(4);
}

TEST_F(PanelTest, CustomWritesNothingAndAMatchingLookOpensNoBlock)
{
    set("grainStrength", 0.7);
    const auto before = snapshot();
    const size_t changes = instance->changeLog().size();
    set("quickPreset", 0);
    auto after = snapshot();
    // quickPreset is in both maps, so this also shows that it was already 0 before the edit.
    EXPECT_EQ(after, before);
    EXPECT_EQ(instance->changeLog().size(), changes + 1);  // the user's own edit, nothing else

    set("quickPreset", 1);
    set("quickPreset", 0);
    // Choosing Custom wrote nothing, so the values are still those of preset 1 and selecting it
    // again finds nothing to change.
    const size_t beforeReselect = instance->changeLog().size();
    set("quickPreset", 1);  // the look still matches the preset
    EXPECT_EQ(instance->changeLog().size(), beforeReselect + 1);
    // The label belongs to the block that wraps the preset's writes; with nothing to write, the
    // latest undo step is the plain edit of the choice.
    EXPECT_NE(instance->undoLabel(), "Lumbra PRO+ Quick Look Preset");
}

TEST_F(PanelTest, LookEditsFallBackToCustomOtherEditsKeepThePreset)
{
    set("quickPreset", 1);
    // Each is moved off its default: a default of 0 becomes 1 and any other is halved, so 1 would
    // become 0.5. Without a real change the check would prove nothing.
    for (const char* notLook : {"exposureStops", "wbKelvin", "inputSpace", "masterMix", "grainSeed", "showWaveform"}) {
        set(notLook, defaultOf(notLook) == 0 ? 1 : defaultOf(notLook) * 0.5);
        EXPECT_EQ(value("quickPreset"), 1) << notLook;
    }
    set("grainStrength", 0.28 + 5e-7);  // within the match tolerance
    EXPECT_EQ(value("quickPreset"), 1);

    // All tests in the process append to the same log, so only lines from this index on belong to
    // the edit below.
    const size_t lines = traceLines().size();
    set("grainStrength", 0.3);
    EXPECT_EQ(value("quickPreset"), 0);
    const auto trace = traceLines();
    int customLines = 0;
    for (size_t i = lines; i < trace.size(); ++i)
        if (trace[i].rfind("preset ", 0) == 0) {
            ++customLines;
            EXPECT_EQ(trace[i], "preset 1 -> Custom (grainStrength = 0.3, preset value 0.28)");
        }
    // The loop checks only lines it finds, so without this count a missing line would pass
    // unnoticed.
    EXPECT_EQ(customLines, 1);
}

TEST_F(PanelTest, KeyframedLookValuesAreComparedAtTheChangesTime)
{
    set("quickPreset", 1);
    ASSERT_EQ(instance->setValueAtTime("grainStrength", 0, ParamValue{0.28}), kOfxStatOK);
    EXPECT_EQ(value("quickPreset"), 1);
    // At the host's current time (0) the look still matches; at the key's time it does not.
    ASSERT_EQ(instance->setValueAtTime("grainStrength", 10, ParamValue{0.5}), kOfxStatOK);
    // At time 0 the value still equals the preset's, so only a comparison at time 10, where 0.5 is
    // 0.22 away, can explain the fall back.
    EXPECT_EQ(instance->valueAtTime("grainStrength", 0)->numbers[0], 0.28);
    EXPECT_EQ(value("quickPreset"), 0);
}

TEST_F(PanelTest, ResetRestoresEverythingButTheTabInOneUndoStep)
{
    set("uiTab", 3);
    set("quickPreset", 2);
    set("exposureStops", -2);
    set("bypass", 1);
    set("inputSpace", 6);
    set("showSkinIndicator", 1);
    set("grainSeed", 42);
    set("enableColors", 0);
    const auto before = snapshot();

    press("btnResetAll");
    EXPECT_EQ(instance->undoLabel(), "Reset Lumbra PRO+");
    // The loop takes in quickPreset, bypass and the scope switches too, so the reset reaches well
    // beyond the look parameters.
    for (const auto& [name, v] : snapshot()) {
        if (name == "uiTab")
            EXPECT_EQ(v, 3);
        else
            EXPECT_EQ(v, defaultOf(name)) << name;
    }
    // The reset changes switches while tab 3 stays open, so the flags must be brought up to date
    // as well.
    expectVisibility("after reset");

    ASSERT_EQ(instance->undo(), kOfxStatOK);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PanelTest, EveryChangeIsTraced)
{
    const size_t lines = traceLines().size();
    set("halationMix", 0.25);
    press("btnNextStage");
    const auto trace = traceLines();
    // Guards the three indexed reads below. More lines may follow, so the count is a lower bound.
    ASSERT_GE(trace.size(), lines + 3);
    EXPECT_EQ(trace[lines], "changedParam halationMix reason=user t=0");
    // This line has to come directly after the first, so the halationMix edit may add one line and
    // no more.
    EXPECT_EQ(trace[lines + 1], "changedParam btnNextStage reason=user t=0");
    // The tab the button writes comes back as the plug-in's own edit.
    EXPECT_EQ(trace[lines + 2], "changedParam uiTab reason=plugin t=0");
}

TEST_F(PanelTest, ApplyingAPresetTracesItsWriteCount)
{
    // The instance is fresh, so the count below is measured against the defaults; after another
    // preset it could differ.
    const size_t lines = traceLines().size();
    set("quickPreset", 4);
    const auto trace = traceLines();
    int counted = 0;
    for (size_t i = lines; i < trace.size(); ++i)
        if (trace[i].rfind("applyQuickPreset", 0) == 0) {
            // Preset 4 lists seven overrides, but four of them equal the current values and are
            // not counted, which leaves 3.
            ++counted;
            // From the defaults, preset 4 differs in grain strength, stock and print.
            EXPECT_EQ(trace[i], "applyQuickPreset 4: 3 params written");
        }
    EXPECT_EQ(counted, 1);
}
