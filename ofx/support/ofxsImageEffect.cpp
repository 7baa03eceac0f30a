/*
 * Turns calls on descriptors, clips, images and effect instances into property reads and writes
 * and calls on the host's suites, and turns refused suite calls into exceptions. A descriptor or
 * instance first asks the effect suite for its property set and parameter set, and its other
 * methods work through those handles. Clips are created on the first request for a name and stay
 * owned by the descriptor or instance, whereas a fetched image belongs to the caller and returns
 * to the host when deleted. The suite pointers are shared globals that must be set before a
 * descriptor or instance is constructed.
 */
#include "ofxsImageEffect.h"

#include "ofxGPURender.h"
#include "ofxsSuites.h"

namespace OFX {

namespace {

// Makes a missing suite an exception instead of a null dereference. The Image destructor tests the
// pointer itself, since a throw from there would end the program.
const OfxImageEffectSuiteV1& effects()
{
    if (!Private::gEffectSuite)
        throw Exception::Suite(kOfxStatErrMissingHostFeature);
    return *Private::gEffectSuite;
}

// Reads x1, y1, x2, y2 from indices 0 to 3. These reads throw, so a rectangle the host does not
// supply is never mistaken for an empty one.
OfxRectI getRectI(const PropertySet& props, const char* property)
{
    return OfxRectI{props.propGetInt(property, 0), props.propGetInt(property, 1), props.propGetInt(property, 2),
                    props.propGetInt(property, 3)};
}

// The 0 for unset and custom depths makes the pixel size in Image 0 as well, which getPixelAddress
// takes as a layout it cannot step through.
int bytesPerComponent(BitDepthEnum depth)
{
    switch (depth) {
    case eBitDepthUByte: return 1;
    case eBitDepthUShort:
    case eBitDepthHalf: return 2;
    case eBitDepthFloat: return 4;
    default: return 0;
    }
}

const char* messageTypeString(Message::MessageTypeEnum type)
{
    switch (type) {
    case Message::eMessageFatal: return kOfxMessageFatal;
    case Message::eMessageError: return kOfxMessageError;
    case Message::eMessageMessage: return kOfxMessageMessage;
    case Message::eMessageWarning: return kOfxMessageWarning;
    case Message::eMessageLog: return kOfxMessageLog;
    case Message::eMessageQuestion: return kOfxMessageQuestion;
    }
    // Reached only by a value outside the enumerators; the host still gets a valid type string.
    return kOfxMessageError;
}

// Non-throwing reads: a coordinate the host refuses comes back as 0.
OfxPointD pointOf(const PropertySet& props, const char* property)
{
    return OfxPointD{props.propGetDouble(property, 0, false), props.propGetDouble(property, 1, false)};
}

// Any status other than these three counts as failure, so callers need not know the suite's error
// codes.
Message::MessageReplyEnum mapReply(OfxStatus stat)
{
    switch (stat) {
    case kOfxStatOK: return Message::eMessageReplyOK;
    case kOfxStatReplyYes: return Message::eMessageReplyYes;
    case kOfxStatReplyNo: return Message::eMessageReplyNo;
    default: return Message::eMessageReplyFailed;
    }
}

}  // namespace

// Clip descriptors

void ClipDescriptor::addSupportedComponent(PixelComponentEnum v)
{
    // The current dimension is the next free index: with two entries present n is 2, and writing
    // index 2 appends a third. Repeating a component appends it again, as nothing here looks for
    // duplicates.
    const int n = _clipProps.propGetDimension(kOfxImageEffectPropSupportedComponents);
    _clipProps.propSetString(kOfxImageEffectPropSupportedComponents, Private::mapPixelComponentEnumToString(v), n);
}

void ClipDescriptor::setTemporalClipAccess(bool v)
{
    _clipProps.propSetInt(kOfxImageEffectPropTemporalClipAccess, v ? 1 : 0);
}

void ClipDescriptor::setSupportsTiles(bool v) { _clipProps.propSetInt(kOfxImageEffectPropSupportsTiles, v ? 1 : 0); }

void ClipDescriptor::setIsMask(bool v) { _clipProps.propSetInt(kOfxImageClipPropIsMask, v ? 1 : 0); }

// Effect descriptor

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : _effectHandle(handle)
{
    OfxPropertySetHandle props = nullptr;
    // A refusal throws out of the constructor, so no descriptor exists without both of its
    // handles.
    throwSuiteStatusException(effects().getPropertySet(handle, &props));
    _effectProps.propSetHandle(props);
    OfxParamSetHandle paramSet = nullptr;
    throwSuiteStatusException(effects().getParamSet(handle, &paramSet));
    setParamSetHandle(paramSet);
}

void ImageEffectDescriptor::setLabel(const std::string& label) { _effectProps.propSetString(kOfxPropLabel, label); }

void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel)
{
    // Only the main label is required of the host; a refused short or long label is ignored.
    setLabel(label);
    _effectProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _effectProps.propSetString(kOfxPropLongLabel, longLabel, false);
}

