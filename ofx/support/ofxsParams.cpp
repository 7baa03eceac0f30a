#include <string>

#include "ofxsParam.h"
#include "ofxsSuites.h"

namespace OFX {

namespace {

const OfxParameterSuiteV1& params()
{
    if (!Private::gParamSuite) throw Exception::Suite(kOfxStatErrMissingHostFeature);
    return *Private::gParamSuite;
}

ParamTypeEnum paramTypeFromString(const std::string& s)
{
    if (s == kOfxParamTypeDouble) return eDoubleParam;
    if (s == kOfxParamTypeBoolean) return eBooleanParam;
    if (s == kOfxParamTypeChoice) return eChoiceParam;
    if (s == kOfxParamTypeGroup) return eGroupParam;
    if (s == kOfxParamTypePage) return ePageParam;
    if (s == kOfxParamTypePushButton) return ePushButtonParam;
    if (s == kOfxParamTypeInteger) return eIntParam;
    if (s == kOfxParamTypeString) return eStringParam;
    if (s == kOfxParamTypeRGB) return eRGBParam;
    if (s == kOfxParamTypeRGBA) return eRGBAParam;
    if (s == kOfxParamTypeDouble2D) return eDouble2DParam;
    if (s == kOfxParamTypeCustom) return eCustomParam;
    return eDummyParam;
}

}  // namespace

Param::Param(const ParamSet* set, const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : _paramSet(set), _paramName(name), _paramType(type), _paramHandle(handle)
{
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(params().paramGetPropertySet(handle, &props));
    _paramProps.propSetHandle(props);
}

void Param::setLabel(const std::string& label) { _paramProps.propSetString(kOfxPropLabel, label); }

void Param::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel)
{
    setLabel(label);
    _paramProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _paramProps.propSetString(kOfxPropLongLabel, longLabel, false);
}

void Param::setIsSecret(bool secret) { _paramProps.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

void Param::setHint(const std::string& hint) { _paramProps.propSetString(kOfxParamPropHint, hint, false); }

void Param::setEnabled(bool enabled) { _paramProps.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }

void Param::getLabel(std::string& label) const { label = _paramProps.propGetString(kOfxPropLabel); }

bool Param::getIsSecret() const { return _paramProps.propGetInt(kOfxParamPropSecret) != 0; }

bool Param::getIsEnable() const { return _paramProps.propGetInt(kOfxParamPropEnabled) != 0; }

std::string Param::getHint() const { return _paramProps.propGetString(kOfxParamPropHint, false); }

std::string Param::getScriptName() const { return _paramProps.propGetString(kOfxParamPropScriptName, false); }

void ValueParam::setEvaluateOnChange(bool v) { _paramProps.propSetInt(kOfxParamPropEvaluateOnChange, v ? 1 : 0); }

bool ValueParam::getIsAnimating() const { return _paramProps.propGetInt(kOfxParamPropIsAnimating) != 0; }

bool ValueParam::getEvaluateOnChange() const { return _paramProps.propGetInt(kOfxParamPropEvaluateOnChange) != 0; }

unsigned int ValueParam::getNumKeys() const
{
    unsigned int n = 0;
    throwSuiteStatusException(params().paramGetNumKeys(_paramHandle, &n));
    return n;
}

// The value calls are C variadic: doubles go as double, booleans and choices as int.

void DoubleParam::setDefault(double v) { _paramProps.propSetDouble(kOfxParamPropDefault, v); }

void DoubleParam::getDefault(double& v) const { v = _paramProps.propGetDouble(kOfxParamPropDefault); }

void DoubleParam::getRange(double& min, double& max) const
{
    min = _paramProps.propGetDouble(kOfxParamPropMin);
    max = _paramProps.propGetDouble(kOfxParamPropMax);
}

void DoubleParam::getDisplayRange(double& min, double& max) const
{
    min = _paramProps.propGetDouble(kOfxParamPropDisplayMin);
    max = _paramProps.propGetDouble(kOfxParamPropDisplayMax);
}

void DoubleParam::getValue(double& v) const { throwSuiteStatusException(params().paramGetValue(_paramHandle, &v)); }

void DoubleParam::getValueAtTime(double t, double& v) const
{
    throwSuiteStatusException(params().paramGetValueAtTime(_paramHandle, t, &v));
}

void DoubleParam::setValue(double v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v)); }

void DoubleParam::setValueAtTime(double t, double v)
{
    throwSuiteStatusException(params().paramSetValueAtTime(_paramHandle, t, v));
}

void BooleanParam::setDefault(bool v) { _paramProps.propSetInt(kOfxParamPropDefault, v ? 1 : 0); }

void BooleanParam::getDefault(bool& v) const { v = _paramProps.propGetInt(kOfxParamPropDefault) != 0; }

