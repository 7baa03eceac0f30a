// The properties this host gives each kind of object, with their defaults,
// dimensions and access. A property a plug-in sets must be one of these; the
// values of enumerated string properties must be one of their listed values.
#include <cfloat>
#include <climits>

#include "host/Objects.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::host {
namespace {

// These lists become the allowed values of string properties, compared by exact match when the
// plug-in writes, so a value missing here is refused by the property suite. The host's own
// definitions and setters do not consult them.
const std::vector<std::string> kGpuSupport = {"false", "true", "needed"};
const std::vector<std::string> kTrueFalse = {"false", "true"};
// This is the vocabulary a descriptor may use, which is wider than what the host offers:
// defineHostProperties lists just the filter and general contexts. The same holds for the depths
// and components below, where the host lists float and RGBA.
const std::vector<std::string> kContexts = {kOfxImageEffectContextGenerator,  kOfxImageEffectContextFilter,
                                            kOfxImageEffectContextTransition, kOfxImageEffectContextPaint,
                                            kOfxImageEffectContextGeneral,    kOfxImageEffectContextRetimer};
const std::vector<std::string> kDepths = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                          kOfxBitDepthFloat};
const std::vector<std::string> kComponents = {kOfxImageComponentNone, kOfxImageComponentRGBA, kOfxImageComponentRGB,
                                              kOfxImageComponentAlpha};
// As a fixed dimension this lets the plug-in grow the list one value at a time: with two values
// stored, setting index 2 appends and index 3 is refused.
const int N = -1;  // variable dimension

// Gives all three labels the same starting text and leaves them writable, so a plug-in that sets
// one does not change the other two.
void labels(PropertySet& p, const std::string& name)
{
    p.defineString(kOfxPropLabel, {name});
    p.defineString(kOfxPropShortLabel, {name});
    p.defineString(kOfxPropLongLabel, {name});
}

}  // namespace

void defineHostProperties(PropertySet& p)
{
    // The flag is passed as pluginWritable, so false is what makes a property read-only to the
    // plug-in. Host-side setters ignore it.
    const bool ro = false;
    p.defineString(kOfxPropType, {kOfxTypeImageEffectHost}, ro);
    p.defineString(kOfxPropName, {"com.lumbra.render"}, ro);
    p.defineString(kOfxPropLabel, {"Lumbra Render"}, ro);
    // The variable dimension has no effect on the plug-in's side here, because read-only is
    // checked before any index or count.
    p.defineInt(kOfxPropVersion, {1, 0, 0}, ro, N);
    p.defineString(kOfxPropVersionLabel, {"1.0"}, ro);
    p.defineInt(kOfxPropAPIVersion, {1, 4}, ro, N);
    p.defineInt(kOfxImageEffectHostPropIsBackground, {1}, ro);
    p.defineInt(kOfxImageEffectPropSupportsOverlays, {0}, ro);
    p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1}, ro);
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1}, ro);
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0}, ro);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0}, ro);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0}, ro);
    p.defineInt(kOfxImageEffectPropSetableFrameRate, {0}, ro);
    p.defineInt(kOfxImageEffectPropSetableFielding, {0}, ro);
    p.defineInt(kOfxImageEffectInstancePropSequentialRender, {0}, ro);
    p.defineInt(kOfxImageEffectPropRenderQualityDraft, {0}, ro);
    p.defineString(kOfxImageEffectHostPropNativeOrigin, {kOfxHostNativeOriginBottomLeft}, ro);
    p.defineInt(kOfxParamHostPropSupportsCustomInteract, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsStringAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsChoiceAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsBooleanAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsCustomAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsStrChoice, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsStrChoiceAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropSupportsParametricAnimation, {0}, ro);
    p.defineInt(kOfxParamHostPropMaxParameters, {-1}, ro);
    p.defineInt(kOfxParamHostPropMaxPages, {-1}, ro);
    p.defineInt(kOfxParamHostPropPageRowColumnCount, {0, 0}, ro, 2);
    // A plug-in reads these three lists to learn what the host offers. They are variable in length
    // so that entries can be added without changing a dimension.
    p.defineString(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA}, ro, N);
    p.defineString(kOfxImageEffectPropSupportedContexts, {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral},
                   ro, N);
    p.defineString(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat}, ro, N);
    p.definePointer(kOfxPropHostOSHandle, nullptr, ro);
    // The host announces CPU rendering and no GPU path. These entries need no allowed list, since
    // the plug-in cannot write them.
    p.defineString(kOfxImageEffectPropMetalRenderSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropOpenCLSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropCudaRenderSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropCudaStreamSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"}, ro);
    p.defineString(kOfxImageEffectPropCPURenderSupported, {"true"}, ro);
}