void ImageEffectDescriptor::setPluginGrouping(const std::string& group)
{
    _effectProps.propSetString(kOfxImageEffectPluginPropGrouping, group);
}

void ImageEffectDescriptor::setPluginDescription(const std::string& description)
{
    _effectProps.propSetString(kOfxPropPluginDescription, description, false);
}

void ImageEffectDescriptor::addSupportedContext(ContextEnum v)
{
    const int n = _effectProps.propGetDimension(kOfxImageEffectPropSupportedContexts);
    _effectProps.propSetString(kOfxImageEffectPropSupportedContexts, Private::mapContextEnumToString(v), n);
}

void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum v)
{
    const int n = _effectProps.propGetDimension(kOfxImageEffectPropSupportedPixelDepths);
    _effectProps.propSetString(kOfxImageEffectPropSupportedPixelDepths, Private::mapBitDepthEnumToString(v), n);
}

void ImageEffectDescriptor::setSingleInstance(bool v)
{
    // This flag and the int flags that follow use throwing writes, so a host that refuses one ends
    // the describe step. The GPU setters further down pass false and carry on.
    _effectProps.propSetInt(kOfxImageEffectPluginPropSingleInstance, v ? 1 : 0);
}

void ImageEffectDescriptor::setHostFrameThreading(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, v ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultiResolution(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPropSupportsMultiResolution, v ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsTiles(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPropSupportsTiles, v ? 1 : 0);
}

void ImageEffectDescriptor::setTemporalClipAccess(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPropTemporalClipAccess, v ? 1 : 0);
}

void ImageEffectDescriptor::setRenderTwiceAlways(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, v ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool v)
{
    _effectProps.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, v ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMetalRender(bool v)
{
    // A string property, so an int 1 or 0 would not do here. The third permitted value, "needed",
    // is never sent by this setter.
    _effectProps.propSetString(kOfxImageEffectPropMetalRenderSupported, v ? "true" : "false", false);
}

void ImageEffectDescriptor::setSupportsOpenCLRender(bool v)
{
    _effectProps.propSetString(kOfxImageEffectPropOpenCLRenderSupported, v ? "true" : "false", false);
}

void ImageEffectDescriptor::addClipPreferencesSlaveParam(ParamDescriptor& p)
{
    // Appends like the setters above, so several parameters can be registered one after another.
    const int n = _effectProps.propGetDimension(kOfxImageEffectPropClipPreferencesSlaveParam);
    _effectProps.propSetString(kOfxImageEffectPropClipPreferencesSlaveParam, p.getName(), n);
}

// A second call with the same name returns the first descriptor without asking the host again. The
// map owns the result: callers must not delete it, and it lives as long as this effect descriptor.
ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name)
{
    auto it = _definedClips.find(name);
    if (it != _definedClips.end())
        return it->second.get();
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effects().clipDefine(_effectHandle, name.c_str(), &props));
    // Plain new, because the constructor is protected and open to this class only as a friend;
    // std::make_unique could not call it.
    ClipDescriptor* clip = new ClipDescriptor(name, props);
    _definedClips[name].reset(clip);
    return clip;
}

