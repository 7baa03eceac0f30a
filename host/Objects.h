// The objects behind the OFX handles. The handle a plug-in holds is the
// address of one of these; the suites check it against the registry before
// use, so a stale or foreign handle is an error status, not a crash.
#ifndef LUMBRA_HOST_OBJECTS_H
#define LUMBRA_HOST_OBJECTS_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/PropertySet.h"
#include "ofxImageEffect.h"

namespace lumbra::host {

struct EffectObject;
struct ParamSetObject;

struct ClipObject {
    ClipObject(EffectObject* effect, const std::string& name, const std::string& owner);
    ~ClipObject();
    std::string name;
    EffectObject* effect;
    PropertySet props;
    // Instance clips during a render: the image the clip hands out at any time.
    const Image* source = nullptr;  // input clips
    Image* output = nullptr;        // the output clip
    void* deviceBuffer = nullptr;   // the image's OpenCL buffer while rendering with OpenCL
};

struct ParamObject {
    ParamObject(ParamSetObject* set, const std::string& name, const std::string& type, const std::string& owner);
    ~ParamObject();
    std::string name;
    std::string type;
    ParamSetObject* set;
    PropertySet props;
    // Instance values. Keyframes, when present, override `value`.
    ParamValue value;
    std::map<double, ParamValue> keys;
    std::string returnedText;  // backing store for strings handed to the plug-in
};

struct ParamSetObject {
    explicit ParamSetObject(EffectObject* effect);
    ~ParamSetObject();
    EffectObject* effect;
    std::vector<std::unique_ptr<ParamObject>> params;  // definition order
    ParamObject* find(const std::string& name) const;
};

struct EffectObject {
    EffectObject(bool isInstance, const std::string& context, const std::string& owner);
    ~EffectObject();
    bool isInstance;
    std::string context;  // empty for the describe-time descriptor
    PropertySet props;
    ParamSetObject params;
    std::vector<std::unique_ptr<ClipObject>> clips;  // definition order
    Plugin* plugin = nullptr;
    Instance* instance = nullptr;
    // Images the plug-in fetched and has not yet released.
    std::vector<std::unique_ptr<PropertySet>> liveImages;
    ClipObject* findClip(const std::string& name) const;
};

inline EffectObject* effectFromHandle(const void* h)
{
    return const_cast<EffectObject*>(static_cast<const EffectObject*>(h));
}

// Values of a parameter at a time: keyframes interpolate linearly for
// double-valued types and hold the previous key for integral ones.
ParamValue valueAt(const ParamObject& p, double time);
ParamValue derivativeAt(const ParamObject& p, double time);
ParamValue integralOver(const ParamObject& p, double t1, double t2);

// Defines the host's properties of each kind of object.
void defineHostProperties(PropertySet& p);
void defineEffectDescriptorProperties(PropertySet& p, const std::string& bundlePath);
void defineClipDescriptorProperties(PropertySet& p, const std::string& name);
// Returns false when the parameter type is not one this host supports.
bool defineParamDescriptorProperties(PropertySet& p, const std::string& name, const std::string& type);
void defineEffectInstanceProperties(PropertySet& p, const std::string& context, void* pluginHandle);
void makeClipInstanceProperties(PropertySet& p);
void makeParamInstanceProperties(PropertySet& p);

// Number of values a parameter of this type holds (0 for groups, pages and buttons; 1 for strings).
int paramDimension(const std::string& type);
bool paramIsNumeric(const std::string& type);
bool paramIsIntegral(const std::string& type);

}  // namespace lumbra::host

#endif
