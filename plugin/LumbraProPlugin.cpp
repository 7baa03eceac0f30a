#include "plugin/LumbraProPlugin.h"

#include "plugin/panel/WriteOrder.h"

namespace lumbra::plugin {

LumbraProPlugin::LumbraProPlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle)
{
    dstClip = fetchClip(kOfxImageEffectOutputClipName);
    srcClip = fetchClip(kOfxImageEffectSimpleSourceClipName);

    const std::vector<ParamRow>& table = paramTable();
    rows.reserve(table.size());
    for (const ParamRow& row : table) {
        RowHandle h;
        h.row = &row;
        switch (row.kind) {
        case ParamKind::Double: h.param = fetchDoubleParam(row.name); break;
        case ParamKind::Boolean: h.param = fetchBooleanParam(row.name); break;
        case ParamKind::Choice: h.param = fetchChoiceParam(row.name); break;
        case ParamKind::PushButton: h.param = fetchPushButtonParam(row.name); break;
        case ParamKind::Group: h.param = fetchGroupParam(row.name); break;
        }
        if (row.recordField)
            h.field = pipeline::findRecordField(row.recordField);
        rowIndex[row.name] = rows.size();
        rows.push_back(h);
        if (row.gate)
            gateNames.insert(row.gate);
        if (row.otherGate)
            gateNames.insert(row.otherGate);
    }
    // The look in its write order: the doubles, the booleans, the choices. A look row the lists do
    // not name still belongs to the look, after them.
    auto addLook = [&](const char* name) {
        auto it = rowIndex.find(name);
        if (it != rowIndex.end() && rows[it->second].row->isLook && lookParamNames.insert(name).second)
            lookRows.push_back(&rows[it->second]);
    };
    for (const char* name : kLookDoubleOrder)
        addLook(name);
    for (const char* name : kLookBoolOrder)
        addLook(name);
    for (const char* name : kLookChoiceOrder)
        addLook(name);
    for (const RowHandle& h : rows)
        if (h.row->isLook)
            addLook(h.row->name);

    uiTab = static_cast<OFX::ChoiceParam*>(rowHandle("uiTab").param);
    quickPreset = static_cast<OFX::ChoiceParam*>(rowHandle("quickPreset").param);
    bypass = static_cast<OFX::BooleanParam*>(rowHandle("bypass").param);
    masterMix = static_cast<OFX::DoubleParam*>(rowHandle("masterMix").param);
    grainAnimate = static_cast<OFX::BooleanParam*>(rowHandle("grainAnimate").param);

    // A reopened project shows the stage tab it was saved on.
    updateVisibility();
}

// The handles belong to the base, which releases them.
LumbraProPlugin::~LumbraProPlugin() = default;

bool LumbraProPlugin::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime)
{
    // Only these two leave the source untouched; stages switched off still shape the frame
    // (input transform, mix), so they are not consulted.
    if (bypass->getValueAtTime(args.time) || masterMix->getValueAtTime(args.time) <= 0.0) {
        // The source is handed on at the same time; both outputs are set only when the answer is
        // true.
        identityClip = srcClip;
        identityTime = args.time;
        return true;
    }
    return false;
}

// The context must be the plugin pointer itself, since the cast back from void* is unchecked.
bool LumbraProPlugin::abortCallback(void* context) { return static_cast<LumbraProPlugin*>(context)->abort(); }

}  // namespace lumbra::plugin

namespace lumbra::plugin {

// An unknown name throws from at(). The reference points into rows, not to a copy.
const LumbraProPlugin::RowHandle& LumbraProPlugin::rowHandle(const std::string& name) const
{
    return rows[rowIndex.at(name)];
}

// Tells a real 0 from no value at all: for buttons and groups valueOf also returns 0, and
// setValueOf does nothing.
bool LumbraProPlugin::holdsValue(const RowHandle& h)
{
    const ParamKind k = h.row->kind;
    return k == ParamKind::Double || k == ParamKind::Boolean || k == ParamKind::Choice;
}

// Parameter pointers are used non-const throughout: not every implementation of this API declares
// its value getters const.
double LumbraProPlugin::valueOf(const RowHandle& h, double time, bool atTime) const
{
    // The time counts only when atTime is set; otherwise the getter without a time is used.
    switch (h.row->kind) {
    case ParamKind::Double: {
        auto* p = static_cast<OFX::DoubleParam*>(h.param);
        return atTime ? p->getValueAtTime(time) : p->getValue();
    }
    case ParamKind::Boolean: {
        auto* p = static_cast<OFX::BooleanParam*>(h.param);
        return (atTime ? p->getValueAtTime(time) : p->getValue()) ? 1.0 : 0.0;
    }
    case ParamKind::Choice: {
        auto* p = static_cast<OFX::ChoiceParam*>(h.param);
        int v = 0;
        if (atTime)
            p->getValueAtTime(time, v);
        else
            p->getValue(v);
        return v;
    }
    case ParamKind::PushButton:
    case ParamKind::Group: break;
    }
    return 0.0;
}

// A choice counts as on at any index but 0, so index 2 is on.
bool LumbraProPlugin::isOn(const RowHandle& h) const { return valueOf(h, 0.0, false) != 0.0; }

// Uses the same encoding as valueOf, so the two can be compared directly and a default can go
// straight into setValueOf.
double LumbraProPlugin::defaultOf(const RowHandle& h) const
{
    switch (h.row->kind) {
    case ParamKind::Double: return static_cast<OFX::DoubleParam*>(h.param)->getDefault();
    case ParamKind::Boolean: return static_cast<OFX::BooleanParam*>(h.param)->getDefault() ? 1.0 : 0.0;
    case ParamKind::Choice: {
        int v = 0;
        static_cast<OFX::ChoiceParam*>(h.param)->getDefault(v);
        return v;
    }
    case ParamKind::PushButton:
    case ParamKind::Group: break;
    }
    return 0.0;
}

// Booleans turn true above 0.5; choices take the index as given.
void LumbraProPlugin::setValueOf(const RowHandle& h, double value)
{
    switch (h.row->kind) {
    case ParamKind::Double: static_cast<OFX::DoubleParam*>(h.param)->setValue(value); break;
    case ParamKind::Boolean: static_cast<OFX::BooleanParam*>(h.param)->setValue(value > 0.5); break;
    // The cast drops the fraction, so 1.9 selects index 1; the range is not checked here.
    case ParamKind::Choice: static_cast<OFX::ChoiceParam*>(h.param)->setValue(static_cast<int>(value)); break;
    case ParamKind::PushButton:
    case ParamKind::Group: break;
    }
}

}  // namespace lumbra::plugin