void BooleanParam::getValue(bool& v) const
{
    int i = 0;
    throwSuiteStatusException(params().paramGetValue(_paramHandle, &i));
    v = i != 0;
}

void BooleanParam::getValueAtTime(double t, bool& v) const
{
    int i = 0;
    throwSuiteStatusException(params().paramGetValueAtTime(_paramHandle, t, &i));
    v = i != 0;
}

void BooleanParam::setValue(bool v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v ? 1 : 0)); }

void BooleanParam::setValueAtTime(double t, bool v)
{
    throwSuiteStatusException(params().paramSetValueAtTime(_paramHandle, t, v ? 1 : 0));
}

void ChoiceParam::setDefault(int v) { _paramProps.propSetInt(kOfxParamPropDefault, v); }

void ChoiceParam::getDefault(int& v) const { v = _paramProps.propGetInt(kOfxParamPropDefault); }

int ChoiceParam::getNOptions() const { return _paramProps.propGetDimension(kOfxParamPropChoiceOption); }

void ChoiceParam::getOption(int ix, std::string& option) const
{
    option = _paramProps.propGetString(kOfxParamPropChoiceOption, ix);
}

void ChoiceParam::getValue(int& v) const { throwSuiteStatusException(params().paramGetValue(_paramHandle, &v)); }

void ChoiceParam::getValueAtTime(double t, int& v) const
{
    throwSuiteStatusException(params().paramGetValueAtTime(_paramHandle, t, &v));
}

void ChoiceParam::setValue(int v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v)); }

void ChoiceParam::setValueAtTime(double t, int v)
{
    throwSuiteStatusException(params().paramSetValueAtTime(_paramHandle, t, v));
}

bool GroupParam::getIsOpen() const { return _paramProps.propGetInt(kOfxParamPropGroupOpen) != 0; }

ParamSet::~ParamSet() = default;

OfxParamHandle ParamSet::getParamHandle(const std::string& name, ParamTypeEnum* type) const
{
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(params().paramGetHandle(_paramSetHandle, name.c_str(), &handle, &props));
    if (type) *type = paramTypeFromString(PropertySet(props).propGetString(kOfxParamPropType));
    return handle;
}

bool ParamSet::paramExists(const std::string& name) const
{
    if (_fetchedParams.count(name)) return true;
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    return params().paramGetHandle(_paramSetHandle, name.c_str(), &handle, &props) == kOfxStatOK;
}

Param* ParamSet::getParam(const std::string& name) const
{
    auto it = _fetchedParams.find(name);
    if (it != _fetchedParams.end()) return it->second.get();
    ParamTypeEnum type = eDummyParam;
    getParamHandle(name, &type);
    switch (type) {
    case eDoubleParam: return fetchDoubleParam(name);
    case eBooleanParam: return fetchBooleanParam(name);
    case eChoiceParam: return fetchChoiceParam(name);
    case eGroupParam: return fetchGroupParam(name);
    case ePageParam: return fetchPageParam(name);
    case ePushButtonParam: return fetchPushButtonParam(name);
    default: return nullptr;
    }
}

template <class P>
P* ParamSet::fetch(const std::string& name, ParamTypeEnum type) const
{
    auto it = _fetchedParams.find(name);
    if (it != _fetchedParams.end()) {
        if (it->second->getType() != type) throw Exception::TypeRequest(name.c_str());
        return static_cast<P*>(it->second.get());
    }
    ParamTypeEnum hostType = eDummyParam;
    OfxParamHandle handle = getParamHandle(name, &hostType);
    if (hostType != type) throw Exception::TypeRequest(name.c_str());
    P* p = new P(this, name, handle);
    _fetchedParams[name].reset(p);
    return p;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& name) const { return fetch<DoubleParam>(name, eDoubleParam); }

BooleanParam* ParamSet::fetchBooleanParam(const std::string& name) const
{
    return fetch<BooleanParam>(name, eBooleanParam);
}

ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name) const { return fetch<ChoiceParam>(name, eChoiceParam); }

GroupParam* ParamSet::fetchGroupParam(const std::string& name) const { return fetch<GroupParam>(name, eGroupParam); }

PageParam* ParamSet::fetchPageParam(const std::string& name) const { return fetch<PageParam>(name, ePageParam); }

PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name) const
{
    return fetch<PushButtonParam>(name, ePushButtonParam);
}

void ParamSet::beginEditBlock(const std::string& label)
{
    // A host without undo grouping still takes the edits; the block is only a courtesy.
    params().paramEditBegin(_paramSetHandle, label.c_str());
}

void ParamSet::endEditBlock() { params().paramEditEnd(_paramSetHandle); }

}  // namespace OFX