// Sets up what a plug-in may fill in while it describes itself. Values start at the defaults given
// here, so a property the plug-in leaves alone still reads as something definite, except for the
// variable lists that start empty.
void defineEffectDescriptorProperties(PropertySet& p, const std::string& bundlePath)
{
    p.defineString(kOfxPropType, {kOfxTypeImageEffect}, false);
    labels(p, "");
    p.defineInt(kOfxPropVersion, {}, true, N);
    p.defineString(kOfxPropVersionLabel, {""});
    p.defineString(kOfxPropPluginDescription, {""});
    p.defineString(kOfxImageEffectPluginPropGrouping, {""});
    // The define call returns a reference to the stored property, which lets the allowed list be
    // attached in the same statement. The list must be attached after the definition, because
    // defining a name again resets its allowed list.
    p.defineString(kOfxImageEffectPropSupportedContexts, {}, true, N).allowed = kContexts;
    p.defineString(kOfxImageEffectPropSupportedPixelDepths, {}, true, N).allowed = kDepths;
    p.defineInt(kOfxImageEffectPluginPropSingleInstance, {0});
    p.defineInt(kOfxImageEffectPluginPropHostFrameThreading, {1});
    p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1});
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1});
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
    p.defineInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    // The starting value is not tested against the allowed list, so when editing either one keep
    // the default among the listed values.
    p.defineString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe}).allowed = {
        kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe, kOfxImageEffectRenderFullySafe};
    p.defineString(kOfxImageEffectPropNoSpatialAwareness, {"false"}).allowed = kTrueFalse;
    p.defineString(kOfxImageEffectPropClipPreferencesSlaveParam, {}, true, N);
    p.defineInt(kOfxImageEffectInstancePropSequentialRender, {0});
    p.defineInt(kOfxImageEffectPluginPropObsolete, {0});
    // The plug-in can store overlay pointers here although the host reports no overlay support.
    // They are kept as plain pointers and this code never follows them.
    p.definePointer(kOfxImageEffectPluginPropOverlayInteractV1, nullptr);
    p.definePointer(kOfxImageEffectPluginPropOverlayInteractV2, nullptr);
    // Two strings are stored from the start because the dimension is fixed at two: the suite
    // overwrites existing elements of a fixed property and relies on their being there.
    p.defineString(kOfxPropIcon, {"", ""}, true, 2);
    // The path comes from the host and is read-only to the plug-in.
    p.defineString(kOfxPluginPropFilePath, {bundlePath}, false);
    p.defineString(kOfxImageEffectPropMetalRenderSupported, {"false"}).allowed = kGpuSupport;
    p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {"false"}).allowed = kGpuSupport;
    // This one takes only true or false, so \"needed\" is refused here while the render properties
    // around it accept it.
    p.defineString(kOfxImageEffectPropOpenCLSupported, {"false"}).allowed = kTrueFalse;
    p.defineString(kOfxImageEffectPropCudaRenderSupported, {"false"}).allowed = kGpuSupport;
    p.defineString(kOfxImageEffectPropCudaStreamSupported, {"false"}).allowed = kGpuSupport;
    p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"}).allowed = kGpuSupport;
    p.defineString(kOfxOpenGLPropPixelDepth, {}, true, N).allowed = kDepths;
    p.defineString(kOfxImageEffectPropCPURenderSupported, {"true"}).allowed = kTrueFalse;
    // The parameter set's properties are the effect's own.
    p.defineString(kOfxPluginPropParamPageOrder, {}, true, N);
    p.defineInt(kOfxPropParamSetNeedsSyncing, {0});
}