// Images

Image::Image(OfxPropertySetHandle props) : _imageProps(props)
{
    // This read throws if refused, but the host may still answer with a null pointer, which
    // getPixelAddress checks for.
    _pixelData = _imageProps.propGetPointer(kOfxImagePropData);
    _pixelDepth = Private::mapBitDepthStringToEnum(_imageProps.propGetString(kOfxImageEffectPropPixelDepth));
    _pixelComponents = Private::mapPixelComponentStringToEnum(_imageProps.propGetString(kOfxImageEffectPropComponents));
    _bounds = getRectI(_imageProps, kOfxImagePropBounds);
    // Absent for GPU images, which have no CPU address to step through.
    _rowBytes = _imageProps.propGetInt(kOfxImagePropRowBytes, false);
    // Needs depth and components to be set already. RGBA float gives 4 * 4 = 16 bytes and RGB
    // 16-bit gives 3 * 2 = 6; if either is unknown the product is 0.
    _pixelBytes = getPixelComponentCount() * bytesPerComponent(_pixelDepth);
    // Optional for a host: one that does not say has square pixels.
    _pixelAspectRatio = _imageProps.propGetDouble(kOfxImagePropPixelAspectRatio, false);
    // The negated test also catches NaN, which a plain "<= 0" would let through.
    if (!(_pixelAspectRatio > 0.0))
        _pixelAspectRatio = 1.0;
}

Image::~Image()
{
    // Called without an argument, propSetHandle returns the handle, the same one clipGetImage gave
    // out. The release status is ignored because a destructor has no way to report it.
    if (Private::gEffectSuite)
        Private::gEffectSuite->clipReleaseImage(_imageProps.propSetHandle());
}

int Image::getPixelComponentCount() const
{
    switch (_pixelComponents) {
    case ePixelComponentRGBA: return 4;
    case ePixelComponentRGB: return 3;
    case ePixelComponentAlpha: return 1;
    default: return 0;
    }
}

const void* Image::getPixelAddress(int x, int y) const
{
    if (!_pixelData || _pixelBytes == 0)
        return nullptr;
    // The bounds are half-open: with x1 = 0 and x2 = 1920, column 1919 is inside and 1920 gives
    // null.
    if (x < _bounds.x1 || x >= _bounds.x2 || y < _bounds.y1 || y >= _bounds.y2)
        return nullptr;
    // Row bytes may be negative (rows stored top-down), so step in signed 64-bit arithmetic.
    const long long offset =
        static_cast<long long>(y - _bounds.y1) * _rowBytes + static_cast<long long>(x - _bounds.x1) * _pixelBytes;
    // Data points at pixel (x1, y1). With bounds starting at (10, 20), 1600 row bytes and 16-byte
    // pixels, pixel (12, 23) lies at 3 * 1600 + 2 * 16 = 4832; with -1600 row bytes it lies at
    // -4768.
    return static_cast<const char*>(_pixelData) + offset;
}

void* Image::getPixelAddress(int x, int y)
{
    // The cast to const Image selects the const overload; without it this method would call itself
    // forever. Dropping const again is sound because the data is held as a non-const pointer.
    return const_cast<void*>(static_cast<const Image*>(this)->getPixelAddress(x, y));
}

// Clips

Clip::Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : _effect(effect), _clipName(name), _clipHandle(handle), _clipProps(props)
{
}

