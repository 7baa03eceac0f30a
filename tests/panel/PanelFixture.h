// One effect instance of the built bundle in our host, with the few reads and edits the panel
// tests need. Every edit goes through the host as a user action, so the plug-in's answers
// (its own writes, edit blocks, secret flags) arrive as a real host would deliver them.
#ifndef LUMBRA_TESTS_PANEL_PANEL_FIXTURE_H
#define LUMBRA_TESTS_PANEL_PANEL_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace panel_test {

namespace lh = lumbra::host;

// The 55 look parameters in the order a preset and a reset write them: the doubles, the booleans,
// the choices.
inline const char* const kLookParams[] = {
    "filmMatrixStrength",  "halationMix",     "halationThreshold", "halationExpLost",   "halationGreenLost",
    "halationBlueLost",    "halationBlurAmt", "filmStockStrength", "highCurveStrength", "highlightRolloff",
    "filmCurveStrength",   "stockSharpen",    "stockMtf",          "grainStrength",     "grainSize",
    "grainSoftness",       "grainSaturation", "grainRoughness",    "grainShadow",       "grainHighlight",
    "technicolorStrength", "filmSaturation",  "cmygCyan",          "cmygMagenta",       "cmygYellow",
    "cmygGreen",           "skinTone",        "filmDensity",       "splitAmount",       "splitHueAngle",
    "splitPivot",          "splitPivotWidth", "contrastAmount",    "contrastPivot",     "contrastToe",
    "contrastShoulder",    "printStrength",   "enableFilmMatrix",  "enableHalation",    "enableFilmStock",
    "enableFilmGrain",     "enableColors",    "enableTechnicolor", "useHsvCmyg",        "enableSplitTone",
    "enableContrast",      "enablePrintOdt",  "halationStyle",     "halationBlurType",  "halationRedShiftMode",
    "filmStockLut",        "grainPreset",     "grainPosition",     "contrastType",      "printLut",
};

// Every parameter value of an instance, by name.
using Snapshot = std::map<std::string, double>;

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bundle = lh::Bundle::open(LUMBRA_TEST_BUNDLE_DIR, loadError).release();
        plugin = bundle ? bundle->plugin("com.lumbra.LumbraProPlus") : nullptr;
        if (plugin && plugin->describe() == kOfxStatOK)
            describeStatus = plugin->describeInContext(kOfxImageEffectContextFilter);
    }
    static void TearDownTestSuite()
    {
        delete bundle;
        bundle = nullptr;
    }

    // Checked per test: a failure in the suite set-up alone would only skip the tests.
    void SetUp() override
    {
        ASSERT_NE(plugin, nullptr) << loadError;
        ASSERT_EQ(describeStatus, kOfxStatOK);
        lh::clearRejectedCalls();
        OfxStatus status = kOfxStatFailed;
        inst = plugin->createInstance(kOfxImageEffectContextFilter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override
    {
        inst.reset();
        // A call a real host would refuse is a fault even when the values come out right.
        for (const auto& call : lh::rejectedCalls())
            ADD_FAILURE() << lh::describe(call);
    }

    bool isValueParam(const std::string& name) const
    {
        const std::string type = inst->paramType(name);
        return type == kOfxParamTypeDouble || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice;
    }
    double value(const std::string& name) const
    {
        const auto v = inst->value(name);
        EXPECT_TRUE(v && v->numbers.size() == 1) << name;
        return v && !v->numbers.empty() ? v->numbers[0] : -12345.0;
    }
    double valueAt(const std::string& name, double time) const
    {
        const auto v = inst->valueAtTime(name, time);
        EXPECT_TRUE(v && v->numbers.size() == 1) << name;
        return v && !v->numbers.empty() ? v->numbers[0] : -12345.0;
    }
    double defaultOf(const std::string& name) const
    {
        const lh::PropertySet* p = inst->param(name);
        return inst->paramType(name) == kOfxParamTypeDouble ? p->getDouble(kOfxParamPropDefault)
                                                            : p->getInt(kOfxParamPropDefault);
    }
    bool secret(const std::string& name) const { return inst->param(name)->getInt(kOfxParamPropSecret) != 0; }

    void set(const std::string& name, double v) { ASSERT_EQ(inst->setValue(name, {v}), kOfxStatOK) << name; }
    void setAt(const std::string& name, double time, double v)
    {
        ASSERT_EQ(inst->setValueAtTime(name, time, {v}), kOfxStatOK) << name;
    }
    void press(const std::string& name) { ASSERT_EQ(inst->pressButton(name), kOfxStatOK) << name; }

    Snapshot snapshot() const
    {
        Snapshot s;
        for (const std::string& name : inst->paramNames())
            if (isValueParam(name))
                s[name] = value(name);
        return s;
    }
    // A value inside the parameter's range that differs from its default, so that an edit of
    // it always shows.
    double otherThanDefault(const std::string& name) const
    {
        const lh::PropertySet* p = inst->param(name);
        const std::string type = inst->paramType(name);
        const double def = defaultOf(name);
        if (type == kOfxParamTypeBoolean)
            return def > 0.5 ? 0.0 : 1.0;
        if (type == kOfxParamTypeChoice) {
            const int n = int(p->getStrings(kOfxParamPropChoiceOption).size());
            return double((int(def) + 1) % n);
        }
        const double lo = p->getDouble(kOfxParamPropDisplayMin), hi = p->getDouble(kOfxParamPropDisplayMax);
        const double v = lo + 0.37 * (hi - lo);
        return std::abs(v - def) > 1e-3 ? v : lo + 0.81 * (hi - lo);
    }
    // How many instance-changed actions since `from` announced a change the plug-in made.
    int pluginEditsSince(size_t from) const
    {
        const auto& log = inst->changeLog();
        return int(std::count_if(log.begin() + long(from), log.end(), [](const std::string& line) {
            return line.rfind(kOfxChangePluginEdited " ", 0) == 0;
        }));
    }

    static lh::Bundle* bundle;
    static lh::Plugin* plugin;
    static std::string loadError;
    static OfxStatus describeStatus;
    std::unique_ptr<lh::Instance> inst;
};

inline lh::Bundle* PanelTest::bundle = nullptr;
inline lh::Plugin* PanelTest::plugin = nullptr;
inline std::string PanelTest::loadError;
inline OfxStatus PanelTest::describeStatus = kOfxStatFailed;

}  // namespace panel_test

#endif
