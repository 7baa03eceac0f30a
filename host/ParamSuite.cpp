// The parameter suite: definition in describe-in-context, handles and
// values on instances, keyframes, edit blocks. Values a plug-in sets reach
// the instance, which records them for undo and tells the plug-in of the
// change as a host does.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "host/Objects.h"
#include "host/Registry.h"
#include "host/Suites.h"

namespace lumbra::host {
namespace {

// Translates the parameter suite's C calls into operations on parameter objects and their
// instance. Handles become objects only after a registry check, and the value and key calls then
// pass through checkValueCall(). Variable arguments cross the boundary in readValue() and
// writeValue(), which must agree with the parameter's type and dimension. Reads finish under the
// host mutex. Calls that change values or keys also pass checkSetAllowed(), collect what they need
// under the mutex, then release it before handing the change to the instance.
ParamSetObject* paramSet(OfxParamSetHandle h)
{
    return isHandle(h, HandleKind::ParamSet) ? reinterpret_cast<ParamSetObject*>(h) : nullptr;
}
// Null for anything but a registered parameter. Callers may pass the result straight to
// checkValueCall(), which handles null.
ParamObject* param(OfxParamHandle h)
{
    return isHandle(h, HandleKind::Param) ? reinterpret_cast<ParamObject*>(h) : nullptr;
}

// Adds one parameter descriptor to the set. The object is completed and checked before it is
// appended, so a refused definition leaves the set as it was.
OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* out)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamSetObject* s = paramSet(h);
    const std::string n = name ? name : "";
    if (!s)
        return reject("paramDefine", n, "unknown handle", kOfxStatErrBadHandle, "not a parameter set");
    EffectObject* e = s->effect;
    // The action must be running for this very effect; being in describe-in-context for another
    // one is not enough.
    if (e->isInstance || !inAction(kOfxImageEffectActionDescribeInContext, e))
        return reject("paramDefine", n, e->props.owner(), kOfxStatErrUnsupported,
                      "parameters can only be defined in describe-in-context");
    if (n.empty() || !type)
        return reject("paramDefine", n, e->props.owner(), kOfxStatErrValue, "empty name or type");
    // Names are the lookup key for handles, parents and page children, so they have to be unique
    // within the set.
    if (s->find(n))
        return reject("paramDefine", n, e->props.owner(), kOfxStatErrExists, "parameter defined twice");
    auto p = std::make_unique<ParamObject>(s, n, type, "parameter descriptor " + n);
    if (!defineParamDescriptorProperties(p->props, n, type))
        return reject("paramDefine", n, e->props.owner(), kOfxStatErrUnsupported,
                      std::string("parameter type ") + type + " is not supported by this host");
    // Groups may be listed among a page's children: common hosts accept them and the
    // parameter table relies on it.
    ParamSetObject* set = s;
    // The name is looked up when the check runs, not here, so a group has to be defined before its
    // members name it. An empty result accepts the value and any other text is the reason for
    // refusal. The empty parent means top level and needs no lookup.
    if (Property* parent = p->props.find(kOfxParamPropParent))
        parent->check = [set](const std::string& v) -> std::string {
            if (v.empty())
                return {};
            const ParamObject* g = set->find(v);
            if (!g)
                return "no parameter named \"" + v + "\" is defined yet";
            if (g->type != kOfxParamTypeGroup)
                return "\"" + v + "\" is not a group";
            return {};
        };
    // Property sets without this property are skipped, as with the parent above.
    if (Property* children = p->props.find(kOfxParamPropPageChild))
        children->check = [set](const std::string& v) -> std::string {
            // These two names are layout markers rather than parameters, so looking them up would
            // wrongly refuse them.
            if (v == kOfxParamPageSkipRow || v == kOfxParamPageSkipColumn)
                return {};
            const ParamObject* c = set->find(v);
            if (!c)
                return "no parameter named \"" + v + "\" is defined yet";
            if (c->type == kOfxParamTypePage)
                return "a page cannot be the child of a page";
            return {};
        };
    // The set owns the object through a pointer, so the property handle returned below does not
    // move when more parameters are added.
    s->params.push_back(std::move(p));
    // A plug-in that does not want the descriptor's properties may pass null.
    if (out)
        *out = reinterpret_cast<OfxPropertySetHandle>(&s->params.back()->props);
    return kOfxStatOK;
}

