// The property suite, strict: an unknown property, a wrong type, an index
// outside the dimension, a write to a read-only or frozen property, or a
// value outside an enumeration is refused with its status and recorded.
#include <cstring>

#include "host/Objects.h"
#include "host/Registry.h"
#include "host/Suites.h"
#include "ofxProperty.h"

namespace lumbra::host {
namespace {

// The handle is checked before the cast, so a null result covers both a pointer that is no known
// handle and a handle of another kind. Nothing may be read through `h` until this has passed.
PropertySet* lookup(OfxPropertySetHandle h)
{
    return isHandle(h, HandleKind::PropertySet) ? reinterpret_cast<PropertySet*>(h) : nullptr;
}

// Finds the property and checks what every access needs; returns OK or the refusal status.
OfxStatus access(const char* fn, OfxPropertySetHandle h, const char* name, PropType type, PropertySet*& set,
                 Property*& prop)
{
    // On a refusal `prop` may not have been assigned at all, because the callers declare it
    // uninitialised and the early returns come before the lookup. Callers therefore have to leave
    // at once on any status but OK.
    set = lookup(h);
    if (!set)
        return reject(fn, name ? name : "(null)", "unknown handle", kOfxStatErrBadHandle, "not a property set");
    if (!name)
        return reject(fn, "(null)", set->owner(), kOfxStatErrUnknown, "null property name");
    // This comes before the lookup so that the minimal profile hides a property even when the set
    // defines it. It returns without calling reject, which keeps the answer out of the record of
    // rejected calls.
    if (propertyUndefinedInProfile(name))
        return kOfxStatErrUnknown;
    prop = set->find(name);
    if (!prop)
        return reject(fn, name, set->owner(), kOfxStatErrUnknown, "no such property");
    // This check is what lets the callers pick a value vector by C++ type alone: past it, the type
    // they ask for is the type the property was defined with.
    if (prop->type != type)
        return reject(fn, name, set->owner(), kOfxStatErrValue,
                      std::string("property is ") + propTypeName(prop->type) + ", accessed as " + propTypeName(type));
    return kOfxStatOK;
}

OfxStatus checkWritable(const char* fn, PropertySet* set, Property* prop)
{
    // Frozen is tested first, so a read-only property in a frozen set answers
    // kOfxStatErrUnsupported and not kOfxStatErrValue.
    if (set->frozen)
        return reject(fn, prop->name, set->owner(), kOfxStatErrUnsupported,
                      "descriptor properties can only be set while it is being described");
    if (!prop->pluginWritable)
        return reject(fn, prop->name, set->owner(), kOfxStatErrValue, "property is read-only");
    return kOfxStatOK;
}

// Maps a C++ type to the vector of Property that holds it. The primary template has no body, so a
// use with a type other than the four below fails at link time. The caller must pass the matching
// PropType to access, since nothing here compares the two.
template <typename T>
std::vector<T>& values(Property& p);
template <>
std::vector<int>& values(Property& p)
{
    return p.ints;
}
template <>
std::vector<double>& values(Property& p)
{
    return p.doubles;
}
template <>
std::vector<std::string>& values(Property& p)
{
    return p.strings;
}
template <>
std::vector<void*>& values(Property& p)
{
    return p.pointers;
}

bool allowedValue(const Property& p, const std::string& v)
{
    // An empty list means the property is not an enumeration, so every string passes.
    if (p.allowed.empty())
        return true;
    for (const std::string& a : p.allowed)
        if (a == v)
            return true;
    return false;
}

// Returns "" when the value is acceptable, else why not.
std::string refusal(const Property& p, const std::string& v)
{
    if (!allowedValue(p, v))
        return "\"" + v + "\" is not a valid value";
    // The property's own check runs only for a value that the enumeration has let through, and its
    // text becomes the reason given in the rejection.
    return p.check ? p.check(v) : std::string();
}

// Shared body of the single-value setters. Every test comes before the first change, so a refused
// call leaves the value and the setByPlugin mark as they were.
template <typename T>
OfxStatus setOne(const char* fn, OfxPropertySetHandle h, const char* name, PropType type, int index, T value)
{
    // Held from the handle check to the write, so the set cannot be changed in between by another
    // thread that takes the same lock. The mutex is recursive, so a thread that already holds it
    // can still call into the suite.
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    // kOfxStatOK is zero, so the branch is taken for every other status, and access has already
    // recorded the refusal where one is due.
    if (OfxStatus s = access(fn, h, name, type, set, prop))
        return s;
    if (OfxStatus s = checkWritable(fn, set, prop))
        return s;
    std::vector<T>& v = values<T>(*prop);
    // The highest index accepted. With a fixed dimension of 4 it is 3. A variable property holding
    // 2 values gives 2, so index 2 appends a third value and index 3 is refused, which keeps the
    // values free of gaps.
    const int limit = prop->fixedDimension >= 0 ? prop->fixedDimension - 1 : int(v.size());
    if (index < 0 || index > limit)
        return reject(fn, name, set->owner(), kOfxStatErrBadIndex,
                      "index " + std::to_string(index) + " outside dimension " + std::to_string(prop->size()));
    // Only strings carry an enumeration or a check, and refusal takes a string, so the test has to
    // be compiled out for the other types.
    if constexpr (std::is_same_v<T, std::string>) {
        const std::string why = refusal(*prop, value);
        if (!why.empty())
            return reject(fn, name, set->owner(), kOfxStatErrValue, why);
    }
    if (index == int(v.size()))
        v.push_back(value);
    else
        v[index] = value;
    prop->setByPlugin = true;
    if (prop->extension)
        noteExtensionUse(fn, prop->name, set->owner());
    return kOfxStatOK;
}

// Shared body of the array setters. `In` is the element type the caller's array has and `T` the
// type stored; they differ only for strings, which arrive as const char* and are kept as
// std::string.
template <typename T, typename In>
OfxStatus setMany(const char* fn, OfxPropertySetHandle h, const char* name, PropType type, int count, const In* in)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    if (OfxStatus s = access(fn, h, name, type, set, prop))
        return s;
    if (OfxStatus s = checkWritable(fn, set, prop))
        return s;
    // A fixed property takes fewer values than its dimension but not more: with dimension 4, a
    // count of 2 passes and 5 is refused. A null array is accepted only with a count of 0.
    if (count < 0 || (prop->fixedDimension >= 0 && count > prop->fixedDimension) || (count > 0 && !in))
        return reject(fn, name, set->owner(), kOfxStatErrBadIndex,
                      "count " + std::to_string(count) + " does not fit the property");
    // The new values are gathered here first, so that a refusal part of the way through changes
    // nothing. If the second of three strings is outside the enumeration, the first is not stored
    // either.
    std::vector<T> next;
    for (int i = 0; i < count; ++i) {
        T v = T(in[i] ? in[i] : In{});
        if constexpr (std::is_same_v<T, std::string>) {
            if (!in[i])
                return reject(fn, name, set->owner(), kOfxStatErrValue, "null string");
            const std::string why = refusal(*prop, v);
            if (!why.empty())
                return reject(fn, name, set->owner(), kOfxStatErrValue, why);
        }
        next.push_back(v);
    }
    std::vector<T>& v = values<T>(*prop);
    // A fixed property keeps its size: a count of 2 on 4 values overwrites the first two and
    // leaves the rest. A variable one is replaced whole, so a count of 2 on 5 values leaves 2, and
    // a count of 0 empties it.
    if (prop->fixedDimension >= 0) {
        for (int i = 0; i < count; ++i)
            v[i] = next[i];
    } else {
        v = std::move(next);
    }
    prop->setByPlugin = true;
    if (prop->extension)
        noteExtensionUse(fn, prop->name, set->owner());
    return kOfxStatOK;
}

// Copies one value out. Strings do not come through here, because the suite hands them out as
// char* and not as std::string; propGetString repeats these steps for them.
template <typename T>
OfxStatus getOne(const char* fn, OfxPropertySetHandle h, const char* name, PropType type, int index, T* out)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    if (OfxStatus s = access(fn, h, name, type, set, prop))
        return s;
    if (!out)
        return reject(fn, name, set->owner(), kOfxStatErrBadHandle, "null destination");
    std::vector<T>& v = values<T>(*prop);
    // Unlike in setOne, an index equal to the size is refused for variable properties too, since
    // there is no value there yet.
    if (index < 0 || index >= int(v.size()))
        return reject(fn, name, set->owner(), kOfxStatErrBadIndex,
                      "index " + std::to_string(index) + " outside dimension " + std::to_string(v.size()));
    *out = v[index];
    return kOfxStatOK;
}

