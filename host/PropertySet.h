// Property sets as the host keeps them: every property the host knows for an
// object, with its type, dimension, access and allowed values, in the order
// the host defined them. The plug-in reaches them only through the property
// suite, which enforces all of these.
#ifndef LUMBRA_HOST_PROPERTY_SET_H
#define LUMBRA_HOST_PROPERTY_SET_H

#include <functional>
#include <string>
#include <vector>

namespace lumbra::host {

enum class PropType { Int, Double, String, Pointer };
const char* propTypeName(PropType t);

struct Property {
    std::string name;
    PropType type = PropType::Int;
    int fixedDimension = -1;  // -1: variable dimension (set at index == size appends)
    bool pluginWritable = true;
    bool setByPlugin = false;
    std::vector<std::string> allowed;  // non-empty for enumerated string properties
    // Further check of a string value the plug-in sets; returns why it is refused, or "".
    std::function<std::string(const std::string&)> check;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<void*> pointers;

    int size() const;
};

class PropertySet {
public:
    // `owner` names the object in the record of rejected calls, e.g. "clip descriptor Source".
    explicit PropertySet(std::string owner);
    ~PropertySet();
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    // Host-side definitions. A fixed dimension of -1 makes the dimension variable.
    Property& defineInt(const std::string& name, std::vector<int> values, bool pluginWritable = true,
                        int fixedDimension = 1);
    Property& defineDouble(const std::string& name, std::vector<double> values, bool pluginWritable = true,
                           int fixedDimension = 1);
    Property& defineString(const std::string& name, std::vector<std::string> values, bool pluginWritable = true,
                           int fixedDimension = 1);
    Property& definePointer(const std::string& name, void* value, bool pluginWritable = true);
    // Copies every definition and value of `other` (defining what is missing, replacing what exists).
    void copyFrom(const PropertySet& other);

    const Property* find(const std::string& name) const;
    Property* find(const std::string& name);
    const std::vector<Property>& all() const { return props_; }

    // Host-side reads; they return the fallback when the property is absent or short.
    int getInt(const std::string& name, int index = 0, int fallback = 0) const;
    double getDouble(const std::string& name, int index = 0, double fallback = 0) const;
    std::string getString(const std::string& name, int index = 0, const std::string& fallback = {}) const;
    void* getPointer(const std::string& name, int index = 0) const;
    std::vector<std::string> getStrings(const std::string& name) const;
    // Host-side writes (no access checks): replace the whole value.
    void setInt(const std::string& name, std::vector<int> v);
    void setDouble(const std::string& name, std::vector<double> v);
    void setString(const std::string& name, std::vector<std::string> v);
    void setPointer(const std::string& name, void* v);

    const std::string& owner() const { return owner_; }
    static PropertySet* fromHandle(void* handle) { return static_cast<PropertySet*>(handle); }
    // A frozen set refuses every write from the plug-in (a descriptor after its describe action).
    bool frozen = false;

private:
    Property& define(const std::string& name, PropType type, bool pluginWritable, int fixedDimension);
    std::string owner_;
    std::vector<Property> props_;
};

}  // namespace lumbra::host

#endif