BitDepthEnum Clip::getPixelDepth() const
{
    // Asks the host on each call instead of keeping a copy, so the answer follows the clip's
    // current properties. A refused read throws.
    return Private::mapBitDepthStringToEnum(_clipProps.propGetString(kOfxImageEffectPropPixelDepth));
}

PixelComponentEnum Clip::getPixelComponents() const
{
    return Private::mapPixelComponentStringToEnum(_clipProps.propGetString(kOfxImageEffectPropComponents));
}

PreMultiplicationEnum Clip::getPreMultiplication() const
{
    return Private::mapPreMultiplicationStringToEnum(_clipProps.propGetString(kOfxImageEffectPropPreMultiplication));
}

double Clip::getPixelAspectRatio() const
{
    // The bare false picks the overload that reads index 0 without throwing. A literal 0 in its
    // place would be taken as the index and bring the throwing default back.
    const double par = _clipProps.propGetDouble(kOfxImagePropPixelAspectRatio, false);
    return par > 0.0 ? par : 1.0;
}

// Clip preferences

// Only a host that supports clips of differing pixel aspects defines the property; any other keeps
// every clip at the project's aspect, so a refused set changes nothing and is no error.
void ClipPreferencesSetter::setPixelAspectRatio(Clip& clip, double par)
{
    // The property name is built per clip: a clip called "Source" gives
    // "OfxImageClipPropPAR_Source". The flag below is set even if the host refuses the value.
    _outArgs.propSetDouble(("OfxImageClipPropPAR_" + clip.name()).c_str(), par, 0, false);
    _doneSomething = true;
}

void ClipPreferencesSetter::setOutputPremultiplication(PreMultiplicationEnum v)
{
    // Unlike the aspect setter, this write throws when refused, so the flag is set only after the
    // host has accepted the value.
    _outArgs.propSetString(kOfxImageEffectPropPreMultiplication, Private::mapPreMultiplicationEnumToString(v));
    _doneSomething = true;
}

void ClipPreferencesSetter::setOutputFrameVarying(bool v)
{
    _outArgs.propSetInt(kOfxImageEffectFrameVarying, v ? 1 : 0);
    _doneSomething = true;
}

Image* Clip::fetchImage(double t)
{
    OfxPropertySetHandle props = nullptr;
    // The null region leaves the choice of area to the host.
    OfxStatus stat = effects().clipGetImage(_clipHandle, t, nullptr, &props);
    // Plain failure is how the host says there is no image at this time, so it becomes null; other
    // error statuses go on to throw.
    if (stat == kOfxStatFailed)
        return nullptr;
    throwSuiteStatusException(stat);
    // If the Image constructor throws, its destructor does not run, so the release has to happen
    // here. After a successful construction the destructor does it, and either way the image is
    // released once.
    try {
        return new Image(props);
    } catch (...) {
        // The image was handed out; give it back before the failure travels on.
        effects().clipReleaseImage(props);
        throw;
    }
}

// Effect instances

ImageEffect::ImageEffect(OfxImageEffectHandle handle) : _effectHandle(handle)
{
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effects().getPropertySet(handle, &props));
    _effectProps.propSetHandle(props);
    // An unknown context string throws here, before the instance has been made known to the host.
    _context = Private::mapContextStringToEnum(_effectProps.propGetString(kOfxImageEffectPropContext));
    OfxParamSetHandle paramSet = nullptr;
    throwSuiteStatusException(effects().getParamSet(handle, &paramSet));
    setParamSetHandle(paramSet);
    // Done last, so that a constructor failing earlier leaves no pointer to a dead object with the
    // host. The stored value is an ImageEffect pointer, and code reading it back must cast to that
    // type, not to a derived class.
    _effectProps.propSetPointer(kOfxPropInstanceData, this);
}

ImageEffect::~ImageEffect()
{
    // Clears the instance pointer so the host cannot hand back a destroyed object. Passing false
    // silences a refusal, and the catch keeps anything else from leaving the destructor.
    try {
        _effectProps.propSetPointer(kOfxPropInstanceData, nullptr, false);
    } catch (...) {
    }
}