// Finds an instance's parameter by name. The handle destination is required and is written only
// after every check has passed; the property set destination is optional.
OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* out, OfxPropertySetHandle* props)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamSetObject* s = paramSet(h);
    const std::string n = name ? name : "";
    if (!s)
        return reject("paramGetHandle", n, "unknown handle", kOfxStatErrBadHandle, "not a parameter set");
    if (!s->effect->isInstance)
        return reject("paramGetHandle", n, s->effect->props.owner(), kOfxStatErrUnsupported,
                      "parameter handles exist on instances only");
    ParamObject* p = s->find(n);
    if (!p)
        return reject("paramGetHandle", n, s->effect->props.owner(), kOfxStatErrUnknown, "no such parameter");
    if (!out)
        return reject("paramGetHandle", n, s->effect->props.owner(), kOfxStatErrBadHandle, "null destination");
    *out = reinterpret_cast<OfxParamHandle>(p);
    if (props)
        *props = reinterpret_cast<OfxPropertySetHandle>(&p->props);
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* out)
{
    ParamSetObject* s = paramSet(h);
    if (!s || !out)
        return reject("paramSetGetPropertySet", "", "unknown handle", kOfxStatErrBadHandle, "not a parameter set");
    *out = reinterpret_cast<OfxPropertySetHandle>(&s->effect->props);
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* out)
{
    ParamObject* p = param(h);
    if (!p || !out)
        return reject("paramGetPropertySet", "", "unknown handle", kOfxStatErrBadHandle, "not a parameter");
    *out = reinterpret_cast<OfxPropertySetHandle>(&p->props);
    return kOfxStatOK;
}

// Checks shared by the value calls; `valued` requires a parameter that holds a value.
OfxStatus checkValueCall(const char* fn, ParamObject* p, OfxParamHandle h)
{
    // Callers test the result directly in an if, which works because kOfxStatOK is 0. Null has to
    // be refused first, since the later checks go through p.
    if (!p)
        return reject(fn, "", "unknown handle", kOfxStatErrBadHandle, "not a parameter");
    (void)h;
    // Both conditions matter: the calls that follow use the instance pointer without testing it
    // again.
    if (!p->set->effect->isInstance || !p->set->effect->instance)
        return reject(fn, p->name, p->props.owner(), kOfxStatErrUnsupported, "values exist on instances only");
    // Dimension 0 marks a type without a value, for which there would be no arguments to read or
    // write.
    if (paramDimension(p->type) == 0)
        return reject(fn, p->name, p->props.owner(), kOfxStatErrUnsupported, "this parameter type has no value");
    return kOfxStatOK;
}

// Stores a value through the destination pointers in ap: one char** for text, otherwise one int*
// or double* per dimension. Each pointer is fetched even when it is null, so that the following
// ones stay in step.
void writeValue(ParamObject* p, const ParamValue& v, va_list ap)
{
    if (!paramIsNumeric(p->type)) {
        // The plug-in receives a pointer, not a copy, so the text is kept in the parameter and
        // outlives v. The next text read of the same parameter replaces it, which can invalidate
        // the earlier pointer.
        p->returnedText = v.text;
        char** out = va_arg(ap, char**);
        if (out)
            *out = p->returnedText.data();
        return;
    }
    const int dim = paramDimension(p->type);
    for (int i = 0; i < dim; ++i) {
        // Missing components read as 0: a dimension of 3 with numbers 0.5 and 0.25 writes 0.5,
        // 0.25 and 0.
        const double x = i < int(v.numbers.size()) ? v.numbers[i] : 0.0;
        if (paramIsIntegral(p->type)) {
            int* out = va_arg(ap, int*);
            if (out)
                *out = int(x);
        } else {
            double* out = va_arg(ap, double*);
            if (out)
                *out = x;
        }
    }
}

// The counterpart of writeValue() for arguments passed by value. Variable arguments carry no type
// information, so the parameter's type alone decides how each one is read. The result always has
// one number per dimension, or text.
ParamValue readValue(ParamObject* p, va_list ap)
{
    ParamValue v;
    if (!paramIsNumeric(p->type)) {
        const char* s = va_arg(ap, const char*);
        // The text is copied, so the plug-in's buffer is no longer needed after this; null counts
        // as empty.
        v.text = s ? s : "";
        return v;
    }
    const int dim = paramDimension(p->type);
    for (int i = 0; i < dim; ++i)
        v.numbers.push_back(paramIsIntegral(p->type) ? double(va_arg(ap, int)) : va_arg(ap, double));
    return v;
}

OfxStatus paramGetValue(OfxParamHandle h, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetValue", p, h))
        return s;
    // Checked before any variable argument is touched, so a refused call leaves the plug-in's
    // destinations unchanged.
    if (inRenderAction(p->set->effect))
        return reject("paramGetValue", p->name, p->props.owner(), kOfxStatErrUnsupported,
                      "the current value is not defined in a render action; read the value at the render time");
    va_list ap;
    va_start(ap, h);
    // The current value is the one at the instance's own time, so an animated parameter gives
    // different answers as that time moves.
    writeValue(p, valueAt(*p, p->set->effect->instance->time()), ap);
    va_end(ap);
    return kOfxStatOK;
}