// Type and name are fixed by the host. The labels start as the clip's name, and the component list
// starts empty for the plug-in to fill.
void defineClipDescriptorProperties(PropertySet& p, const std::string& name)
{
    p.defineString(kOfxPropType, {kOfxTypeClip}, false);
    p.defineString(kOfxPropName, {name}, false);
    labels(p, name);
    p.defineString(kOfxImageEffectPropSupportedComponents, {}, true, N).allowed = kComponents;
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1});
    p.defineInt(kOfxImageClipPropIsMask, {0});
    p.defineInt(kOfxImageClipPropOptional, {0});
    p.defineString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled}).allowed = {
        kOfxImageFieldBoth, kOfxImageFieldSingle, kOfxImageFieldDoubled};
}

// Returns how many values a parameter of this type holds. Zero means it holds none, and that
// covers groups, pages and push buttons as well as any type string not listed, so callers must
// tell those cases apart themselves.
int paramDimension(const std::string& t)
{
    if (t == kOfxParamTypeInteger || t == kOfxParamTypeDouble || t == kOfxParamTypeBoolean ||
        t == kOfxParamTypeChoice || t == kOfxParamTypeString || t == kOfxParamTypeCustom)
        return 1;
    if (t == kOfxParamTypeDouble2D || t == kOfxParamTypeInteger2D)
        return 2;
    if (t == kOfxParamTypeDouble3D || t == kOfxParamTypeInteger3D || t == kOfxParamTypeRGB)
        return 3;
    if (t == kOfxParamTypeRGBA)
        return 4;
    return 0;
}

// Booleans and choices count as numeric because their dimension is 1 and they are stored as ints.
// RGBA gives 4 and passes, while a group gives 0 and fails.
bool paramIsNumeric(const std::string& t)
{
    return paramDimension(t) > 0 && t != kOfxParamTypeString && t != kOfxParamTypeCustom;
}

// Decides whether default values are kept as ints or doubles, so a type added here changes which
// typed suite calls work on its default.
bool paramIsIntegral(const std::string& t)
{
    return t == kOfxParamTypeInteger || t == kOfxParamTypeInteger2D || t == kOfxParamTypeInteger3D ||
           t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice;
}

