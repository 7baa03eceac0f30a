/*
 * Stores each object's properties in one vector, looked up by name with a linear search, and
 * registers the set's address as a handle while the set lives. The typed define functions all go
 * through define, which creates or resets an entry, and then fill the vector matching its type.
 * Getters fall back quietly when a name, type or index does not fit, and setters ignore unknown
 * names. None of this checks access or allowed values, which is left to the property suite.
 */
#include "host/PropertySet.h"

#include "host/Registry.h"

namespace lumbra::host {

const char* propTypeName(PropType t)
{
    switch (t) {
    case PropType::Int: return "int";
    case PropType::Double: return "double";
    case PropType::String: return "string";
    case PropType::Pointer: return "pointer";
    }
    // Reached only if the value is outside the enumeration.
    return "?";
}

// Counts the values in the vector that belongs to the property's type; the other three are not
// looked at.
int Property::size() const
{
    switch (type) {
    case PropType::Int: return int(ints.size());
    case PropType::Double: return int(doubles.size());
    case PropType::String: return int(strings.size());
    case PropType::Pointer: return int(pointers.size());
    }
    return 0;
}

PropertySet::PropertySet(std::string owner) : owner_(std::move(owner))
{
    // The registered address is what the suite later recognises as a property set, so a set must
    // stay at one address, which is why it cannot be copied.
    registerHandle(this, HandleKind::PropertySet);
}

PropertySet::~PropertySet() { unregisterHandle(this); }

// Redefining a name keeps its position but wipes values, allowed list, check and marks. The
// returned reference is good only until another property is added, since the vector may then move
// its elements.
Property& PropertySet::define(const std::string& name, PropType type, bool pluginWritable, int fixedDimension)
{
    Property* p = find(name);
    if (!p) {
        props_.push_back(Property{});
        p = &props_.back();
    }
    *p = Property{};
    p->name = name;
    p->type = type;
    p->pluginWritable = pluginWritable;
    p->fixedDimension = fixedDimension;
    return *p;
}

Property& PropertySet::defineInt(const std::string& name, std::vector<int> values, bool w, int dim)
{
    Property& p = define(name, PropType::Int, w, dim);
    p.ints = std::move(values);
    return p;
}
Property& PropertySet::defineDouble(const std::string& name, std::vector<double> values, bool w, int dim)
{
    Property& p = define(name, PropType::Double, w, dim);
    p.doubles = std::move(values);
    return p;
}
Property& PropertySet::defineString(const std::string& name, std::vector<std::string> values, bool w, int dim)
{
    Property& p = define(name, PropType::String, w, dim);
    p.strings = std::move(values);
    return p;
}
Property& PropertySet::definePointer(const std::string& name, void* value, bool w)
{
    Property& p = define(name, PropType::Pointer, w, 1);
    p.pointers = {value};
    return p;
}

// Matching entries are replaced whole, flags and allowed lists included, and others are appended.
// The owner name and the frozen state stay as they were, and pointer values are copied as bare
// pointers.
void PropertySet::copyFrom(const PropertySet& other)
{
    for (const Property& src : other.props_) {
        Property* p = find(src.name);
        if (p)
            *p = src;
        else
            props_.push_back(src);
    }
}

const Property* PropertySet::find(const std::string& name) const
{
    for (const Property& p : props_)
        if (p.name == name)
            return &p;
    return nullptr;
}
Property* PropertySet::find(const std::string& name)
{
    for (Property& p : props_)
        if (p.name == name)
            return &p;
    return nullptr;
}

// A property of another type yields the fallback too; nothing is converted, so reading a double as
// an int gives the fallback.
int PropertySet::getInt(const std::string& name, int index, int fallback) const
{
    const Property* p = find(name);
    return (p && p->type == PropType::Int && index >= 0 && index < int(p->ints.size())) ? p->ints[index] : fallback;
}
double PropertySet::getDouble(const std::string& name, int index, double fallback) const
{
    const Property* p = find(name);
    return (p && p->type == PropType::Double && index >= 0 && index < int(p->doubles.size())) ? p->doubles[index]
                                                                                              : fallback;
}
std::string PropertySet::getString(const std::string& name, int index, const std::string& fallback) const
{
    const Property* p = find(name);
    return (p && p->type == PropType::String && index >= 0 && index < int(p->strings.size())) ? p->strings[index]
                                                                                              : fallback;
}
void* PropertySet::getPointer(const std::string& name, int index) const
{
    const Property* p = find(name);
    return (p && p->type == PropType::Pointer && index >= 0 && index < int(p->pointers.size())) ? p->pointers[index]
                                                                                                : nullptr;
}
std::vector<std::string> PropertySet::getStrings(const std::string& name) const
{
    const Property* p = find(name);
    return (p && p->type == PropType::String) ? p->strings : std::vector<std::string>{};
}
// The type and count are not checked. For a fixed dimension pass exactly that many values, because
// the suite writes to elements by index without growing the vector.
void PropertySet::setInt(const std::string& name, std::vector<int> v)
{
    if (Property* p = find(name))
        p->ints = std::move(v);
}
void PropertySet::setDouble(const std::string& name, std::vector<double> v)
{
    if (Property* p = find(name))
        p->doubles = std::move(v);
}
void PropertySet::setString(const std::string& name, std::vector<std::string> v)
{
    if (Property* p = find(name))
        p->strings = std::move(v);
}
void PropertySet::setPointer(const std::string& name, void* v)
{
    if (Property* p = find(name))
        p->pointers = {v};
}

}  // namespace lumbra::host
