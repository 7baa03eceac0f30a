// Stage tabs and panel visibility through our host: which parameters carry the secret flag for a
// tab and the stage switches, from construction on, after every kind of change that should
// recompute it, and the Previous / Next stepping with its wrap-around.
#include <functional>
#include <set>

#include "tests/panel/PanelFixture.h"

using namespace panel_test;

namespace {

using Values = std::function<double(const std::string&)>;
using Condition = std::function<bool(const Values&)>;

// One row of the expected panel: its parameters are shown together when the tab selects the stage
// and the condition holds. A parameter belongs in a single row, since each row is asserted on its
// own and two rows that disagree about a name could not both pass.
struct Rule {
    int stage;  // 0: never shown
    Condition shown;
    std::vector<const char*> params;
};

// Values arrive as doubles even for switches, so 0.5 separates a stored 0 from a stored 1.
bool on(const Values& v, const char* name) { return v(name) > 0.5; }

// The panel's rules, written out from the table of the panel's design.
const std::vector<Rule>& rules()
{
    // Built on the first call and shared by reference afterwards. The conditions capture nothing
    // and read through the function they are given, so the same table serves whichever instance a
    // test currently holds.
    static const std::vector<Rule> kRules = {
        {1,
         [](const Values&) { return true; },
         {"grpIdt", "inputSpace", "exposureStops", "wbKelvin", "wbTint", "btnInfoInput", "subInputAdv",
          "workingLinearMode", "enableFilmMatrix"}},
        {1, [](const Values& v) { return on(v, "enableFilmMatrix"); }, {"filmMatrixStrength"}},
        {2, [](const Values&) { return true; }, {"grpHalation", "enableHalation", "btnInfoHalation"}},
        {2,
         [](const Values& v) { return on(v, "enableHalation"); },
         {"halationStyle", "halationMix", "halationBlurAmt", "halationThreshold", "subHalAdv", "halationBlurType",
          "halationExpLost", "halationGreenLost", "halationBlueLost"}},
        {2,
         [](const Values& v) { return on(v, "enableHalation") && v("halationStyle") == 1; },
         {"halationRedShiftMode"}},
        {3, [](const Values&) { return true; }, {"grpStock", "enableFilmStock", "enableFilmGrain", "btnInfoStock"}},
        {3,
         [](const Values& v) { return on(v, "enableFilmStock"); },
         {"filmStockLut", "filmStockStrength", "stockSharpen", "stockMtf", "subStockCurve", "highCurveStrength",
          "filmCurveStrength"}},
        {0, [](const Values&) { return false; }, {"highlightRolloff"}},
        {3,
         [](const Values& v) { return on(v, "enableFilmGrain"); },
         {"grainPreset", "grainStrength", "grainSize", "grainPosition", "subGrainAdv", "grainSoftness",
          "grainSaturation", "grainRoughness", "grainShadow", "grainHighlight", "grainAnimate", "grainSeed"}},
        {4, [](const Values&) { return true; }, {"grpColors", "enableColors", "btnInfoColors"}},
        {4,
         [](const Values& v) { return on(v, "enableColors"); },
         {"filmSaturation", "filmDensity", "skinTone", "enableTechnicolor", "subCmyg", "useHsvCmyg", "cmygCyan",
          "cmygMagenta", "cmygYellow", "cmygGreen", "subSplit", "enableSplitTone"}},
        {4,
         [](const Values& v) { return on(v, "enableColors") && on(v, "enableTechnicolor"); },
         {"technicolorStrength"}},
        {4,
         [](const Values& v) { return on(v, "enableColors") && on(v, "enableSplitTone"); },
         {"splitAmount", "splitHueAngle", "splitPivot", "splitPivotWidth"}},
        {5, [](const Values&) { return true; }, {"grpContrast", "enableContrast", "btnInfoContrast"}},
        {5,
         [](const Values& v) { return on(v, "enableContrast"); },
         {"contrastAmount", "contrastPivot", "contrastType", "contrastToe", "contrastShoulder"}},
        {6, [](const Values&) { return true; }, {"grpPrint", "enablePrintOdt", "btnInfoPrint"}},
        {6, [](const Values& v) { return on(v, "enablePrintOdt"); }, {"printLut", "printStrength"}},
        {7,
         [](const Values&) { return true; },
         {"grpScopes", "showWbIndicator", "showSkinIndicator", "showContrastCurve", "showWaveform", "btnInfoScopes"}},
        {7, [](const Values& v) { return on(v, "showWbIndicator"); }, {"wbIndTolerance", "wbIndNeutralGate"}},
        {7, [](const Values& v) { return on(v, "showSkinIndicator"); }, {"skinIndTolerance", "skinIndOpacity"}},
        {7,
         [](const Values& v) { return on(v, "showContrastCurve") || on(v, "showWaveform"); },
         {"subOverlay", "overlayPosX", "overlayPosY", "overlaySize"}},
    };
    return kRules;
}

// Parameters that depend on neither tab nor switch. They stand outside the stage table, and the
// coverage check counts them as known, so a new parameter of this kind has to be added here.
const char* const kAlwaysShown[] = {"uiTab",  "btnPrevStage", "btnNextStage", "quickPreset", "masterMix",
                                    "bypass", "grpTools",     "btnAbout",     "btnResetAll"};

// The on/off parameters that the conditions in the table read. halationStyle also decides
// visibility, but as a choice compared with 1, so the tests set it separately.
const char* const kSwitches[] = {"enableFilmMatrix", "enableHalation",    "enableFilmStock",   "enableFilmGrain",
                                 "enableColors",     "enableTechnicolor", "enableSplitTone",   "enableContrast",
                                 "enablePrintOdt",   "showWbIndicator",   "showSkinIndicator", "showContrastCurve",
                                 "showWaveform"};

// Adds two tools to the panel fixture: a comparison of the whole panel with the table, and a
// snapshot of the stage parameters now visible.
class VisibilityTest : public PanelTest {
protected:
    // Checks every parameter's secret flag against the rules for the instance's current values.
    void expectPanelMatchesRules(const std::string& where)
    {
        // Reads the current value at each call, so the conditions see the state after the change
        // under test and not a copy taken earlier.
        const Values v = [this](const std::string& name) { return value(name); };
        const int tab = int(value("uiTab"));
        std::set<std::string> covered;
        for (const Rule& r : rules()) {
            // Tab 0 accepts each real stage; another tab accepts only its own. On tab 4 with
            // enableColors 1 and enableTechnicolor 0, the stage of technicolorStrength matches but
            // its condition fails, so it must be secret. Tab 9 matches no stage, so the whole
            // table is expected to be hidden.
            const bool shown = r.stage != 0 && (tab == 0 || tab == r.stage) && r.shown(v);
            for (const char* name : r.params) {
                covered.insert(name);
                // The flag is the inverse of visibility. A non-fatal check lets one run list each
                // parameter that is wrong, with the step and tab that led there.
                EXPECT_EQ(secret(name), !shown) << where << ": " << name << " on tab " << tab;
            }
        }
        for (const char* name : kAlwaysShown) {
            covered.insert(name);
            EXPECT_FALSE(secret(name)) << where << ": " << name;
        }
        // The rules must speak for every parameter of the panel.
        for (const std::string& name : inst->paramNames()) {
            // Page parameters are left out because neither list has an entry for them. Any other
            // parameter added to the panel without a rule fails here instead of going untested.
            if (inst->paramType(name) != kOfxParamTypePage) {
                EXPECT_TRUE(covered.count(name)) << name << " is in no visibility rule";
            }
        }
    }
    // Returns the visible names in table order. That order is fixed, so two snapshots can be
    // compared directly; the parameters outside the stages are not included.
    std::vector<std::string> shownStageParams()
    {
        std::vector<std::string> shown;
        for (const Rule& r : rules())
            for (const char* name : r.params)
                if (!secret(name))
                    shown.push_back(name);
        return shown;
    }
};

}  // namespace

