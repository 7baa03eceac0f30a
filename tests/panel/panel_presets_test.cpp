// Look presets and the full reset through our host: what a preset writes (and what it leaves),
// when the choice falls back to "Custom / Manual", keyframed looks, and undo of a whole preset
// or reset as one step.
#include <cmath>

#include "tests/panel/PanelFixture.h"

using namespace panel_test;

namespace {

// What each look sets beyond the defaults, from the looks' own table.
const std::map<int, std::map<std::string, double>> kOverrides = {
    {1,
     {{"halationMix", 0.45},
      {"halationBlurAmt", 3},
      {"filmStockLut", 1},
      {"grainPreset", 0},
      {"grainStrength", 0.28},
      {"grainSoftness", 0.45},
      {"filmSaturation", 1.02},
      {"filmDensity", 0.08},
      {"printLut", 0}}},
    {2,
     {{"halationMix", 0.65},
      {"halationBlurAmt", 4.5},
      {"filmStockLut", 2},
      {"grainPreset", 1},
      {"grainStrength", 0.42},
      {"grainSoftness", 0.5},
      {"filmSaturation", 1.05},
      {"filmDensity", 0.12},
      {"contrastAmount", 0.05},
      {"contrastPivot", 0.48},
      {"printLut", 2}}},
    {3,
     {{"halationMix", 0.7},
      {"halationBlurAmt", 5.5},
      {"filmStockLut", 0},
      {"grainPreset", 2},
      {"grainStrength", 0.5},
      {"grainSoftness", 0.55},
      {"filmSaturation", 0.95},
      {"filmDensity", 0.18},
      {"technicolorStrength", 0.12},
      {"contrastAmount", 0.08},
      {"contrastToe", 0.62},
      {"contrastShoulder", 0.65},
      {"printLut", 4}}},
    {4,
     {{"halationMix", 0.5},
      {"halationBlurAmt", 3},
      {"filmStockLut", 0},
      {"grainPreset", 0},
      {"grainStrength", 0.3},
      {"grainSoftness", 0.45},
      {"printLut", 6}}},
};

bool isLook(const std::string& name)
{
    for (const char* l : kLookParams)
        if (name == l)
            return true;
    return false;
}

class PresetTest : public PanelTest {
protected:
    // The complete look a preset stands for: defaults, overridden where the look says.
    std::map<std::string, double> target(int preset) const
    {
        std::map<std::string, double> t;
        for (const char* name : kLookParams)
            t[name] = defaultOf(name);
        for (const auto& [name, v] : kOverrides.at(preset))
            t[name] = v;
        return t;
    }
    // Moves every look parameter away from its default (the choice falls back to custom on the
    // way), and every other value parameter too unless `lookOnly`.
    void scramble(bool lookOnly)
    {
        for (const std::string& name : inst->paramNames()) {
            if (!isValueParam(name) || name == "quickPreset" || name == "uiTab")
                continue;
            if (lookOnly && !isLook(name))
                continue;
            set(name, otherThanDefault(name));
        }
    }
    void expectLook(const std::map<std::string, double>& look, const std::string& where)
    {
        for (const auto& [name, v] : look)
            EXPECT_NEAR(value(name), v, 1e-12) << where << ": " << name;
    }
    void expectValues(const Snapshot& expected, const std::string& where)
    {
        const Snapshot now = snapshot();
        for (const auto& [name, v] : expected)
            EXPECT_EQ(now.at(name), v) << where << ": " << name;
    }
};

}  // namespace

TEST_F(PresetTest, EachPresetWritesItsWholeLookAndNothingElse)
{
    for (int preset = 1; preset <= 4; ++preset) {
        SCOPED_TRACE("preset " + std::to_string(preset));
        set("quickPreset", 0);
        scramble(false);
        const Snapshot before = snapshot();
        set("quickPreset", preset);

        EXPECT_EQ(value("quickPreset"), preset);
        expectLook(target(preset), "look");
        for (const auto& [name, v] : before) {
            if (!isLook(name) && name != "quickPreset") {
                EXPECT_EQ(value(name), v) << "not a look parameter: " << name;
            }
        }
        EXPECT_EQ(inst->undoLabel(), "Lumbra PRO+ Quick Look Preset");

        // The whole look is one undo step, whichever preset wrote it.
        const Snapshot applied = snapshot();
        ASSERT_EQ(inst->undo(), kOfxStatOK);
        expectValues(before, "after undo");
        ASSERT_EQ(inst->redo(), kOfxStatOK);
        expectValues(applied, "after redo");
    }
}