// Samples at the time given by the plug-in. Having no dependence on the instance's current time,
// it stays available in render actions.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime t, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetValueAtTime", p, h))
        return s;
    va_list ap;
    va_start(ap, t);
    writeValue(p, valueAt(*p, t), ap);
    va_end(ap);
    return kOfxStatOK;
}

// Leaves out text as well as integers. writeValue() would cut a slope of 0.5 to 0 for an integer
// and would expect a char** for text.
bool isDoubleValued(const std::string& type) { return paramIsNumeric(type) && !paramIsIntegral(type); }

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime t, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetDerivative", p, h))
        return s;
    if (!isDoubleValued(p->type))
        return reject("paramGetDerivative", p->name, p->props.owner(), kOfxStatErrUnsupported,
                      "derivatives exist for double parameters only");
    // The result goes through writeValue(), so the plug-in passes one double* per dimension, just
    // as for reading the value.
    ParamValue d = derivativeAt(*p, t);
    va_list ap;
    va_start(ap, t);
    writeValue(p, d, ap);
    va_end(ap);
    return kOfxStatOK;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime t1, OfxTime t2, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetIntegral", p, h))
        return s;
    if (!isDoubleValued(p->type))
        return reject("paramGetIntegral", p->name, p->props.owner(), kOfxStatErrUnsupported,
                      "integrals exist for double parameters only");
    ParamValue v = integralOver(*p, t1, t2);
    va_list ap;
    // va_start has to name the last fixed parameter, which here is t2 and not t1.
    va_start(ap, t2);
    writeValue(p, v, ap);
    va_end(ap);
    return kOfxStatOK;
}

// Setting values is a user-interface operation: only while the instance handles a change.
OfxStatus checkSetAllowed(const char* fn, ParamObject* p)
{
    // Any one of the three actions is enough, but it must belong to the effect that owns the
    // parameter. Handling a change on one instance gives no right to set values on another.
    if (!inAction(kOfxActionInstanceChanged, p->set->effect) &&
        !inAction(kOfxActionBeginInstanceChanged, p->set->effect) &&
        !inAction(kOfxActionEndInstanceChanged, p->set->effect))
        return reject(fn, p->name, p->props.owner(), kOfxStatErrUnsupported,
                      "values can only be set while the instance handles an instance-changed action");
    return kOfxStatOK;
}

// Uses a unique_lock rather than a lock_guard because the mutex has to be given up before the
// function ends.
OfxStatus paramSetValue(OfxParamHandle h, ...)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramSetValue", p, h))
        return s;
    if (OfxStatus s = checkSetAllowed("paramSetValue", p))
        return s;
    va_list ap;
    va_start(ap, h);
    // All arguments are taken while the parameter is locked and before va_end; from here on v
    // holds everything the change needs.
    ParamValue v = readValue(p, ap);
    va_end(ap);
    lock.unlock();  // the change notice runs the plug-in
    // No time is passed, which sets this call apart from paramSetValueAtTime(). The status comes
    // from the instance.
    return p->set->effect->instance->pluginSetValue(*p, std::nullopt, std::move(v));
}

OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime t, ...)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramSetValueAtTime", p, h))
        return s;
    if (OfxStatus s = checkSetAllowed("paramSetValueAtTime", p))
        return s;
    va_list ap;
    va_start(ap, t);
    ParamValue v = readValue(p, ap);
    va_end(ap);
    // Released for the same reason as in paramSetValue(). The mutex is recursive, so this gives up
    // only the level taken by this call.
    lock.unlock();
    return p->set->effect->instance->pluginSetValue(*p, t, std::move(v));
}

OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* n)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetNumKeys", p, h))
        return s;
    if (!n)
        return reject("paramGetNumKeys", p->name, p->props.owner(), kOfxStatErrBadHandle, "null destination");
    *n = unsigned(p->keys.size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int nth, OfxTime* t)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetKeyTime", p, h))
        return s;
    if (!t)
        return reject("paramGetKeyTime", p->name, p->props.owner(), kOfxStatErrBadHandle, "null destination");
    // Valid indices run from 0 to one less than the count, so a parameter without keys refuses
    // every index.
    if (nth >= p->keys.size())
        return reject("paramGetKeyTime", p->name, p->props.owner(), kOfxStatErrBadIndex, "no such key");
    auto it = p->keys.begin();
    // The key iterators have no random access, so this walks from the start. With keys at 0, 10
    // and 25, nth = 1 gives 10 and nth = 3 has already been refused.
    std::advance(it, nth);
    *t = it->first;
    return kOfxStatOK;
}

