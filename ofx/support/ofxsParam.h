// Parameter descriptors (written in describe-in-context) and parameter instances (fetched by an
// effect instance). Every setter writes one OFX property; every value call goes through the
// parameter suite with the argument types its variadic calls expect.
#ifndef LUMBRA_OFXS_PARAM_H
#define LUMBRA_OFXS_PARAM_H

#include <climits>
#include <map>
#include <memory>
#include <string>

#include "ofxsCore.h"

namespace OFX {

// Gives the plug-in two parallel families of parameter classes. Descriptors come from the define
// calls of ParamSetDescriptor while the effect is being described, and their setters tell the host
// what the parameter is like. Param objects are fetched later by name through ParamSet, the base
// of ImageEffect, to work with the parameters of one instance. The constructors are protected and
// the set classes are friends, so the sets create and own the objects and hand out plain pointers.
// A parameter has to be defined before an instance can fetch it.
class GroupParamDescriptor;
class ParamSetDescriptor;

class ParamDescriptor {
public:
    virtual ~ParamDescriptor() = default;
    ParamDescriptor(const ParamDescriptor&) = delete;
    ParamDescriptor& operator=(const ParamDescriptor&) = delete;

    ParamTypeEnum getType() const { return _paramType; }
    const std::string& getName() const { return _paramName; }
    PropertySet& getPropertySet() { return _paramProps; }

    void setLabel(const std::string& label);
    // The short and long labels are optional for a host, so refusing them is not an error.
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setHint(const std::string& hint);
    void setScriptName(const std::string& name);
    void setParent(const GroupParamDescriptor& group);

protected:
    ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props);

    std::string _paramName;
    ParamTypeEnum _paramType;
    PropertySet _paramProps;

    friend class ParamSetDescriptor;
};

// Adds what makes sense only for parameters that hold a value. Groups, pages and push buttons
// derive straight from ParamDescriptor, so animation cannot be asked of them.
class ValueParamDescriptor : public ParamDescriptor {
public:
    void setAnimates(bool v);
    void setEvaluateOnChange(bool v);

protected:
    using ParamDescriptor::ParamDescriptor;
};

class BaseDoubleParamDescriptor : public ValueParamDescriptor {
public:
    void setIncrement(double v);

protected:
    using ValueParamDescriptor::ValueParamDescriptor;
};

