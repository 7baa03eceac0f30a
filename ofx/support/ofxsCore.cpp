/*
 * Turns host status codes into C++ exceptions, wraps the host's property suite and translates
 * between OFX strings and enums. Each property get or set goes through props(), which insists that
 * the global suite pointer is set, makes one suite call and hands the status to checkProperty,
 * which either throws or lets the accessor go on. Getters then return the host's value only if the
 * status was kOfxStatOK. The mapping functions need no suite; a value they cannot translate ends
 * in kOfxStatErrValue unless a Custom enumerator takes it. The suite pointer must be filled in
 * before the first property access.
 */
#include "ofxsCore.h"

#include <new>

#include "ofxsSuites.h"

namespace OFX {

const char* Exception::Suite::what() const noexcept { return mapStatusToString(_status); }

// Returns string literals, so the pointer never dangles and Exception::Suite::what() can pass it
// on without allocating. A code that has no case here gets a fixed text, and its number is lost.
const char* mapStatusToString(OfxStatus stat)
{
    switch (stat) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    default: return "unknown OFX status";
    }
}

void throwSuiteStatusException(OfxStatus stat)
{
    switch (stat) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    case kOfxStatReplyDefault: return;
    // Memory failure becomes the standard exception, which is not an Exception::Suite, so a caller
    // that wants to handle every failure has to catch both.
    case kOfxStatErrMemory: throw std::bad_alloc();
    default: throw Exception::Suite(stat);
    }
}

void throwHostMissingSuiteException(const std::string&) { throw Exception::Suite(kOfxStatErrUnsupported); }

namespace {

// Counts everything but kOfxStatOK as failure, the reply statuses included, unlike
// throwSuiteStatusException. With throwOnFailure false it returns whatever the status is, so the
// getters must test the status again themselves.
void checkProperty(OfxStatus stat, const char* property, bool throwOnFailure)
{
    if (stat == kOfxStatOK || !throwOnFailure)
        return;
    // The two property exceptions carry the property name as their text but no status. Codes that
    // reach the default keep theirs: kOfxStatErrBadIndex, for example, arrives as an
    // Exception::Suite holding that code.
    switch (stat) {
    case kOfxStatErrUnknown:
    case kOfxStatErrUnsupported: throw Exception::PropertyUnknownToHost(property);
    case kOfxStatErrValue: throw Exception::PropertyValueIllegalToHost(property);
    case kOfxStatErrMemory: throw std::bad_alloc();
    default: throw Exception::Suite(stat);
    }
}

// The suite is tested on each access, and throwOnFailure has no say in it: a missing suite throws
// even when the caller asked for refusals to be ignored. Code that must not throw, such as a
// destructor, has to guard against this.
const OfxPropertySuiteV1& props()
{
    if (!Private::gPropSuite)
        throw Exception::Suite(kOfxStatErrMissingHostFeature);
    return *Private::gPropSuite;
}

}  // namespace

// Indices start at 0, so the count is also the index at which a new value can be appended: with
// values at 0 and 1 it returns 2. A tolerated failure reads as 0, just like an empty property.
int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const
{
    int n = 0;
    OfxStatus stat = props().propGetDimension(_propHandle, property, &n);
    checkProperty(stat, property, throwOnFailure);
    return stat == kOfxStatOK ? n : 0;
}

void PropertySet::propSetPointer(const char* property, void* value, int idx, bool throwOnFailure)
{
    checkProperty(props().propSetPointer(_propHandle, property, idx, value), property, throwOnFailure);
}

void PropertySet::propSetString(const char* property, const std::string& value, int idx, bool throwOnFailure)
{
    // The host receives a plain C string, so anything after an embedded null character is cut off.
    checkProperty(props().propSetString(_propHandle, property, idx, value.c_str()), property, throwOnFailure);
}

void PropertySet::propSetDouble(const char* property, double value, int idx, bool throwOnFailure)
{
    checkProperty(props().propSetDouble(_propHandle, property, idx, value), property, throwOnFailure);
}

void PropertySet::propSetInt(const char* property, int value, int idx, bool throwOnFailure)
{
    checkProperty(props().propSetInt(_propHandle, property, idx, value), property, throwOnFailure);
}

void* PropertySet::propGetPointer(const char* property, int idx, bool throwOnFailure) const
{
    void* v = nullptr;
    OfxStatus stat = props().propGetPointer(_propHandle, property, idx, &v);
    checkProperty(stat, property, throwOnFailure);
    // A tolerated failure gets this far, and whatever the host may have left in v is then dropped
    // in favour of null.
    return stat == kOfxStatOK ? v : nullptr;
}

std::string PropertySet::propGetString(const char* property, int idx, bool throwOnFailure) const
{
    char* v = nullptr;
    OfxStatus stat = props().propGetString(_propHandle, property, idx, &v);
    checkProperty(stat, property, throwOnFailure);
    // The host owns the text only until its next call: copy it now.
    return (stat == kOfxStatOK && v) ? std::string(v) : std::string();
}

double PropertySet::propGetDouble(const char* property, int idx, bool throwOnFailure) const
{
    double v = 0;
    OfxStatus stat = props().propGetDouble(_propHandle, property, idx, &v);
    checkProperty(stat, property, throwOnFailure);
    return stat == kOfxStatOK ? v : 0.0;
}

