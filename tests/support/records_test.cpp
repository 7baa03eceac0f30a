// The hand-built panel-default record of the tests and benchmarks against the plug-in's own
// parameter table, so that a changed default shows here rather than as a benchmark of another look.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "pipeline/GrainSeedHash.h"
#include "plugin/panel/ParamTable.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;

namespace {

struct Field {
    const char* param;
    std::variant<float LumbraParams::*, int LumbraParams::*> member;
};

// Which record field each value parameter fills, as the render does.
const Field kFields[] = {
    {"bypass", &LumbraParams::bypass},
    {"masterMix", &LumbraParams::masterMix},
    {"inputSpace", &LumbraParams::inputSpace},
    {"workingLinearMode", &LumbraParams::workingLinearMode},
    {"enableFilmMatrix", &LumbraParams::enableFilmMatrix},
    {"filmMatrixStrength", &LumbraParams::filmMatrixStrength},
    {"exposureStops", &LumbraParams::exposureStops},
    {"wbKelvin", &LumbraParams::wbKelvin},
    {"wbTint", &LumbraParams::wbTint},
    {"showWbIndicator", &LumbraParams::showWbIndicator},
    {"wbIndTolerance", &LumbraParams::wbIndTolerance},
    {"wbIndNeutralGate", &LumbraParams::wbIndNeutralGate},
    {"enableHalation", &LumbraParams::enableHalation},
    {"halationMix", &LumbraParams::halationMix},
    {"halationThreshold", &LumbraParams::halationThreshold},
    {"halationExpLost", &LumbraParams::halationExpLost},
    {"halationGreenLost", &LumbraParams::halationGreenLost},
    {"halationBlueLost", &LumbraParams::halationBlueLost},
    {"halationBlurType", &LumbraParams::halationBlurType},
    {"halationBlurAmt", &LumbraParams::halationBlurAmt},
    {"halationRedShiftMode", &LumbraParams::halationRedShiftMode},
    {"enableFilmStock", &LumbraParams::enableFilmStock},
    {"filmStockLut", &LumbraParams::filmStockLutIndex},
    {"filmStockStrength", &LumbraParams::filmStockStrength},
    {"highCurveStrength", &LumbraParams::highCurveStrength},
    {"highlightRolloff", &LumbraParams::highlightRolloff},
    {"filmCurveStrength", &LumbraParams::filmCurveStrength},
    {"enableFilmGrain", &LumbraParams::enableFilmGrain},
    {"grainPreset", &LumbraParams::grainPreset},
    {"grainStrength", &LumbraParams::grainStrength},
    {"grainSize", &LumbraParams::grainSize},
    {"grainSoftness", &LumbraParams::grainSoftness},
    {"grainSaturation", &LumbraParams::grainSaturation},
    {"grainRoughness", &LumbraParams::grainRoughness},
    {"grainShadow", &LumbraParams::grainShadow},
    {"grainHighlight", &LumbraParams::grainHighlight},
    {"grainSeed", &LumbraParams::grainSeed},
    {"enableColors", &LumbraParams::enableColors},
    {"enableTechnicolor", &LumbraParams::enableTechnicolor},
    {"technicolorStrength", &LumbraParams::technicolorStrength},
    {"filmSaturation", &LumbraParams::filmSaturation},
    {"useHsvCmyg", &LumbraParams::useHsvCmyg},
    {"cmygCyan", &LumbraParams::cmygCyan},
    {"cmygMagenta", &LumbraParams::cmygMagenta},
    {"cmygYellow", &LumbraParams::cmygYellow},
    {"cmygGreen", &LumbraParams::cmygGreen},
    {"skinTone", &LumbraParams::skinTone},
    {"filmDensity", &LumbraParams::filmDensity},
    {"enableSplitTone", &LumbraParams::enableSplitTone},
    {"splitAmount", &LumbraParams::splitAmount},
    {"splitHueAngle", &LumbraParams::splitHueAngle},
    {"splitPivot", &LumbraParams::splitPivot},
    {"splitPivotWidth", &LumbraParams::splitPivotWidth},
    {"showSkinIndicator", &LumbraParams::showSkinIndicator},
    {"skinIndTolerance", &LumbraParams::skinIndTolerance},
    {"skinIndOpacity", &LumbraParams::skinIndOpacity},
    {"enableContrast", &LumbraParams::enableContrast},
    {"contrastType", &LumbraParams::contrastType},
    {"contrastAmount", &LumbraParams::contrastAmount},
    {"contrastPivot", &LumbraParams::contrastPivot},
    {"contrastToe", &LumbraParams::contrastToe},
    {"contrastShoulder", &LumbraParams::contrastShoulder},
    {"showContrastCurve", &LumbraParams::showContrastCurve},
    {"showWaveform", &LumbraParams::showWaveform},
    {"overlayPosX", &LumbraParams::overlayPosX},
    {"overlayPosY", &LumbraParams::overlayPosY},
    {"overlaySize", &LumbraParams::overlaySize},
    {"enablePrintOdt", &LumbraParams::enablePrintOdt},
    {"printLut", &LumbraParams::printLutIndex},
    {"printStrength", &LumbraParams::printStrength},
    {"halationStyle", &LumbraParams::halationStyle},
    {"stockSharpen", &LumbraParams::stockSharpen},
    {"stockMtf", &LumbraParams::stockMtf},
    {"grainPosition", &LumbraParams::grainPosition},
};

// Value parameters that reach the record in another form, or not at all.
const std::set<std::string> kNotInRecord = {"uiTab", "quickPreset", "grainAnimate"};

double fieldValue(const LumbraParams& p, const Field& f)
{
    return std::visit([&](auto member) { return double(p.*member); }, f.member);
}

}  // namespace

TEST(PanelDefaultRecord, HoldsEveryParameterDefaultOfThePanel)
{
    const LumbraParams p = lbtest::panelDefaultRecord();
    std::set<std::string> mapped;
    for (const Field& f : kFields)
        mapped.insert(f.param);
    for (const lumbra::plugin::ParamRow& row : lumbra::plugin::paramTable()) {
        if (row.kind == lumbra::plugin::ParamKind::PushButton || row.kind == lumbra::plugin::ParamKind::Group)
            continue;
        if (kNotInRecord.count(row.name))
            continue;
        EXPECT_TRUE(mapped.count(row.name)) << row.name << " has no record field in this test";
    }
    for (const Field& f : kFields) {
        const lumbra::plugin::ParamRow* row = nullptr;
        for (const lumbra::plugin::ParamRow& r : lumbra::plugin::paramTable())
            if (std::string(r.name) == f.param)
                row = &r;
        ASSERT_NE(row, nullptr) << f.param;
        // Doubles reach the record rounded to float, as the render passes them.
        EXPECT_EQ(fieldValue(p, f), double(float(row->defaultValue))) << f.param;
    }
    // The seed at its default, at frame 0, animated.
    EXPECT_EQ(p.grainSeedHash, LumbraGrainSeedHash(0.0, 0.0, true));
}