// Builds the property set for one parameter, adding groups of properties as the type calls for
// them and returning early once a type has all it needs. The properties present therefore depend
// on the type, and code that looks one up must expect it to be absent.
bool defineParamDescriptorProperties(PropertySet& p, const std::string& name, const std::string& type)
{
    const bool isGroup = type == kOfxParamTypeGroup, isPage = type == kOfxParamTypePage,
               isButton = type == kOfxParamTypePushButton;
    const int dim = paramDimension(type);
    // An unsupported type is turned down before anything is defined, so the set is left untouched
    // when the result is false.
    if (dim == 0 && !isGroup && !isPage && !isButton)
        return false;

    p.defineString(kOfxPropType, {kOfxTypeParameter}, false);
    p.defineString(kOfxPropName, {name}, false);
    p.defineString(kOfxParamPropType, {type}, false);
    // The script name starts equal to the parameter's name but stays writable, unlike the name
    // itself.
    p.defineString(kOfxParamPropScriptName, {name});
    labels(p, name);
    p.defineString(kOfxParamPropHint, {""});
    p.defineInt(kOfxParamPropSecret, {0});
    p.defineInt(kOfxParamPropEnabled, {1});
    p.defineString(kOfxParamPropParent, {""});
    p.definePointer(kOfxParamPropDataPtr, nullptr);
    p.defineString(kOfxPropIcon, {"", ""}, true, 2);
    // Layout hints come from a host extension, which hosts without it refuse.
    p.defineInt(kOfxParamPropLayoutHint, {kOfxParamPropLayoutHintNormal}).extension = true;
    // The extension mark makes a successful write by the plug-in call noteExtensionUse. Defining
    // the property here does not.
    p.defineInt(kOfxParamPropLayoutPadWidth, {0}).extension = true;
    // Groups and pages leave here, so they get no undo, evaluation, animation or default value
    // properties.
    if (isGroup) {
        p.defineInt(kOfxParamPropGroupOpen, {1});
        return true;
    }
    if (isPage) {
        p.defineString(kOfxParamPropPageChild, {}, true, N);
        return true;
    }
    // Push buttons have no value but take part in undo and evaluation like values do.
    p.defineInt(kOfxParamPropEvaluateOnChange, {1});
    p.defineInt(kOfxParamPropCanUndo, {1});
    if (isButton)
        return true;

    // Doubles of every dimension and colours take the first branch and animate. The three integer
    // types are let in by the second. Booleans, choices, strings and custom parameters give 0,
    // which agrees with the animation support the host reports for them.
    const bool animates =
        paramIsNumeric(type) && !paramIsIntegral(type)
            ? true
            : (type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D);
    p.defineInt(kOfxParamPropAnimates, {animates ? 1 : 0});
    // These two are state the host reports, so the plug-in can read them but not set them.
    p.defineInt(kOfxParamPropIsAnimating, {0}, false);
    p.defineInt(kOfxParamPropIsAutoKeying, {0}, false);
    p.defineInt(kOfxParamPropPersistant, {1});
    p.defineString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange}).allowed = {
        kOfxParamInvalidateValueChange, kOfxParamInvalidateValueChangeToEnd, kOfxParamInvalidateAll};
    p.defineInt(kOfxParamPropPluginMayWrite, {0});
    p.defineString(kOfxParamInterpType, {"OfxParamInterpTypeLinear"});

    // Strings and custom parameters have one text default and no range. Only the string type gets
    // a mode and the file path flag.
    if (type == kOfxParamTypeString || type == kOfxParamTypeCustom) {
        p.defineString(kOfxParamPropDefault, {""});
        if (type == kOfxParamTypeString) {
            p.defineString(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine}).allowed = {
                kOfxParamStringIsSingleLine,    kOfxParamStringIsMultiLine, kOfxParamStringIsFilePath,
                kOfxParamStringIsDirectoryPath, kOfxParamStringIsLabel,     kOfxParamStringIsRichTextFormat};
            p.defineInt(kOfxParamPropStringFilePathExists, {1});
        }
        return true;
    }
    if (paramIsIntegral(type)) {
        // The parentheses matter: they make dim copies of the value, so a 3D integer gets {0, 0,
        // 0}. Braces would make a two-element list of dim and 0, which would not match the fixed
        // dimension.
        p.defineInt(kOfxParamPropDefault, std::vector<int>(dim, 0), true, dim);
        if (type == kOfxParamTypeChoice) {
            // The options start empty and the plug-in appends them. Choices and booleans get no
            // minimum or maximum.
            p.defineString(kOfxParamPropChoiceOption, {}, true, N);
            p.defineInt(kOfxParamPropChoiceOrder, {}, true, N);
        } else if (type != kOfxParamTypeBoolean) {
            // The full int range means no limit until the plug-in narrows it, for the real bounds
            // and the display bounds alike.
            p.defineInt(kOfxParamPropMin, std::vector<int>(dim, INT_MIN), true, dim);
            p.defineInt(kOfxParamPropMax, std::vector<int>(dim, INT_MAX), true, dim);
            p.defineInt(kOfxParamPropDisplayMin, std::vector<int>(dim, INT_MIN), true, dim);
            p.defineInt(kOfxParamPropDisplayMax, std::vector<int>(dim, INT_MAX), true, dim);
        }
    } else {
        // Colours start with a range of 0 to 1 in each channel; other doubles start unbounded.
        const bool colour = type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
        p.defineDouble(kOfxParamPropDefault, std::vector<double>(dim, 0.0), true, dim);
        // The lower bound is -DBL_MAX because DBL_MIN is the smallest positive normal value, not
        // the most negative one.
        p.defineDouble(kOfxParamPropMin, std::vector<double>(dim, colour ? 0.0 : -DBL_MAX), true, dim);
        p.defineDouble(kOfxParamPropMax, std::vector<double>(dim, colour ? 1.0 : DBL_MAX), true, dim);
        p.defineDouble(kOfxParamPropDisplayMin, std::vector<double>(dim, colour ? 0.0 : -DBL_MAX), true, dim);
        p.defineDouble(kOfxParamPropDisplayMax, std::vector<double>(dim, colour ? 1.0 : DBL_MAX), true, dim);
        // Colour parameters do not have these properties at all, so a plug-in that sets an
        // increment on an RGB parameter is told there is no such property.
        if (!colour) {
            p.defineDouble(kOfxParamPropIncrement, {1.0});
            p.defineInt(kOfxParamPropDigits, {2});
            p.defineString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain}).allowed = {
                kOfxParamDoubleTypePlain,        kOfxParamDoubleTypeAngle,
                kOfxParamDoubleTypeScale,        kOfxParamDoubleTypeTime,
                kOfxParamDoubleTypeAbsoluteTime, kOfxParamDoubleTypeX,
                kOfxParamDoubleTypeXAbsolute,    kOfxParamDoubleTypeY,
                kOfxParamDoubleTypeYAbsolute,    kOfxParamDoubleTypeXY,
                kOfxParamDoubleTypeXYAbsolute};
            p.defineString(kOfxParamPropDefaultCoordinateSystem, {"OfxParamCoordinatesCanonical"}).allowed = {
                "OfxParamCoordinatesCanonical", "OfxParamCoordinatesNormalised"};
            // Only the one-dimensional double has a time marker; the 2D and 3D types lack the
            // property.
            if (type == kOfxParamTypeDouble)
                p.defineInt(kOfxParamPropShowTimeMarker, {0});
        }
    }
    // One label per component: a 2D type gets x and y, RGBA gets r, g, b and a. The only
    // four-component type is a colour, so the three-entry x, y, z table is not indexed past its
    // end. A new four-component type would break that.
    if (dim > 1) {
        static const char* const kXyz[] = {"x", "y", "z"};
        static const char* const kRgba[] = {"r", "g", "b", "a"};
        const bool colour = type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
        std::vector<std::string> dl;
        for (int i = 0; i < dim; ++i)
            dl.push_back(colour ? kRgba[i] : kXyz[i]);
        p.defineString(kOfxParamPropDimensionLabel, dl, true, dim);
    }
    return true;
}