// A 0 can be a stored value or a tolerated failure. A caller that must tell them apart has to
// leave throwOnFailure on.
int PropertySet::propGetInt(const char* property, int idx, bool throwOnFailure) const
{
    int v = 0;
    OfxStatus stat = props().propGetInt(_propHandle, property, idx, &v);
    checkProperty(stat, property, throwOnFailure);
    return stat == kOfxStatOK ? v : 0;
}

namespace Private {

namespace {
struct ContextName {
    ContextEnum e;
    const char* s;
};
// One table serves both directions, so a new context needs a single row here. eContextNone has no
// row: no string yields it, and mapping it to a string throws.
const ContextName kContexts[] = {
    {eContextGenerator, kOfxImageEffectContextGenerator},   {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition}, {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},       {eContextRetimer, kOfxImageEffectContextRetimer},
};
}  // namespace

ContextEnum mapContextStringToEnum(const std::string& s)
{
    for (const ContextName& c : kContexts)
        if (s == c.s)
            return c.e;
    throw Exception::Suite(kOfxStatErrValue);
}

const char* mapContextEnumToString(ContextEnum e)
{
    for (const ContextName& c : kContexts)
        if (e == c.e)
            return c.s;
    throw Exception::Suite(kOfxStatErrValue);
}

BitDepthEnum mapBitDepthStringToEnum(const std::string& s)
{
    if (s == kOfxBitDepthNone)
        return eBitDepthNone;
    if (s == kOfxBitDepthByte)
        return eBitDepthUByte;
    if (s == kOfxBitDepthShort)
        return eBitDepthUShort;
    if (s == kOfxBitDepthHalf)
        return eBitDepthHalf;
    if (s == kOfxBitDepthFloat)
        return eBitDepthFloat;
    return eBitDepthCustom;
}

// Not a full inverse of the string mapping: eBitDepthCustom falls into the default and throws,
// because the host's own string was not kept.
const char* mapBitDepthEnumToString(BitDepthEnum e)
{
    switch (e) {
    case eBitDepthNone: return kOfxBitDepthNone;
    case eBitDepthUByte: return kOfxBitDepthByte;
    case eBitDepthUShort: return kOfxBitDepthShort;
    case eBitDepthHalf: return kOfxBitDepthHalf;
    case eBitDepthFloat: return kOfxBitDepthFloat;
    default: throw Exception::Suite(kOfxStatErrValue);
    }
}

PixelComponentEnum mapPixelComponentStringToEnum(const std::string& s)
{
    if (s == kOfxImageComponentNone)
        return ePixelComponentNone;
    if (s == kOfxImageComponentRGBA)
        return ePixelComponentRGBA;
    if (s == kOfxImageComponentRGB)
        return ePixelComponentRGB;
    if (s == kOfxImageComponentAlpha)
        return ePixelComponentAlpha;
    return ePixelComponentCustom;
}

// As with depths, ePixelComponentCustom has no string to go back to and throws.
const char* mapPixelComponentEnumToString(PixelComponentEnum e)
{
    switch (e) {
    case ePixelComponentNone: return kOfxImageComponentNone;
    case ePixelComponentRGBA: return kOfxImageComponentRGBA;
    case ePixelComponentRGB: return kOfxImageComponentRGB;
    case ePixelComponentAlpha: return kOfxImageComponentAlpha;
    default: throw Exception::Suite(kOfxStatErrValue);
    }
}

FieldEnum mapFieldStringToEnum(const std::string& s)
{
    if (s == kOfxImageFieldNone)
        return eFieldNone;
    if (s == kOfxImageFieldBoth)
        return eFieldBoth;
    if (s == kOfxImageFieldLower)
        return eFieldLower;
    if (s == kOfxImageFieldUpper)
        return eFieldUpper;
    if (s == kOfxImageFieldSingle)
        return eFieldSingle;
    if (s == kOfxImageFieldDoubled)
        return eFieldDoubled;
    throw Exception::Suite(kOfxStatErrValue);
}

// The enum has no member for an unrecognised string, so one throws here rather than passing as one
// of the three known states.
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& s)
{
    if (s == kOfxImageOpaque)
        return eImageOpaque;
    if (s == kOfxImagePreMultiplied)
        return eImagePreMultiplied;
    if (s == kOfxImageUnPreMultiplied)
        return eImageUnPreMultiplied;
    throw Exception::Suite(kOfxStatErrValue);
}

const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum e)
{
    switch (e) {
    case eImageOpaque: return kOfxImageOpaque;
    case eImagePreMultiplied: return kOfxImagePreMultiplied;
    case eImageUnPreMultiplied: return kOfxImageUnPreMultiplied;
    default: throw Exception::Suite(kOfxStatErrValue);
    }
}

InstanceChangeReason mapInstanceChangedReasonStringToEnum(const std::string& s)
{
    if (s == kOfxChangeUserEdited)
        return eChangeUserEdit;
    if (s == kOfxChangePluginEdited)
        return eChangePluginEdit;
    if (s == kOfxChangeTime)
        return eChangeTime;
    throw Exception::Suite(kOfxStatErrValue);
}

}  // namespace Private
}  // namespace OFX
