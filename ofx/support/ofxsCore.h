// The ground of our C++ OFX layer: status exceptions, the property-set wrapper and the enums the
// rest of the layer maps onto OFX strings. Plug-in code sees the same names and behaviour as with
// any other implementation of this API, so it compiles against either unchanged.
#ifndef LUMBRA_OFXS_CORE_H
#define LUMBRA_OFXS_CORE_H

#include <exception>
#include <string>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace OFX {

enum ContextEnum {
    eContextNone,
    eContextGenerator,
    eContextFilter,
    eContextTransition,
    eContextPaint,
    eContextGeneral,
    eContextRetimer
};

enum BitDepthEnum { eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat, eBitDepthCustom };

enum PixelComponentEnum {
    ePixelComponentNone,
    ePixelComponentRGBA,
    ePixelComponentRGB,
    ePixelComponentAlpha,
    ePixelComponentCustom
};

enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper, eFieldSingle, eFieldDoubled };

enum PreMultiplicationEnum { eImageOpaque, eImagePreMultiplied, eImageUnPreMultiplied };

enum ParamTypeEnum {
    eDummyParam,
    eStringParam,
    eIntParam,
    eInt2DParam,
    eInt3DParam,
    eDoubleParam,
    eDouble2DParam,
    eDouble3DParam,
    eRGBParam,
    eRGBAParam,
    eBooleanParam,
    eChoiceParam,
    eStrChoiceParam,
    eCustomParam,
    eGroupParam,
    ePageParam,
    ePushButtonParam,
    eParametricParam
};

namespace Exception {

// A suite call answered with a failure status; the action ends with that status.
class Suite : public std::exception {
public:
    explicit Suite(OfxStatus s) : _status(s) { }
    OfxStatus status() const { return _status; }
    operator OfxStatus() const { return _status; }
    const char* what() const noexcept override;

private:
    OfxStatus _status;
};

// Base of the exceptions that carry only a text.
class Described : public std::exception {
public:
    explicit Described(const char* what) : _what(what ? what : "") { }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    std::string _what;
};

class PropertyUnknownToHost : public Described {
public:
    using Described::Described;
};
class PropertyValueIllegalToHost : public Described {
public:
    using Described::Described;
};
class TypeRequest : public Described {
public:
    using Described::Described;
};
class HostInadequate : public Described {
public:
    using Described::Described;
};

}  // namespace Exception

// Throws the exception that matches a failed status; OK and the reply statuses pass.
void throwSuiteStatusException(OfxStatus stat);
void throwHostMissingSuiteException(const std::string& suite);
const char* mapStatusToString(OfxStatus stat);

namespace MultiThread {
// The processor count the host's multithread suite reports; 0 when the host has no such suite or
// the call fails, leaving the choice to the plug-in.
unsigned getNumCPUs();
}  // namespace MultiThread

// Thin wrapper on a property-set handle. With throwOnFailure set (the default) a refused call
// throws; without it a refused set is ignored and a refused get answers 0, "" or null.
class PropertySet {
public:
    PropertySet(OfxPropertySetHandle h = 0) : _propHandle(h) { }
    virtual ~PropertySet() = default;

    void propSetHandle(OfxPropertySetHandle h) { _propHandle = h; }
    OfxPropertySetHandle propSetHandle() const { return _propHandle; }

    int propGetDimension(const char* property, bool throwOnFailure = true) const;

    void propSetPointer(const char* property, void* value, int idx, bool throwOnFailure = true);
    void propSetString(const char* property, const std::string& value, int idx, bool throwOnFailure = true);
    void propSetDouble(const char* property, double value, int idx, bool throwOnFailure = true);
    void propSetInt(const char* property, int value, int idx, bool throwOnFailure = true);

    void propSetPointer(const char* property, void* value, bool throwOnFailure = true)
    {
        propSetPointer(property, value, 0, throwOnFailure);
    }
    void propSetString(const char* property, const std::string& value, bool throwOnFailure = true)
    {
        propSetString(property, value, 0, throwOnFailure);
    }
    void propSetDouble(const char* property, double value, bool throwOnFailure = true)
    {
        propSetDouble(property, value, 0, throwOnFailure);
    }
    void propSetInt(const char* property, int value, bool throwOnFailure = true)
    {
        propSetInt(property, value, 0, throwOnFailure);
    }

    void* propGetPointer(const char* property, int idx, bool throwOnFailure = true) const;
    std::string propGetString(const char* property, int idx, bool throwOnFailure = true) const;
    double propGetDouble(const char* property, int idx, bool throwOnFailure = true) const;
    int propGetInt(const char* property, int idx, bool throwOnFailure = true) const;

    void* propGetPointer(const char* property, bool throwOnFailure = true) const
    {
        return propGetPointer(property, 0, throwOnFailure);
    }
    std::string propGetString(const char* property, bool throwOnFailure = true) const
    {
        return propGetString(property, 0, throwOnFailure);
    }
    double propGetDouble(const char* property, bool throwOnFailure = true) const
    {
        return propGetDouble(property, 0, throwOnFailure);
    }
    int propGetInt(const char* property, bool throwOnFailure = true) const
    {
        return propGetInt(property, 0, throwOnFailure);
    }

private:
    OfxPropertySetHandle _propHandle;
};

// Conversions between the enums above and their OFX strings. Unknown depth or component strings
// map to the Custom enumerators; an unknown context or field string is a host fault.
namespace Private {
ContextEnum mapContextStringToEnum(const std::string& s);
const char* mapContextEnumToString(ContextEnum e);
BitDepthEnum mapBitDepthStringToEnum(const std::string& s);
const char* mapBitDepthEnumToString(BitDepthEnum e);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& s);
const char* mapPixelComponentEnumToString(PixelComponentEnum e);
FieldEnum mapFieldStringToEnum(const std::string& s);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& s);
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum e);
InstanceChangeReason mapInstanceChangedReasonStringToEnum(const std::string& s);
}  // namespace Private

}  // namespace OFX

#endif
