// The trace log as the plug-in writes it while the switch file exists: the parameter traffic of
// user edits, the plug-in's own edits, a preset and its fall-back to custom, and time changes.
// The decision is taken once per process, so this program holds a single test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/panel/PanelFixture.h"

using namespace panel_test;
namespace fs = std::filesystem;

namespace {

// The messages of the log, without their time prefix; every line must carry a whole prefix.
std::vector<std::string> messages(const fs::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> out;
    const std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} \[main\] (.*))");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, line)) << l;
        out.push_back(m.size() > 1 ? m[1].str() : l);
    }
    return out;
}

std::vector<std::string> since(const std::vector<std::string>& all, size_t from)
{
    return {all.begin() + long(std::min(from, all.size())), all.end()};
}

}  // namespace

TEST_F(PanelTest, TraceFollowsTheParameterTraffic)
{
    char tmpl[] = "/tmp/lumbra-trace-on-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "LumbraPRO+.trace").close();
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    const fs::path log = dir / "LumbraPRO+.log";

    set("exposureStops", 1.5);
    EXPECT_EQ(messages(log), std::vector<std::string>{"changedParam exposureStops reason=user t=0"});

    // From the defaults the first look writes five values; each comes back as a plug-in edit.
    size_t mark = messages(log).size();
    set("quickPreset", 1);
    const std::vector<std::string> preset = {
        "changedParam quickPreset reason=user t=0",     "changedParam halationMix reason=plugin t=0",
        "changedParam grainStrength reason=plugin t=0", "changedParam filmSaturation reason=plugin t=0",
        "changedParam filmDensity reason=plugin t=0",   "changedParam printLut reason=plugin t=0",
        "applyQuickPreset 1: 5 params written",
    };
    EXPECT_EQ(since(messages(log), mark), preset);

    // One look edit away from the preset: one fall-back line, then the choice's own change.
    mark = messages(log).size();
    set("grainStrength", 0.3);
    const std::vector<std::string> fallBack = {
        "changedParam grainStrength reason=user t=0",
        "preset 1 -> Custom (grainStrength = 0.3, preset value 0.28)",
        "changedParam quickPreset reason=plugin t=0",
    };
    EXPECT_EQ(since(messages(log), mark), fallBack);

    // Time changes reach the log with their reason and time.
    setAt("grainSize", 12, 1.25);
    mark = messages(log).size();
    ASSERT_EQ(inst->changeTime(7.5), kOfxStatOK);
    EXPECT_EQ(since(messages(log), mark), std::vector<std::string>{"changedParam grainSize reason=time t=7.5"});

    // Once open, the log stays open for the process's life, switch file or not.
    fs::remove(dir / "LumbraPRO+.trace");
    mark = messages(log).size();
    press("btnNextStage");
    EXPECT_EQ(since(messages(log), mark), (std::vector<std::string>{"changedParam btnNextStage reason=user t=7.5",
                                                                    "changedParam uiTab reason=plugin t=7.5"}));

    // A reset writes the preset choice, the values outside the look, then the look: its doubles,
    // its booleans, its choices, each list in its own order (not the panel's).
    std::vector<std::string> resetOrder = {
        "quickPreset",   "bypass",           "masterMix",      "inputSpace",        "workingLinearMode",
        "exposureStops", "wbKelvin",         "wbTint",         "wbIndTolerance",    "wbIndNeutralGate",
        "grainSeed",     "skinIndTolerance", "skinIndOpacity", "overlayPosX",       "overlayPosY",
        "overlaySize",   "showWbIndicator",  "grainAnimate",   "showSkinIndicator", "showContrastCurve",
        "showWaveform"};
    resetOrder.insert(resetOrder.end(), std::begin(kLookParams), std::end(kLookParams));
    mark = messages(log).size();
    press("btnResetAll");
    std::vector<std::string> written;
    for (const std::string& m : since(messages(log), mark)) {
        const std::string head = "changedParam ", tail = " reason=plugin t=7.5";
        if (m.rfind(head, 0) == 0 && m.size() > head.size() + tail.size() &&
            m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
            written.push_back(m.substr(head.size(), m.size() - head.size() - tail.size()));
    }
    EXPECT_EQ(written, resetOrder);

    // From the defaults, the third look writes its thirteen values, doubles first, choices last.
    mark = messages(log).size();
    set("quickPreset", 3);
    std::vector<std::string> third = {"changedParam quickPreset reason=user t=7.5"};
    for (const char* name : {"halationMix", "halationBlurAmt", "grainStrength", "grainSoftness", "technicolorStrength",
                             "filmSaturation", "filmDensity", "contrastAmount", "contrastToe", "contrastShoulder",
                             "filmStockLut", "grainPreset", "printLut"})
        third.push_back(std::string("changedParam ") + name + " reason=plugin t=7.5");
    third.push_back("applyQuickPreset 3: 13 params written");
    EXPECT_EQ(since(messages(log), mark), third);

    unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir);
}