template <typename T>
OfxStatus getMany(const char* fn, OfxPropertySetHandle h, const char* name, PropType type, int count, T* out)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    if (OfxStatus s = access(fn, h, name, type, set, prop))
        return s;
    std::vector<T>& v = values<T>(*prop);
    // A smaller count reads the leading values. Asking for 3 from a property that holds 2 is
    // refused before anything is written, so the destination is never partly filled.
    if (count < 0 || count > int(v.size()) || (count > 0 && !out))
        return reject(fn, name, set->owner(), kOfxStatErrBadIndex,
                      "count " + std::to_string(count) + " exceeds dimension " + std::to_string(v.size()));
    for (int i = 0; i < count; ++i)
        out[i] = v[i];
    return kOfxStatOK;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* p, int i, void* v)
{
    return setOne<void*>("propSetPointer", h, p, PropType::Pointer, i, v);
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* p, int i, const char* v)
{
    // Null has to be caught before the call below, because building a std::string from a null
    // pointer is undefined behaviour.
    if (!v)
        return reject("propSetString", p ? p : "", "property set", kOfxStatErrValue, "null string");
    return setOne<std::string>("propSetString", h, p, PropType::String, i, std::string(v));
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* p, int i, double v)
{
    return setOne<double>("propSetDouble", h, p, PropType::Double, i, v);
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char* p, int i, int v)
{
    return setOne<int>("propSetInt", h, p, PropType::Int, i, v);
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* p, int n, void* const* v)
{
    return setMany<void*, void*>("propSetPointerN", h, p, PropType::Pointer, n, v);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* p, int n, const char* const* v)
{
    return setMany<std::string, const char*>("propSetStringN", h, p, PropType::String, n, v);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* p, int n, const double* v)
{
    return setMany<double, double>("propSetDoubleN", h, p, PropType::Double, n, v);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* p, int n, const int* v)
{
    return setMany<int, int>("propSetIntN", h, p, PropType::Int, n, v);
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* p, int i, void** v)
{
    return getOne<void*>("propGetPointer", h, p, PropType::Pointer, i, v);
}
// Returns a pointer into the stored string and not a copy. It holds only until that string is
// changed or reset, or the property's list is replaced or grows, and the lock no longer covers it
// once the call returns. A plug-in that needs the text for longer has to copy it.
OfxStatus propGetString(OfxPropertySetHandle h, const char* p, int i, char** v)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    if (OfxStatus s = access("propGetString", h, p, PropType::String, set, prop))
        return s;
    if (!v)
        return reject("propGetString", p, set->owner(), kOfxStatErrBadHandle, "null destination");
    if (i < 0 || i >= int(prop->strings.size()))
        return reject("propGetString", p, set->owner(), kOfxStatErrBadIndex,
                      "index " + std::to_string(i) + " outside dimension " + std::to_string(prop->strings.size()));
    *v = prop->strings[i].data();
    return kOfxStatOK;
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* p, int i, double* v)
{
    return getOne<double>("propGetDouble", h, p, PropType::Double, i, v);
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char* p, int i, int* v)
{
    return getOne<int>("propGetInt", h, p, PropType::Int, i, v);
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* p, int n, void** v)
{
    return getMany<void*>("propGetPointerN", h, p, PropType::Pointer, n, v);
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* p, int n, char** v)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set;
    Property* prop;
    if (OfxStatus s = access("propGetStringN", h, p, PropType::String, set, prop))
        return s;
    if (n < 0 || n > int(prop->strings.size()) || (n > 0 && !v))
        return reject("propGetStringN", p, set->owner(), kOfxStatErrBadIndex,
                      "count " + std::to_string(n) + " exceeds dimension " + std::to_string(prop->strings.size()));
    // These pointers lead into the stored strings and last no longer than the one from
    // propGetString.
    for (int i = 0; i < n; ++i)
        v[i] = prop->strings[i].data();
    return kOfxStatOK;
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* p, int n, double* v)
{
    return getMany<double>("propGetDoubleN", h, p, PropType::Double, n, v);
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* p, int n, int* v)
{
    return getMany<int>("propGetIntN", h, p, PropType::Int, n, v);
}
// The suite passes no type here, so access cannot be used; its handle, profile and name checks are
// repeated without the type comparison. A reset counts as a write and is refused for frozen sets
// and read-only properties.
OfxStatus propReset(OfxPropertySetHandle h, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set = lookup(h);
    if (!set)
        return reject("propReset", name ? name : "", "unknown handle", kOfxStatErrBadHandle, "not a property set");
    if (propertyUndefinedInProfile(name))
        return kOfxStatErrUnknown;
    Property* prop = name ? set->find(name) : nullptr;
    if (!prop)
        return reject("propReset", name ? name : "(null)", set->owner(), kOfxStatErrUnknown, "no such property");
    if (OfxStatus s = checkWritable("propReset", set, prop))
        return s;
    // The host's own default is what the definition started with; keep it simple: clear variable
    // dimensions, zero fixed ones.
    if (prop->fixedDimension < 0) {
        // All four vectors are treated alike, which spares a switch on the type. A variable
        // property ends up with dimension 0.
        prop->ints.clear();
        prop->doubles.clear();
        prop->strings.clear();
        prop->pointers.clear();
    } else {
        // The elements are overwritten in place and not removed, so a fixed property reports the
        // same dimension after a reset as before.
        for (int& x : prop->ints)
            x = 0;
        for (double& x : prop->doubles)
            x = 0;
        for (std::string& x : prop->strings)
            x.clear();
        for (void*& x : prop->pointers)
            x = nullptr;
    }
    return kOfxStatOK;
}
// Needs neither a type nor write access, so it also answers for read-only properties and frozen
// sets. For a variable property the count is the current number of values, which a later set or
// reset can change.
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    PropertySet* set = lookup(h);
    if (!set)
        return reject("propGetDimension", name ? name : "", "unknown handle", kOfxStatErrBadHandle,
                      "not a property set");
    if (propertyUndefinedInProfile(name))
        return kOfxStatErrUnknown;
    const Property* prop = name ? set->find(name) : nullptr;
    if (!prop)
        return reject("propGetDimension", name ? name : "(null)", set->owner(), kOfxStatErrUnknown, "no such property");
    if (!count)
        return reject("propGetDimension", name, set->owner(), kOfxStatErrBadHandle, "null destination");
    *count = prop->size();
    return kOfxStatOK;
}

// The entries are positional and must follow the member order of OfxPropertySuiteV1. Each single
// getter has the same signature as its array form, such as propGetInt and propGetIntN, so swapping
// those two would still compile and an index would be taken for a count.
const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,    propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString, propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,   propReset,       propGetDimension,
};

}  // namespace

const OfxPropertySuiteV1* propertySuite() { return &kPropertySuite; }

}  // namespace lumbra::host
