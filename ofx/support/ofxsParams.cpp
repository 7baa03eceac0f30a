/*
 * Wraps the host's parameter suite in typed parameter objects. A ParamSet looks a parameter up by
 * name, checks the host's type against the requested one and keeps the resulting object for later
 * fetches; that object then reads and writes values through its host handle, and defaults and
 * flags through its property set. Calls into the suite go through params(), so they need a
 * completed load, and a failing status from a value call is raised as an exception.
 */
#include <string>

#include "ofxsParam.h"
#include "ofxsSuites.h"

namespace OFX {

namespace {

// Throws rather than returning null, so callers can use the result directly. Individual functions
// in the suite may still be null, which is why the keyframe and edit-block calls test theirs.
const OfxParameterSuiteV1& params()
{
    if (!Private::gParamSuite)
        throw Exception::Suite(kOfxStatErrMissingHostFeature);
    return *Private::gParamSuite;
}

ParamTypeEnum paramTypeFromString(const std::string& s)
{
    if (s == kOfxParamTypeDouble)
        return eDoubleParam;
    if (s == kOfxParamTypeBoolean)
        return eBooleanParam;
    if (s == kOfxParamTypeChoice)
        return eChoiceParam;
    if (s == kOfxParamTypeGroup)
        return eGroupParam;
    if (s == kOfxParamTypePage)
        return ePageParam;
    if (s == kOfxParamTypePushButton)
        return ePushButtonParam;
    if (s == kOfxParamTypeInteger)
        return eIntParam;
    if (s == kOfxParamTypeString)
        return eStringParam;
    if (s == kOfxParamTypeRGB)
        return eRGBParam;
    if (s == kOfxParamTypeRGBA)
        return eRGBAParam;
    if (s == kOfxParamTypeDouble2D)
        return eDouble2DParam;
    if (s == kOfxParamTypeCustom)
        return eCustomParam;
    // A type this layer does not know. No typed fetch below asks for eDummyParam, so fetching such
    // a parameter ends in TypeRequest.
    return eDummyParam;
}

}  // namespace

// The property set is fetched once and kept, since secret and default are read through it. If the
// host refuses it, the constructor throws and no object exists.
Param::Param(const ParamSet* set, const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : _paramSet(set), _paramName(name), _paramType(type), _paramHandle(handle)
{
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(params().paramGetPropertySet(handle, &props));
    _paramProps.propSetHandle(props);
}

void Param::setIsSecret(bool secret) { _paramProps.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

bool Param::getIsSecret() const { return _paramProps.propGetInt(kOfxParamPropSecret) != 0; }

// The value calls are C variadic: doubles go as double, booleans and choices as int.

void DoubleParam::getDefault(double& v) const { v = _paramProps.propGetDouble(kOfxParamPropDefault); }

// Keyframes are optional for a host: one without them (its function absent, or answering that the
// feature is missing) holds no keys, so every value is the same at every time.
unsigned int ValueParam::getNumKeys() const
{
    if (!params().paramGetNumKeys)
        return 0;
    unsigned int n = 0;
    // The status is examined before it can throw: the two "not offered" answers count as zero
    // keys, while other failures, such as a bad handle, still raise.
    const OfxStatus stat = params().paramGetNumKeys(_paramHandle, &n);
    if (stat == kOfxStatErrMissingHostFeature || stat == kOfxStatErrUnsupported)
        return 0;
    throwSuiteStatusException(stat);
    return n;
}

void DoubleParam::getValue(double& v) const { throwSuiteStatusException(params().paramGetValue(_paramHandle, &v)); }

void DoubleParam::getValueAtTime(double t, double& v) const
{
    throwSuiteStatusException(params().paramGetValueAtTime(_paramHandle, t, &v));
}

void DoubleParam::setValue(double v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v)); }

void BooleanParam::getDefault(bool& v) const { v = _paramProps.propGetInt(kOfxParamPropDefault) != 0; }

void BooleanParam::getValue(bool& v) const
{
    // The host writes a whole int through the variadic pointer, so passing the address of a bool
    // would overrun it. Any nonzero value reads as true, and v keeps its old value if the call
    // throws.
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

// The explicit 1 or 0 sends an int, the type the host takes from the variadic list for a boolean.
void BooleanParam::setValue(bool v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v ? 1 : 0)); }

void ChoiceParam::getDefault(int& v) const { v = _paramProps.propGetInt(kOfxParamPropDefault); }

void ChoiceParam::getValue(int& v) const { throwSuiteStatusException(params().paramGetValue(_paramHandle, &v)); }

void ChoiceParam::getValueAtTime(double t, int& v) const
{
    throwSuiteStatusException(params().paramGetValueAtTime(_paramHandle, t, &v));
}

void ChoiceParam::setValue(int v) { throwSuiteStatusException(params().paramSetValue(_paramHandle, v)); }

// Destroys the fetched parameters with the map, so pointers returned by the fetch methods are
// valid only as long as their ParamSet.
ParamSet::~ParamSet() = default;

// Pass null for type to skip the type lookup; an unknown name surfaces as the exception for the
// host's failing status.
OfxParamHandle ParamSet::getParamHandle(const std::string& name, ParamTypeEnum* type) const
{
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(params().paramGetHandle(_paramSetHandle, name.c_str(), &handle, &props));
    if (type)
        *type = paramTypeFromString(PropertySet(props).propGetString(kOfxParamPropType));
    return handle;
}

// One object per name: a second fetch returns the same pointer. P has to be the class that matches
// type, because the cast relies on the type check alone.
template <class P>
P* ParamSet::fetch(const std::string& name, ParamTypeEnum type) const
{
    auto it = _fetchedParams.find(name);
    if (it != _fetchedParams.end()) {
        // A cached name is checked too: a parameter first fetched as a double and then as a choice
        // throws instead of being cast to the wrong class.
        if (it->second->getType() != type)
            throw Exception::TypeRequest(name.c_str());
        return static_cast<P*>(it->second.get());
    }
    ParamTypeEnum hostType = eDummyParam;
    OfxParamHandle handle = getParamHandle(name, &hostType);
    if (hostType != type)
        throw Exception::TypeRequest(name.c_str());
    P* p = new P(this, name, handle);
    // The map owns the object from here; callers get a plain pointer and must not delete it. A
    // fetch that threw earlier cached nothing, so it can be tried again.
    _fetchedParams[name].reset(p);
    return p;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& name) const
{
    return fetch<DoubleParam>(name, eDoubleParam);
}

BooleanParam* ParamSet::fetchBooleanParam(const std::string& name) const
{
    return fetch<BooleanParam>(name, eBooleanParam);
}

ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name) const
{
    return fetch<ChoiceParam>(name, eChoiceParam);
}

GroupParam* ParamSet::fetchGroupParam(const std::string& name) const { return fetch<GroupParam>(name, eGroupParam); }

PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name) const
{
    return fetch<PushButtonParam>(name, ePushButtonParam);
}

void ParamSet::beginEditBlock(const std::string& label)
{
    // A host without undo grouping still takes the edits; the block is only a courtesy, so neither
    // an absent function nor its refusal stops them.
    if (params().paramEditBegin)
        params().paramEditBegin(_paramSetHandle, label.c_str());
}

// Closes the group opened by beginEditBlock, so call it once for each begin. Its status is ignored
// in the same way, but without a parameter suite params() still throws.
void ParamSet::endEditBlock()
{
    if (params().paramEditEnd)
        params().paramEditEnd(_paramSetHandle);
}

}  // namespace OFX