TEST_F(PresetTest, OnlyDifferingValuesAreWritten)
{
    // From the defaults, the first look differs in halationMix, grainStrength, filmSaturation,
    // filmDensity and printLut; its other overrides equal their defaults.
    const size_t mark = inst->changeLog().size();
    set("quickPreset", 1);
    EXPECT_EQ(pluginEditsSince(mark), 5);

    // Within 1e-9 of the target counts as equal: when another control sends the look away,
    // only that one is written back.
    set("quickPreset", 0);
    set("grainStrength", 0.28 + 5e-10);
    set("printLut", 5);
    const size_t mark2 = inst->changeLog().size();
    set("quickPreset", 1);
    EXPECT_EQ(pluginEditsSince(mark2), 1);
    EXPECT_EQ(value("printLut"), 0);
    EXPECT_EQ(value("grainStrength"), 0.28 + 5e-10);

    // From the defaults the last look differs in grain strength, stock and print only.
    press("btnResetAll");
    const size_t mark3 = inst->changeLog().size();
    set("quickPreset", 4);
    EXPECT_EQ(pluginEditsSince(mark3), 3);
}

TEST_F(PresetTest, CustomWritesNothing)
{
    set("quickPreset", 2);
    const Snapshot look = snapshot();
    const size_t mark = inst->changeLog().size();
    set("quickPreset", 0);
    EXPECT_EQ(pluginEditsSince(mark), 0);
    Snapshot expected = look;
    expected["quickPreset"] = 0;
    expectValues(expected, "after choosing custom");
}

TEST_F(PresetTest, AMatchingLookOpensNoEditBlock)
{
    set("quickPreset", 3);
    set("quickPreset", 0);             // the look still is preset 3's
    set("grainStrength", 0.5 + 4e-7);  // and stays within the match tolerance
    const size_t mark = inst->changeLog().size();
    set("quickPreset", 3);
    EXPECT_EQ(pluginEditsSince(mark), 0);
    // Without an edit block the step keeps the host's own name for the edit.
    EXPECT_EQ(inst->undoLabel(), "Set quickPreset");
    EXPECT_EQ(value("quickPreset"), 3);
    EXPECT_EQ(value("grainStrength"), 0.5 + 4e-7);
}

TEST_F(PresetTest, EveryPresetCoversEveryLookParameter)
{
    // Preset 3 sets what preset 2 leaves at its defaults; going to 2 must undo them.
    set("quickPreset", 3);
    ASSERT_EQ(value("technicolorStrength"), 0.12);
    set("quickPreset", 2);
    EXPECT_EQ(value("technicolorStrength"), defaultOf("technicolorStrength"));
    EXPECT_EQ(value("contrastToe"), defaultOf("contrastToe"));
    EXPECT_EQ(value("contrastShoulder"), defaultOf("contrastShoulder"));
    EXPECT_EQ(defaultOf("contrastToe"), 0.5);

    // Preset 4 has no saturation or density of its own: they go back to 1 and 0.
    set("quickPreset", 4);
    EXPECT_EQ(value("filmSaturation"), 1.0);
    EXPECT_EQ(value("filmDensity"), 0.0);

    // Look switches and choices a user changed come back too.
    set("enableHalation", 0);
    set("contrastType", otherThanDefault("contrastType"));
    set("quickPreset", 4);
    EXPECT_EQ(value("enableHalation"), 1.0);
    EXPECT_EQ(value("contrastType"), defaultOf("contrastType"));
}

TEST_F(PresetTest, EditsAwayFromTheLookFallBackToCustom)
{
    struct Case {
        const char* name;
        double value;
        bool keepsPreset;
    };
    const Case cases[] = {
        {"exposureStops", 1.5, true},  // not look parameters
        {"inputSpace", 1, true},
        {"wbKelvin", 4300, true},
        {"grainSeed", 17, true},
        {"grainAnimate", 0, true},
        {"masterMix", 0.5, true},
        {"showWaveform", 1, true},
        {"grainStrength", 0.28 + 5e-7, true},  // within 1e-6 of the look
        {"grainStrength", 0.28 - 9e-7, true},
        {"grainStrength", 0.3, false},
        {"grainStrength", 0.28 + 2e-6, false},
        {"enableSplitTone", 1, false},
        {"printLut", 1, false},
        {"halationBlurAmt", 3.5, false},
        {"highlightRolloff", 0.9, false},  // hidden, but a look parameter all the same
    };
    for (const Case& c : cases) {
        set("quickPreset", 0);
        set("quickPreset", 1);
        ASSERT_EQ(value("quickPreset"), 1);
        const Snapshot before = snapshot();
        set(c.name, c.value);
        EXPECT_EQ(value("quickPreset"), c.keepsPreset ? 1 : 0) << c.name << " = " << c.value;
        // The fall-back touches the choice only; the edited look stays as the user left it.
        for (const auto& [name, v] : before) {
            if (name != c.name && name != "quickPreset") {
                EXPECT_EQ(value(name), v) << c.name << ": " << name;
            }
        }
        EXPECT_EQ(value(c.name), c.value);
    }
}