class DoubleParamDescriptor : public BaseDoubleParamDescriptor {
public:
    void setDefault(double v);
    // Hard limits of the value, where the display range only bounds the slider. With a range of 0
    // to 1000 and a display range of 0 to 100, a typed 500 is still a legal value.
    void setRange(double min, double max);
    void setDisplayRange(double min, double max);

protected:
    DoubleParamDescriptor(const std::string& name, OfxPropertySetHandle props)
        : BaseDoubleParamDescriptor(name, eDoubleParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

class BooleanParamDescriptor : public ValueParamDescriptor {
public:
    void setDefault(bool v);

protected:
    BooleanParamDescriptor(const std::string& name, OfxPropertySetHandle props)
        : ValueParamDescriptor(name, eBooleanParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
public:
    // An index counted from 0 in the order of the options: after Off, Fast and Best, 2 means Best.
    // Inserting an option in the middle changes the meaning of indices already stored.
    void setDefault(int v);
    // Appends one option after the last; a label is a longer explanation that goes into the hint.
    void appendOption(const std::string& option, const std::string& label = "", int order = INT_MIN);
    int getNOptions();

protected:
    ChoiceParamDescriptor(const std::string& name, OfxPropertySetHandle props)
        : ValueParamDescriptor(name, eChoiceParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

class GroupParamDescriptor : public ParamDescriptor {
public:
    void setOpen(bool open);

protected:
    GroupParamDescriptor(const std::string& name, OfxPropertySetHandle props)
        : ParamDescriptor(name, eGroupParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

class PageParamDescriptor : public ParamDescriptor {
public:
    void addChild(const ParamDescriptor& p);

protected:
    PageParamDescriptor(const std::string& name, OfxPropertySetHandle props) : ParamDescriptor(name, ePageParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

// Holds no value; a press reaches the effect as a changedParam call with the button's name.
class PushButtonParamDescriptor : public ParamDescriptor {
protected:
    PushButtonParamDescriptor(const std::string& name, OfxPropertySetHandle props)
        : ParamDescriptor(name, ePushButtonParam, props)
    {
    }
    friend class ParamSetDescriptor;
};

// The parameters of one descriptor. Defining a name twice with the same type answers the first
// descriptor; with another type it answers null.
class ParamSetDescriptor {
public:
    virtual ~ParamSetDescriptor() = default;
    ParamSetDescriptor(const ParamSetDescriptor&) = delete;
    ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

    OfxParamSetHandle getParamSetHandle() const { return _paramSetHandle; }
    ParamDescriptor* getParamDescriptor(const std::string& name) const;

    // The returned pointer is owned by this set and ends with it, so it is good only during the
    // describe call.
    DoubleParamDescriptor* defineDoubleParam(const std::string& name);
    BooleanParamDescriptor* defineBooleanParam(const std::string& name);
    ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
    GroupParamDescriptor* defineGroupParam(const std::string& name);
    PageParamDescriptor* definePageParam(const std::string& name);
    PushButtonParamDescriptor* definePushButtonParam(const std::string& name);

protected:
    ParamSetDescriptor() = default;
    // For the derived class to call before anything is defined, since the default constructor
    // leaves the handle null.
    void setParamSetHandle(OfxParamSetHandle h) { _paramSetHandle = h; }

private:
    // Shared body of the define calls. D and type must name the same kind, as
    // DoubleParamDescriptor with eDoubleParam, because the map holds base pointers and the type is
    // what tells the kinds apart.
    template <class D>
    D* define(const std::string& name, ParamTypeEnum type);

    OfxParamSetHandle _paramSetHandle = nullptr;
    // Owned through the base class, so ParamDescriptor needs its virtual destructor. Holding
    // unique_ptr in a map keeps the returned pointers valid while more parameters are added.
    std::map<std::string, std::unique_ptr<ParamDescriptor>> _definedParams;
};

class GroupParam;
class ParamSet;

class Param {
public:
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const std::string& getName() const { return _paramName; }
    ParamTypeEnum getType() const { return _paramType; }
    OfxParamHandle getHandle() const { return _paramHandle; }
    PropertySet& getPropertySet() { return _paramProps; }

    // Hidden from the panel; the value is kept and still read.
    void setIsSecret(bool secret);
    bool getIsSecret() const;

protected:
    Param(const ParamSet* set, const std::string& name, ParamTypeEnum type, OfxParamHandle handle);

    // Not owned: points back to the set that created this parameter and owns it.
    const ParamSet* _paramSet;
    std::string _paramName;
    ParamTypeEnum _paramType;
    OfxParamHandle _paramHandle;
    PropertySet _paramProps;

    friend class ParamSet;
};

class ValueParam : public Param {
public:
    unsigned int getNumKeys() const;

protected:
    using Param::Param;
};

class DoubleParam : public ValueParam {
public:
    void getDefault(double& v) const;
    double getDefault() const
    {
        // Unset until the reference overload writes it, so that overload must assign or throw
        // before it returns; the other value-returning getters rely on the same rule.
        double v;
        getDefault(v);
        return v;
    }

    void getValue(double& v) const;
    double getValue() const
    {
        double v;
        getValue(v);
        return v;
    }
    // The one to use in render, with the render time, because getValue reads at the host's current
    // time. With linear keys of 0 at frame 0 and 1 at frame 10, time 5 gives 0.5.
    void getValueAtTime(double t, double& v) const;
    double getValueAtTime(double t) const
    {
        double v;
        getValueAtTime(t, v);
        return v;
    }
    void setValue(double v);

protected:
    DoubleParam(const ParamSet* set, const std::string& name, OfxParamHandle handle)
        : ValueParam(set, name, eDoubleParam, handle)
    {
    }
    friend class ParamSet;
};

class BooleanParam : public ValueParam {
public:
    // The suite exchanges booleans as int through variadic calls, so the address of a bool cannot
    // be passed straight on; the value has to travel in an int.
    void getDefault(bool& v) const;
    bool getDefault() const
    {
        bool v;
        getDefault(v);
        return v;
    }

    void getValue(bool& v) const;
    bool getValue() const
    {
        bool v;
        getValue(v);
        return v;
    }
    void getValueAtTime(double t, bool& v) const;
    bool getValueAtTime(double t) const
    {
        bool v;
        getValueAtTime(t, v);
        return v;
    }
    void setValue(bool v);

protected:
    BooleanParam(const ParamSet* set, const std::string& name, OfxParamHandle handle)
        : ValueParam(set, name, eBooleanParam, handle)
    {
    }
    friend class ParamSet;
};

// Choice values are option indices; like the rest of this API there are no value-returning getters.
class ChoiceParam : public ValueParam {
public:
    void getDefault(int& v) const;
    void getValue(int& v) const;
    void getValueAtTime(double t, int& v) const;
    void setValue(int v);

protected:
    ChoiceParam(const ParamSet* set, const std::string& name, OfxParamHandle handle)
        : ValueParam(set, name, eChoiceParam, handle)
    {
    }
    friend class ParamSet;
};

class GroupParam : public Param {
protected:
    GroupParam(const ParamSet* set, const std::string& name, OfxParamHandle handle)
        : Param(set, name, eGroupParam, handle)
    {
    }
    friend class ParamSet;
};

class PushButtonParam : public Param {
protected:
    PushButtonParam(const ParamSet* set, const std::string& name, OfxParamHandle handle)
        : Param(set, name, ePushButtonParam, handle)
    {
    }
    friend class ParamSet;
};

// The parameters of one instance. Fetched parameters are cached by name and owned by the set;
// fetching a name with the wrong kind throws Exception::TypeRequest.
class ParamSet {
public:
    virtual ~ParamSet();
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    // One undo step in the host for every value set until endEditBlock.
    void beginEditBlock(const std::string& label);
    // Must be reached once for each beginEditBlock, also when a step between them throws, or the
    // host is left with an open undo block.
    void endEditBlock();

    // Const although it may add to the cache. The caller must not delete the pointer, which ends
    // with the effect instance.
    DoubleParam* fetchDoubleParam(const std::string& name) const;
    BooleanParam* fetchBooleanParam(const std::string& name) const;
    ChoiceParam* fetchChoiceParam(const std::string& name) const;
    GroupParam* fetchGroupParam(const std::string& name) const;
    PushButtonParam* fetchPushButtonParam(const std::string& name) const;

protected:
    ParamSet() = default;
    void setParamSetHandle(OfxParamSetHandle h) { _paramSetHandle = h; }
    OfxParamSetHandle getParamSetHandle() const { return _paramSetHandle; }

private:
    // P and type have to agree here too, because a cached entry is a base pointer that must be
    // cast down to P.
    template <class P>
    P* fetch(const std::string& name, ParamTypeEnum type) const;
    OfxParamHandle getParamHandle(const std::string& name, ParamTypeEnum* type) const;

    OfxParamSetHandle _paramSetHandle = nullptr;
    // Mutable so that the const fetch calls can fill it.
    mutable std::map<std::string, std::unique_ptr<Param>> _fetchedParams;
};

}  // namespace OFX

#endif
