// The curated looks and the full reset. A preset is a view of the look state: its target is the
// complete state of every look parameter (defaults, overridden where the look says), so picking
// one writes that state, and the choice falls back to Custom once a look control leaves it.
#include <cmath>
#include <set>
#include <vector>

#include "plugin/EditBlock.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/Trace.h"
#include "plugin/panel/WriteOrder.h"

namespace lumbra::plugin {

namespace {

struct Ov {
    const char* name;
    double value;
};

// Indexed by the quickPreset choice; 0 is "Custom / Manual".
const std::vector<std::vector<Ov>>& overrides()
{
    static const std::vector<std::vector<Ov>> kOverrides = {
        {},
        // "Kodak 250D Daylight"
        {{"halationMix", 0.45},
         {"halationBlurAmt", 3},
         {"filmStockLut", 1},
         {"grainPreset", 0},
         {"grainStrength", 0.28},
         {"grainSoftness", 0.45},
         {"filmSaturation", 1.02},
         {"filmDensity", 0.08},
         {"printLut", 0}},
        // "Kodak 500T Tungsten Night"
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
         {"printLut", 2}},
        // "Super 16mm Vintage"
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
         {"printLut", 4}},
        // "2383 Cinema Classic"
        {{"halationMix", 0.5},
         {"halationBlurAmt", 3},
         {"filmStockLut", 0},
         {"grainPreset", 0},
         {"grainStrength", 0.3},
         {"grainSoftness", 0.45},
         {"printLut", 6}},
    };
    return kOverrides;
}

constexpr double kWriteTolerance = 1e-9;
constexpr double kMatchTolerance = 1e-6;

}  // namespace

std::map<std::string, double> LumbraProPlugin::presetTarget(int preset) const
{
    std::map<std::string, double> target;
    if (preset < 1 || preset > 4)
        return target;
    for (const RowHandle* h : lookRows)
        target[h->row->name] = defaultOf(*h);
    for (const Ov& ov : overrides()[static_cast<size_t>(preset)])
        target[ov.name] = ov.value;
    return target;
}

double LumbraProPlugin::lookValue(const std::string& name, double time, bool atTime) const
{
    if (!lookParamNames.count(name))
        return 0.0;
    return valueOf(rowHandle(name), time, atTime);
}

void LumbraProPlugin::setLookDefaults()
{
    for (const RowHandle* h : lookRows)
        setValueOf(*h, defaultOf(*h));
}

void LumbraProPlugin::applyQuickPreset(int preset)
{
    const std::map<std::string, double> target = presetTarget(preset);
    if (target.empty())
        return;
    // Only what differs is written, so a look that already matches stays untouched.
    int written = 0;
    for (const RowHandle* h : lookRows) {
        const double t = target.at(h->row->name);
        const double v = valueOf(*h, 0.0, false);
        bool differs;
        switch (h->row->kind) {
        case ParamKind::Double: differs = std::fabs(v - t) > kWriteTolerance; break;
        case ParamKind::Boolean: differs = (v > 0.5) != (t > 0.5); break;
        default: differs = static_cast<int>(v) != static_cast<int>(t); break;
        }
        if (differs) {
            setValueOf(*h, t);
            ++written;
        }
    }
    trace::log("applyQuickPreset %d: %d params written", preset, written);
}

bool LumbraProPlugin::lookMatchesPreset(int preset) const
{
    for (const auto& [name, value] : presetTarget(preset))
        if (std::fabs(lookValue(name, 0.0, false) - value) > kMatchTolerance)
            return false;
    return true;
}

void LumbraProPlugin::markCustomIfLookParam(const std::string& name, double time, bool atTime)
{
    if (!lookParamNames.count(name))
        return;
    int preset = 0;
    quickPreset->getValue(preset);
    if (preset <= 0)
        return;
    const std::map<std::string, double> target = presetTarget(preset);
    auto it = target.find(name);
    if (it == target.end())
        return;
    const double v = lookValue(name, time, atTime);
    if (std::fabs(v - it->second) > kMatchTolerance) {
        trace::log("preset %d -> Custom (%s = %g, preset value %g)", preset, name.c_str(), v, it->second);
        quickPreset->setValue(0);
    }
}

// Every parameter but the stage tab goes back to its default, in one undo step.
void LumbraProPlugin::resetAllParams()
{
    EditBlock block(*this, "Reset Lumbra PRO+");
    // First, so that the writes below never run the preset comparison.
    quickPreset->setValue(0);
    std::set<const OFX::Param*> written{uiTab, quickPreset};
    auto reset = [&](const RowHandle& h) {
        if (holdsValue(h) && written.insert(h.param).second)
            setValueOf(h, defaultOf(h));
    };
    for (const char* name : kResetFirstOrder)
        if (rowIndex.count(name))
            reset(rowHandle(name));
    for (const RowHandle* h : lookRows)
        reset(*h);
    // A value the lists do not name is reset all the same, last.
    for (const RowHandle& h : rows)
        reset(h);
}

}  // namespace lumbra::plugin