TEST_F(PresetTest, KeyframedLookComparedAtTheTimeOfTheChange)
{
    set("quickPreset", 1);
    // A key equal to the look keeps it.
    setAt("grainStrength", 10, 0.28);
    EXPECT_EQ(value("quickPreset"), 1);
    // A key that differs only at its own time: at the current time (0) the value still matches,
    // so only a comparison at the change's time notices.
    setAt("grainStrength", 20, 0.9);
    ASSERT_NEAR(valueAt("grainStrength", 0), 0.28, 1e-12);
    EXPECT_EQ(value("quickPreset"), 0);
}

TEST_F(PresetTest, PresetChoiceComparesAnimatedLookAtTheCurrentTime)
{
    set("quickPreset", 1);
    set("quickPreset", 0);
    setAt("grainStrength", 0, 0.28);
    setAt("grainStrength", 20, 0.9);
    // At the current time (0) the look is preset 1's: choosing it writes nothing, although the
    // animation leaves it later on.
    const size_t mark = inst->changeLog().size();
    set("quickPreset", 1);
    EXPECT_EQ(pluginEditsSince(mark), 0);
    EXPECT_EQ(value("quickPreset"), 1);
    EXPECT_NEAR(valueAt("grainStrength", 20), 0.9, 1e-12);

    // Moving the time takes the same road as an edit: where the animation leaves the look, the
    // choice falls back to custom.
    ASSERT_EQ(inst->changeTime(10), kOfxStatOK);
    EXPECT_EQ(value("quickPreset"), 0);
}

TEST_F(PresetTest, PresetOnAnimatedLookWritesAtTheCurrentTime)
{
    setAt("grainStrength", 0, 0.9);
    setAt("grainStrength", 20, 0.9);
    inst->setTime(5);
    set("quickPreset", 1);
    EXPECT_NEAR(valueAt("grainStrength", 5), 0.28, 1e-12);
    EXPECT_NEAR(valueAt("grainStrength", 20), 0.9, 1e-12);
    EXPECT_EQ(value("quickPreset"), 1);
}

TEST_F(PresetTest, OneUndoUndoesAWholePreset)
{
    scramble(true);
    set("exposureStops", 0.75);
    const Snapshot before = snapshot();
    set("quickPreset", 3);
    const Snapshot applied = snapshot();

    ASSERT_EQ(inst->undo(), kOfxStatOK);
    expectValues(before, "after undo");
    ASSERT_EQ(inst->redo(), kOfxStatOK);
    expectValues(applied, "after redo");
    EXPECT_EQ(value("quickPreset"), 3);

    // From one preset to another, undo comes back to the first with its choice intact.
    set("quickPreset", 2);
    ASSERT_EQ(inst->undo(), kOfxStatOK);
    expectValues(applied, "after undoing the second preset");
}

TEST_F(PresetTest, ResetRestoresEverythingButTheTabInOneStep)
{
    scramble(false);
    set("uiTab", 5);
    const Snapshot before = snapshot();
    press("btnResetAll");

    for (const auto& [name, v] : snapshot()) {
        if (name == "uiTab")
            EXPECT_EQ(v, 5) << "the stage tab is kept";
        else
            EXPECT_EQ(v, defaultOf(name)) << name;
    }
    EXPECT_EQ(inst->undoLabel(), "Reset Lumbra PRO+");
    ASSERT_EQ(inst->undo(), kOfxStatOK);
    expectValues(before, "after undoing the reset");
    EXPECT_FALSE(inst->canUndo() && inst->undoLabel() == "Reset Lumbra PRO+");
}

TEST_F(PresetTest, ResetReturnsThePresetToCustom)
{
    set("quickPreset", 2);
    press("btnResetAll");
    EXPECT_EQ(value("quickPreset"), 0);
    std::map<std::string, double> defaults;
    for (const char* name : kLookParams)
        defaults[name] = defaultOf(name);
    expectLook(defaults, "after reset");
    // Pressed again on defaults it still writes every value, but nothing changes.
    const Snapshot atDefaults = snapshot();
    press("btnResetAll");
    expectValues(atDefaults, "after a second reset");
}