TEST_F(VisibilityTest, ConstructionShowsTheStoredTab)
{
    // A fresh instance holds the default tab, stage 1; nothing has been changed yet, so only the
    // construction can have set the flags.
    ASSERT_EQ(value("uiTab"), 1);
    EXPECT_TRUE(inst->changeLog().empty());
    expectPanelMatchesRules("after construction");
    // These three are spelled out without the table, so a mistake in the table's stage numbers
    // cannot hide a wrong starting tab.
    EXPECT_FALSE(secret("grpIdt"));
    EXPECT_TRUE(secret("grpHalation"));
    EXPECT_TRUE(secret("grpScopes"));
}

TEST_F(VisibilityTest, ReopenedProjectShowsItsStoredTab)
{
    // The stored values are handed to the instance at creation, so the panel must come up right
    // without any edit. The tab in them also fixes both neighbours: 4 leads to 5 and 3, while 0, 9
    // and -1 all lead to 1 and 7.
    struct Case {
        const char* what;
        std::map<std::string, lh::ParamValue> stored;
        int next, previous;  // where the stage buttons go from there
    };
    const Case cases[] = {
        {"colours with the colour stage off", {{"uiTab", {4}}, {"enableColors", {0}}, {"enableSplitTone", {1}}}, 5, 3},
        {"scopes with the waveform on", {{"uiTab", {7}}, {"showWaveform", {1}}}, 1, 6},
        {"all stages", {{"uiTab", {0}}, {"halationStyle", {1}}}, 1, 7},
        // A project saved by a panel with more tabs than this one knows.
        {"a tab outside the known ones", {{"uiTab", {9}}}, 1, 7},
        {"a negative tab", {{"uiTab", {-1}}}, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each button gets a newly created instance, because the first press moves the tab and the
        // second would no longer start from the stored one.
        for (const char* button : {"btnNextStage", "btnPrevStage"}) {
            // Starts as a failure so that the OK checked below has to come from the call.
            OfxStatus status = kOfxStatFailed;
            inst = plugin->createInstance(kOfxImageEffectContextFilter, c.stored, &status);
            ASSERT_EQ(status, kOfxStatOK);
            ASSERT_NE(inst, nullptr);
            // The stored tab must survive as it is, including 9 and -1: opening a project does not
            // clamp it to the known range.
            ASSERT_EQ(value("uiTab"), c.stored.at("uiTab").numbers[0]);
            expectPanelMatchesRules("reopened");
            press(button);
            // The button is compared through std::string because comparing two char pointers would
            // compare addresses, not text.
            EXPECT_EQ(value("uiTab"), button == std::string("btnNextStage") ? c.next : c.previous) << button;
        }
    }

    // Outside the known tabs every stage parameter is hidden.
    inst = plugin->createInstance(kOfxImageEffectContextFilter, {{"uiTab", {9}}});
    ASSERT_NE(inst, nullptr);
    // Only the stage parameters are meant here; the tab choice and the stage buttons are not part
    // of this list, and the presses above show that stepping leads back to a known tab.
    EXPECT_TRUE(shownStageParams().empty());
    // And stays so when a switch recomputes the panel there.
    set("enableHalation", 1 - value("enableHalation"));
    EXPECT_TRUE(shownStageParams().empty());

    // A stored name the instance does not have refuses the instance.
    OfxStatus status = kOfxStatOK;
    // Here the status starts as OK, the reverse of the loop above, so the error code must be
    // written by the refused creation.
    EXPECT_EQ(plugin->createInstance(kOfxImageEffectContextFilter, {{"noSuchParam", {1}}}, &status), nullptr);
    EXPECT_EQ(status, kOfxStatErrUnknown);
}

TEST_F(VisibilityTest, TabsAndSwitches)
{
    struct Case {
        const char* what;
        int tab;
        std::map<std::string, double> values;  // applied in name order, before the tab
    };
    std::map<std::string, double> allOn;
    for (const char* s : kSwitches)
        allOn[s] = 1;
    // Takes the base by value, so allOn and allOff stay unchanged for the other cases. An entry in
    // the second map replaces the one of the same name: allOn with enableColors 0 keeps the other
    // twelve switches at 1.
    auto with = [](std::map<std::string, double> base, std::map<std::string, double> more) {
        for (auto& [k, x] : more)
            base[k] = x;
        return base;
    };
    std::map<std::string, double> allOff;
    for (const char* s : kSwitches)
        allOff[s] = 0;

    // One instance walks through every case, so a flag left over from the case before shows.
    const Case cases[] = {
        {"all stages, every switch on, physical scatter", 0, with(allOn, {{"halationStyle", 1}})},
        {"all stages, every switch on, fitted halation", 0, with(allOn, {{"halationStyle", 0}})},
        {"stock off, grain on", 3, with(allOn, {{"enableFilmStock", 0}, {"enableFilmGrain", 1}})},
        {"only the waveform", 7, with(allOff, {{"showWaveform", 1}})},
        {"only the contrast curve", 7, with(allOff, {{"showContrastCurve", 1}})},
        {"both indicators, no overlay box", 7, with(allOff, {{"showWbIndicator", 1}, {"showSkinIndicator", 1}})},
        {"colours off hide technicolor and split", 4, with(allOn, {{"enableColors", 0}})},
        {"colours on, technicolor off, split on", 4, with(allOn, {{"enableTechnicolor", 0}})},
        {"colours on, technicolor on, split off", 4, with(allOn, {{"enableSplitTone", 0}})},
        {"halation physical scatter on its tab", 2, with(allOn, {{"halationStyle", 1}})},
        {"halation off hides the red shift too", 2, with(allOn, {{"enableHalation", 0}, {"halationStyle", 1}})},
        {"film matrix off", 1, allOff},
        {"film matrix on", 1, allOn},
        {"contrast off", 5, allOff},
        {"print on", 6, allOn},
        {"print off", 6, allOff},
        {"all stages, every switch off", 0, allOff},
    };
    for (const Case& c : cases) {
        // Each case writes all the switches, so none is inherited from the case before.
        // halationStyle is written by only some cases and otherwise carries over, which is
        // harmless because the expectation reads its current value.
        for (const auto& [name, v] : c.values)
            set(name, v);
        set("uiTab", c.tab);
        expectPanelMatchesRules(c.what);
    }
}

TEST_F(VisibilityTest, AllStagesWithEverythingOnShowsAllButTheRolloff)
{
    // Everything on also needs halationStyle 1 below, since halationRedShiftMode is shown only
    // with that choice.
    for (const char* s : kSwitches)
        set(s, 1);
    set("halationStyle", 1);
    set("uiTab", 0);
    // Walks the instance's own parameter list instead of the table, so this result does not depend
    // on the rules being written correctly.
    for (const std::string& name : inst->paramNames()) {
        if (inst->paramType(name) != kOfxParamTypePage) {
            EXPECT_EQ(secret(name), name == "highlightRolloff") << name;
        }
    }
}

TEST_F(VisibilityTest, SwitchesRecomputeTheShownTab)
{
    // The tab first, then each switch: every one of them has to recompute the panel itself.
    set("uiTab", 0);
    // The flips are not undone, so each check runs with the earlier switches still changed, and
    // the later ones are tested in mixed states.
    for (const char* s : kSwitches) {
        set(s, 1 - value(s));
        expectPanelMatchesRules(std::string("after toggling ") + s);
    }
    set("halationStyle", 1);
    expectPanelMatchesRules("after choosing physical scatter");
    set("halationStyle", 0);
    expectPanelMatchesRules("after choosing the fitted halation");
}

TEST_F(VisibilityTest, SwitchOnAnotherTabChangesNothingVisible)
{
    set("uiTab", 5);
    const auto before = shownStageParams();
    // These belong to stages 2, 3, 4, 7 and 1, none of them the open stage 5. A recompute that
    // looked at the switch but forgot the tab would bring their parameters into view.
    for (const char* s : {"enableHalation", "enableFilmStock", "enableColors", "showWaveform", "enableFilmMatrix"}) {
        set(s, 1 - value(s));
        EXPECT_EQ(shownStageParams(), before) << s;
    }
    // The snapshots only show that nothing changed; this confirms that the unchanged set is also
    // the right one for tab 5.
    expectPanelMatchesRules("tab 5 after other stages' switches");
}

TEST_F(VisibilityTest, PresetAndResetRecomputeThePanel)
{
    set("uiTab", 0);
    set("enableFilmStock", 0);
    set("showWaveform", 1);
    press("btnResetAll");  // defaults: stock on, waveform off; the tab stays
    // The tab is 0 here while its default is 1, so the value shows that a reset leaves the tab
    // alone.
    EXPECT_EQ(value("uiTab"), 0);
    expectPanelMatchesRules("after a reset");

    set("enableFilmGrain", 0);
    set("quickPreset", 1);  // the preset turns nothing off, the look's booleans are at their defaults
    expectPanelMatchesRules("after a preset");
    // Grain was switched off just before the preset, so together with the rule check above this
    // shows that the preset turned it back on and the panel followed.
    EXPECT_FALSE(secret("grainStrength"));
}

TEST_F(VisibilityTest, StepsWrapAndNeverLandOnAllStages)
{
    struct Case {
        int from;
        const char* button;
        int to;
    };
    // Stages run in a ring from 1 to 7. Tab 0 lies outside it: Next enters at 1 and Previous at 7,
    // and no step leads back to 0.
    const Case cases[] = {
        {7, "btnNextStage", 1}, {1, "btnPrevStage", 7}, {0, "btnNextStage", 1}, {0, "btnPrevStage", 7},
        {1, "btnNextStage", 2}, {6, "btnNextStage", 7}, {2, "btnPrevStage", 1}, {7, "btnPrevStage", 6},
        {4, "btnNextStage", 5}, {4, "btnPrevStage", 3}, {3, "btnNextStage", 4}, {3, "btnPrevStage", 2},
    };
    for (const Case& c : cases) {
        set("uiTab", c.from);
        press(c.button);
        EXPECT_EQ(value("uiTab"), c.to) << c.button << " from " << c.from;
        // The step is an edit made by the plug-in and not by the user, and the flags must follow
        // it just the same.
        expectPanelMatchesRules(std::string(c.button) + " from " + std::to_string(c.from));
    }
}

TEST_F(VisibilityTest, AStepIsOneUndoStep)
{
    set("uiTab", 3);
    press("btnNextStage");
    ASSERT_EQ(value("uiTab"), 4);
    // A single undo has to bring back tab 3, so the press may not leave an additional undo entry
    // of its own.
    ASSERT_EQ(inst->undo(), kOfxStatOK);
    EXPECT_EQ(value("uiTab"), 3);
    // Undo and redo restore the value without a button press, and the visibility must be
    // recomputed in both directions.
    expectPanelMatchesRules("after undoing a step");
    ASSERT_EQ(inst->redo(), kOfxStatOK);
    EXPECT_EQ(value("uiTab"), 4);
    expectPanelMatchesRules("after redoing a step");
}

TEST_F(VisibilityTest, HiddenParametersKeepTheirValues)
{
    set("grainStrength", 0.77);
    set("enableFilmGrain", 0);
    set("uiTab", 3);
    // Tab 3 is the stage of this parameter, so it is the grain switch that hides it, not the tab.
    EXPECT_TRUE(secret("grainStrength"));
    EXPECT_EQ(value("grainStrength"), 0.77);
    // Hiding uses the secret flag only, never the enabled state.
    EXPECT_NE(inst->param("grainStrength")->getInt(kOfxParamPropEnabled, 0, 1), 0);
}
