/*
 * Declares parameters to the host and describes them. ParamSetDescriptor creates each one through
 * the parameter suite, then hands back a descriptor that writes labels, ranges and defaults
 * straight into the property set the host returned. The set owns its descriptors and finds them by
 * name, so a repeated definition of the same type yields the same object. Choice options and page
 * children are appended in call order.
 */
#include <string>

#include "ofxsParam.h"
#include "ofxsSuites.h"

namespace OFX {

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : _paramName(name), _paramType(type), _paramProps(props)
{
}

void ParamDescriptor::setLabel(const std::string& label) { _paramProps.propSetString(kOfxPropLabel, label); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel)
{
    // The plain label is required, whereas the trailing false on the other two lets a host that
    // lacks them carry on without an exception.
    setLabel(label);
    _paramProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _paramProps.propSetString(kOfxPropLongLabel, longLabel, false);
}

void ParamDescriptor::setHint(const std::string& hint) { _paramProps.propSetString(kOfxParamPropHint, hint, false); }

void ParamDescriptor::setScriptName(const std::string& name)
{
    _paramProps.propSetString(kOfxParamPropScriptName, name, false);
}

void ParamDescriptor::setParent(const GroupParamDescriptor& group)
{
    // The property holds the group's name, so the group's descriptor need not outlive this call.
    _paramProps.propSetString(kOfxParamPropParent, group.getName());
}

void ValueParamDescriptor::setAnimates(bool v) { _paramProps.propSetInt(kOfxParamPropAnimates, v ? 1 : 0); }

void ValueParamDescriptor::setEvaluateOnChange(bool v)
{
    _paramProps.propSetInt(kOfxParamPropEvaluateOnChange, v ? 1 : 0);
}

void BaseDoubleParamDescriptor::setIncrement(double v) { _paramProps.propSetDouble(kOfxParamPropIncrement, v); }

void DoubleParamDescriptor::setDefault(double v) { _paramProps.propSetDouble(kOfxParamPropDefault, v); }

void DoubleParamDescriptor::setRange(double min, double max)
{
    _paramProps.propSetDouble(kOfxParamPropMin, min);
    _paramProps.propSetDouble(kOfxParamPropMax, max);
}

void DoubleParamDescriptor::setDisplayRange(double min, double max)
{
    _paramProps.propSetDouble(kOfxParamPropDisplayMin, min);
    _paramProps.propSetDouble(kOfxParamPropDisplayMax, max);
}

void BooleanParamDescriptor::setDefault(bool v) { _paramProps.propSetInt(kOfxParamPropDefault, v ? 1 : 0); }

// The value is an index into the options in the order they were appended, starting at 0; it is not
// checked against their number here.
void ChoiceParamDescriptor::setDefault(int v) { _paramProps.propSetInt(kOfxParamPropDefault, v); }

void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& label, int order)
{
    // Read before the option is written, so n is one past the last index: with two options
    // present, the new one becomes index 2. The order below reuses n, since a fresh count would by
    // then give 3.
    const int n = getNOptions();
    _paramProps.propSetString(kOfxParamPropChoiceOption, option, n);
    if (!label.empty()) {
        // Labels are folded into the hint, one line per option: hint "Mode", option "Fast" and
        // label "draft" give "Mode", a line break, then "Fast: draft". A later setHint replaces
        // the whole text, so the general hint has to be set first.
        std::string hint = _paramProps.propGetString(kOfxParamPropHint, false);
        if (!hint.empty())
            hint += "\n";
        hint += option + ": " + label;
        setHint(hint);
    }
    // A display order is a newer property that a host may not know.
    if (order != INT_MIN)
        _paramProps.propSetInt(kOfxParamPropChoiceOrder, order, n, false);
}

int ChoiceParamDescriptor::getNOptions() { return _paramProps.propGetDimension(kOfxParamPropChoiceOption); }

void GroupParamDescriptor::setOpen(bool open) { _paramProps.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0, false); }

void PageParamDescriptor::addChild(const ParamDescriptor& p)
{
    // Appends at the current count with no search for duplicates: a parameter added twice is
    // listed twice.
    const int n = _paramProps.propGetDimension(kOfxParamPropPageChild);
    _paramProps.propSetString(kOfxParamPropPageChild, p.getName(), n);
}

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const
{
    auto it = _definedParams.find(name);
    return it == _definedParams.end() ? nullptr : it->second.get();
}

namespace {
const char* paramTypeString(ParamTypeEnum type)
{
    switch (type) {
    case eDoubleParam: return kOfxParamTypeDouble;
    case eBooleanParam: return kOfxParamTypeBoolean;
    case eChoiceParam: return kOfxParamTypeChoice;
    case eGroupParam: return kOfxParamTypeGroup;
    case ePageParam: return kOfxParamTypePage;
    case ePushButtonParam: return kOfxParamTypePushButton;
    // Thrown while the arguments of paramDefine are evaluated, so the host has created nothing and
    // the map is unchanged.
    default: throw Exception::TypeRequest("parameter kind not offered by this layer");
    }
}
}  // namespace

template <class D>
D* ParamSetDescriptor::define(const std::string& name, ParamTypeEnum type)
{
    // A name already defined never reaches the host again. The type test is what makes the
    // downcast valid; a clash of types gives null, not an exception, so callers that may reuse a
    // name must check.
    if (ParamDescriptor* existing = getParamDescriptor(name))
        return existing->getType() == type ? static_cast<D*>(existing) : nullptr;
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(
        Private::gParamSuite->paramDefine(_paramSetHandle, paramTypeString(type), name.c_str(), &props));
    D* d = new D(name, props);
    // Registered only after the host accepted the definition, so a refused name can be tried
    // again. The map owns the descriptor and callers must not delete it.
    _definedParams[name].reset(d);
    return d;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& name)
{
    return define<DoubleParamDescriptor>(name, eDoubleParam);
}

BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& name)
{
    return define<BooleanParamDescriptor>(name, eBooleanParam);
}

ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& name)
{
    return define<ChoiceParamDescriptor>(name, eChoiceParam);
}

GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& name)
{
    return define<GroupParamDescriptor>(name, eGroupParam);
}

PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& name)
{
    return define<PageParamDescriptor>(name, ePageParam);
}

PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& name)
{
    return define<PushButtonParamDescriptor>(name, ePushButtonParam);
}

}  // namespace OFX