// Searches for the key at t, the nearest before it or the nearest after it, as direction is zero,
// negative or positive. With keys at 0, 10 and 25 and t = 10 the indices are 1, 0 and 2. This
// relies on the keys being in ascending order of time.
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime t, int direction, int* index)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramGetKeyIndex", p, h))
        return s;
    if (!index)
        return reject("paramGetKeyIndex", p->name, p->props.owner(), kOfxStatErrBadHandle, "null destination");
    int i = 0, found = -1;
    for (auto it = p->keys.begin(); it != p->keys.end(); ++it, ++i) {
        // The match is exact, without tolerance: with those keys, t = 10.001 finds nothing in
        // direction 0.
        if (direction == 0 && it->first == t)
            found = i;
        // Overwritten by each earlier key in turn, so the last one before t remains.
        if (direction < 0 && it->first < t)
            found = i;
        // The test on found keeps the first key after t; without it the search would end on the
        // last key of all.
        if (direction > 0 && it->first > t && found < 0)
            found = i;
    }
    // Having no such key is a normal answer, so it is not reported through reject(), and the
    // destination stays untouched.
    if (found < 0)
        return kOfxStatFailed;
    *index = found;
    return kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime t)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramDeleteKey", p, h))
        return s;
    if (OfxStatus s = checkSetAllowed("paramDeleteKey", p))
        return s;
    // The time must equal a key's time exactly. This is checked while the lock still protects the
    // keys.
    if (!p->keys.count(t))
        return reject("paramDeleteKey", p->name, p->props.owner(), kOfxStatErrBadIndex, "no key there");
    lock.unlock();
    return p->set->effect->instance->pluginDeleteKeys(*p, t);
}

OfxStatus paramDeleteAllKeys(OfxParamHandle h)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    ParamObject* p = param(h);
    if (OfxStatus s = checkValueCall("paramDeleteAllKeys", p, h))
        return s;
    if (OfxStatus s = checkSetAllowed("paramDeleteAllKeys", p))
        return s;
    lock.unlock();
    // An empty time stands for all keys. Unlike paramDeleteKey(), this call does not refuse a
    // parameter that has none.
    return p->set->effect->instance->pluginDeleteKeys(*p, std::nullopt);
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    ParamObject *dst = param(to), *src = param(from);
    if (OfxStatus s = checkValueCall("paramCopy", dst, to))
        return s;
    if (OfxStatus s = checkValueCall("paramCopy", src, from))
        return s;
    // Only the destination changes, so only its effect has to be handling a change. The source may
    // belong to another instance.
    if (OfxStatus s = checkSetAllowed("paramCopy", dst))
        return s;
    // Equal types ensure that both sides agree on text or numbers and on the dimension.
    if (dst->type != src->type)
        return reject("paramCopy", dst->name, dst->props.owner(), kOfxStatErrValue, "parameters differ in type");
    lock.unlock();
    // The offset and range go to the destination's instance as given, and a null range is passed
    // on too.
    return dst->set->effect->instance->pluginCopy(*dst, *src, offset, range);
}

OfxStatus paramEditBegin(OfxParamSetHandle h, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamSetObject* s = paramSet(h);
    if (!s)
        return reject("paramEditBegin", name ? name : "", "unknown handle", kOfxStatErrBadHandle,
                      "not a parameter set");
    // Narrower than checkSetAllowed(): the begin and end actions around a change do not permit
    // opening a block.
    if (!s->effect->instance || !inAction(kOfxActionInstanceChanged, s->effect))
        return reject("paramEditBegin", name ? name : "", s->effect->props.owner(), kOfxStatErrUnsupported,
                      "edit blocks belong in an instance-changed action");
    // Called with the host mutex still held, unlike the calls that set values. A null name becomes
    // an empty one.
    return s->effect->instance->beginEditBlock(name ? name : "");
}

OfxStatus paramEditEnd(OfxParamSetHandle h)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ParamSetObject* s = paramSet(h);
    if (!s)
        return reject("paramEditEnd", "", "unknown handle", kOfxStatErrBadHandle, "not a parameter set");
    // The instance pointer is needed for the call below; the status of closing the block is the
    // instance's own.
    if (!s->effect->instance)
        return reject("paramEditEnd", "", s->effect->props.owner(), kOfxStatErrUnsupported, "not an instance");
    return s->effect->instance->endEditBlock();
}

// The entries are matched by position, so their order must follow the suite struct. Several have
// the same signature, and swapping those would still compile.
const OfxParameterSuiteV1 kSuite = {
    paramDefine,         paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,       paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,     paramGetKeyTime,    paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,           paramEditBegin,     paramEditEnd,
};

}  // namespace

const OfxParameterSuiteV1* parameterSuite() { return &kSuite; }

}  // namespace lumbra::host