// Defines an effect instance's properties from scratch, with no values taken from the descriptor.
// The project geometry and timing are starting values that the plug-in can only read; the host can
// replace them through the set's own setters.
void defineEffectInstanceProperties(PropertySet& p, const std::string& context, void* pluginHandle)
{
    const bool ro = false;
    p.defineString(kOfxPropType, {kOfxTypeImageEffectInstance}, ro);
    p.defineString(kOfxImageEffectPropContext, {context}, ro);
    // Writable so that the plug-in can hang its own data on the instance. The set stores the bare
    // pointer and does not free it.
    p.definePointer(kOfxPropInstanceData, nullptr);
    p.defineDouble(kOfxImageEffectPropProjectSize, {1920, 1080}, ro, 2);
    p.defineDouble(kOfxImageEffectPropProjectOffset, {0, 0}, ro, 2);
    p.defineDouble(kOfxImageEffectPropProjectExtent, {1920, 1080}, ro, 2);
    p.defineDouble(kOfxImageEffectPropProjectPixelAspectRatio, {1.0}, ro);
    p.defineDouble(kOfxImageEffectInstancePropEffectDuration, {1.0}, ro);
    p.defineDouble(kOfxImageEffectPropFrameRate, {24.0}, ro);
    p.defineInt(kOfxPropIsInteractive, {0}, ro);
    p.defineInt(kOfxImageEffectInstancePropSequentialRender, {0});
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1});
    p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"}).allowed = kGpuSupport;
    p.definePointer(kOfxImageEffectPropPluginHandle, pluginHandle, ro);
    // The page order is read-only and empty here, whereas on the descriptor the plug-in may write
    // it.
    p.defineString(kOfxPluginPropParamPageOrder, {}, ro, N);
    p.defineInt(kOfxPropParamSetNeedsSyncing, {0});
}