// Repeated requests for a name return the same Clip, owned by this effect and valid until it is
// destroyed. A name the host rejects throws and leaves no entry behind.
Clip* ImageEffect::fetchClip(const std::string& name)
{
    auto it = _fetchedClips.find(name);
    if (it != _fetchedClips.end())
        return it->second.get();
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effects().clipGetHandle(_effectHandle, name.c_str(), &clip, &props));
    Clip* c = new Clip(this, name, clip, props);
    _fetchedClips[name].reset(c);
    return c;
}

bool ImageEffect::abort() const { return effects().abort(_effectHandle) != 0; }

// The text always travels as the argument of "%s": a message may hold a '%' (a file name, say)
// that the host must not read as a format. Persistent messages are version 2 of the message suite;
// a host with only version 1 (or whose version 2 says it lacks the feature) still shows the text as
// an ordinary message, and a host with neither leaves the caller to report failure otherwise.
Message::MessageReplyEnum ImageEffect::setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                            const std::string& msg)
{
    const char* typeText = messageTypeString(type);
    const OfxMessageSuiteV2* v2 = Private::gMessageSuiteV2;
    if (v2 && v2->setPersistentMessage) {
        const OfxStatus stat = v2->setPersistentMessage(_effectHandle, typeText, id.c_str(), "%s", msg.c_str());
        // Only these two answers fall through to version 1. Any other failure is returned as it
        // is, so a message is not sent twice.
        if (stat != kOfxStatErrMissingHostFeature && stat != kOfxStatErrUnsupported)
            return mapReply(stat);
    }
    const OfxMessageSuiteV1* v1 = Private::gMessageSuiteV1;
    if (v1 && v1->message)
        return mapReply(v1->message(_effectHandle, typeText, id.c_str(), "%s", msg.c_str()));
    return Message::eMessageReplyFailed;
}

// Without version 2 nothing stays on show, so there is nothing to clear.
Message::MessageReplyEnum ImageEffect::clearPersistentMessage()
{
    const OfxMessageSuiteV2* v2 = Private::gMessageSuiteV2;
    if (!v2 || !v2->clearPersistentMessage)
        return Message::eMessageReplyOK;
    const OfxStatus stat = v2->clearPersistentMessage(_effectHandle);
    // The same two codes made setPersistentMessage fall back to an ordinary message, so here too
    // they mean nothing was left on show.
    if (stat == kOfxStatErrMissingHostFeature || stat == kOfxStatErrUnsupported)
        return Message::eMessageReplyOK;
    return mapReply(stat);
}

// The project's geometry is optional for a host: absent, it reads as 0 (size, offset, extent) or 1
// (pixel aspect), and the caller decides what stands in for it.
OfxPointD ImageEffect::getProjectSize() const { return pointOf(_effectProps, kOfxImageEffectPropProjectSize); }

OfxPointD ImageEffect::getProjectOffset() const { return pointOf(_effectProps, kOfxImageEffectPropProjectOffset); }

OfxPointD ImageEffect::getProjectExtent() const { return pointOf(_effectProps, kOfxImageEffectPropProjectExtent); }

double ImageEffect::getProjectPixelAspectRatio() const
{
    const double par = _effectProps.propGetDouble(kOfxImageEffectPropProjectPixelAspectRatio, false);
    // Zero, negative and NaN all fail the comparison and become square pixels, so callers can
    // divide by the result.
    return par > 0.0 ? par : 1.0;
}

// By default the effect has to be rendered; the clip and time outputs are left untouched and mean
// nothing when the answer is false.
bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }

// Sets nothing, so didSomething() stays false and the host's defaults stand.
void ImageEffect::getClipPreferences(ClipPreferencesSetter&) { }

// Parameter changes are ignored unless a derived effect overrides this.
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) { }

}  // namespace OFX