// Turns a set that already holds a clip's descriptor properties into that of a clip instance. When
// it returns, every property in the set is read-only to the plug-in: the existing ones are
// switched here and the added ones are defined that way.
void makeClipInstanceProperties(PropertySet& p)
{
    // The cast is needed because all() hands out a const view; the set itself is not const, so
    // changing its elements is well defined. The loop changes a flag only, so values set on the
    // descriptor remain readable.
    for (const Property& prop : p.all())
        const_cast<Property&>(prop).pluginWritable = false;
    const bool ro = false;
    // If one of these names is already in the set, its definition and value are replaced, so
    // values the host wants to differ must be set after this call.
    p.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, ro);
    p.defineString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA}, ro);
    p.defineString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat}, ro);
    p.defineString(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA}, ro);
    p.defineString(kOfxImageEffectPropPreMultiplication, {kOfxImageUnPreMultiplied}, ro);
    p.defineDouble(kOfxImagePropPixelAspectRatio, {1.0}, ro);
    p.defineDouble(kOfxImageEffectPropFrameRate, {24.0}, ro);
    p.defineDouble(kOfxImageEffectPropFrameRange, {0.0, 0.0}, ro, 2);
    p.defineDouble(kOfxImageEffectPropUnmappedFrameRate, {24.0}, ro);
    p.defineDouble(kOfxImageEffectPropUnmappedFrameRange, {0.0, 0.0}, ro, 2);
    p.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone}, ro);
    p.defineInt(kOfxImageClipPropConnected, {1}, ro);
    p.defineInt(kOfxImageClipPropContinuousSamples, {0}, ro);
}

// Turns a set that holds a parameter's descriptor properties into that of an instance. Unlike for
// clips, only the listed properties are locked, so the plug-in can still change such things as
// labels, hint, ranges and the enabled state.
void makeParamInstanceProperties(PropertySet& p)
{
    static const char* const kFixed[] = {kOfxPropType,
                                         kOfxPropName,
                                         kOfxParamPropType,
                                         kOfxParamPropScriptName,
                                         kOfxParamPropAnimates,
                                         kOfxParamPropDoubleType,
                                         kOfxParamPropParent,
                                         kOfxParamPropPersistant,
                                         kOfxParamPropCanUndo,
                                         kOfxParamPropPageChild,
                                         kOfxParamPropGroupOpen,
                                         kOfxParamPropDefaultCoordinateSystem,
                                         kOfxParamPropCacheInvalidation,
                                         kOfxParamPropIsAnimating,
                                         kOfxParamPropIsAutoKeying};
    // This changes an existing value and does nothing if the type property is absent, so the
    // definitions have to be in place first.
    p.setString(kOfxPropType, {kOfxTypeParameterInstance});
    // The lookup can fail legitimately, since the properties depend on the parameter type: a page
    // has no double type and a string has no page children.
    for (const char* name : kFixed)
        if (Property* prop = p.find(name))
            prop->pluginWritable = false;
    // Clears the marks left by writes to the descriptor, so that a mark seen later comes from a
    // write made after this point.
    for (const Property& prop : p.all())
        const_cast<Property&>(prop).setByPlugin = false;
}

}  // namespace lumbra::host
