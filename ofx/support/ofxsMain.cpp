// The exported entry points and the action dispatch. Every action runs inside one try block:
// nothing thrown by the plug-in or by this layer may cross into the host, it becomes a status.
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "ofxGPURender.h"
#include "ofxsImageEffect.h"
#include "ofxsSuites.h"

namespace OFX {
namespace Private {

// Only the suite pointers follow the load count: the first load fills them and the last unload
// clears them, while gHost stays set so that a later load can fetch again. The message and
// multithread suites may be null even after a successful load, so test them before use.
OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gPropSuite = nullptr;
const OfxImageEffectSuiteV1* gEffectSuite = nullptr;
const OfxParameterSuiteV1* gParamSuite = nullptr;
const OfxMessageSuiteV1* gMessageSuiteV1 = nullptr;
const OfxMessageSuiteV2* gMessageSuiteV2 = nullptr;
const OfxMultiThreadSuiteV1* gMultiThreadSuite = nullptr;

namespace {

// Two views of the same factories: plugins is what the host enumerates by index, byUid is what
// mainEntryStr searches on each action. The factory pointers are borrowed, and nothing here
// deletes them.
struct Registry {
    PluginFactoryArray factories;
    std::vector<OfxPlugin> plugins;
    std::map<std::string, PluginFactory*> byUid;
};

// Each plug-in record carries this same function, so all plug-ins of the binary share one host
// pointer and the last call wins.
void setHost(OfxHost* host) { gHost = host; }

// A static object, not a pointer kept for ever: a host that unloads the bundle runs its
// destructor (dlclose runs the binary's static destructors), so load and unload cycles leak
// nothing. The factories it points to are static objects of the plug-in.
Registry makeRegistry()
{
    Registry reg;
    Plugin::getPluginIDs(reg.factories);
    // UIDs must be distinct: with a duplicate, both factories get a record in plugins, but the
    // later one replaces the earlier in byUid and receives the actions of both.
    for (PluginFactory* f : reg.factories) {
        reg.byUid[f->getUID()] = f;
        // The identifier string belongs to the factory, which lives as long as the binary.
        reg.plugins.push_back(OfxPlugin{kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, f->getID().c_str(),
                                        f->getMajorVersion(), f->getMinorVersion(), &setHost, f->getMainEntry()});
    }
    return reg;
}

Registry& registry()
{
    // Built on first use; concurrent first callers wait for a single construction. If makeRegistry
    // throws, r stays unbuilt and the next call tries again.
    static Registry r = makeRegistry();
    return r;
}

// Counts loads over all plug-ins of the binary, because they share the suite pointers. With two
// plug-ins, the loads take it to 1 and 2, the unloads to 1 and 0, and the suites are dropped only
// at 0.
int gLoadCount = 0;

// A missing host, a host without a fetch function and a refused suite all end as null. For a
// required suite that becomes HostInadequate, which mainEntryStr turns into
// kOfxStatErrMissingHostFeature; an optional one is returned as null for its users to check.
const void* fetchSuite(const char* name, int version, bool optional)
{
    const void* suite = (gHost && gHost->fetchSuite) ? gHost->fetchSuite(gHost->host, name, version) : nullptr;
    if (!suite && !optional)
        throw Exception::HostInadequate(name);
    return suite;
}

void loadAction(PluginFactory& factory)
{
    // The test sees the count before the increment, so only the load that finds 0 fetches the
    // suites.
    if (gLoadCount++ == 0) {
        try {
            gPropSuite = static_cast<const OfxPropertySuiteV1*>(fetchSuite(kOfxPropertySuite, 1, false));
            gEffectSuite = static_cast<const OfxImageEffectSuiteV1*>(fetchSuite(kOfxImageEffectSuite, 1, false));
            gParamSuite = static_cast<const OfxParameterSuiteV1*>(fetchSuite(kOfxParameterSuite, 1, false));
            gMessageSuiteV1 = static_cast<const OfxMessageSuiteV1*>(fetchSuite(kOfxMessageSuite, 1, true));
            gMessageSuiteV2 = static_cast<const OfxMessageSuiteV2*>(fetchSuite(kOfxMessageSuite, 2, true));
            gMultiThreadSuite = static_cast<const OfxMultiThreadSuiteV1*>(fetchSuite(kOfxMultiThreadSuite, 1, true));
        } catch (...) {
            // Back to 0, so that the next load fetches again instead of taking the suites as
            // present.
            gLoadCount = 0;
            throw;
        }
    }
    // Runs after the fetch, so the plug-in's own load code can already call the suites.
    factory.load();
}

void unloadAction(PluginFactory& factory)
{
    // Must come before the pointers are cleared, since the plug-in's unload code may still use the
    // suites.
    factory.unload();
    // The first test keeps an unmatched unload from taking the count to -1, where the next load
    // would not see 0 and would skip the fetch.
    if (gLoadCount > 0 && --gLoadCount == 0) {
        gPropSuite = nullptr;
        gEffectSuite = nullptr;
        gParamSuite = nullptr;
        gMessageSuiteV1 = nullptr;
        gMessageSuiteV2 = nullptr;
        gMultiThreadSuite = nullptr;
    }
}

// Gets from the host's effect handle to our object through the instance-data pointer in the
// effect's property set. That pointer travels as void*, so it must have been stored as an
// ImageEffect*; a derived pointer could differ in address. Null means no instance is attached and
// leaves as kOfxStatErrBadHandle.
ImageEffect* instanceOf(const void* handle)
{
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(gEffectSuite->getPropertySet((OfxImageEffectHandle)handle, &props));
    auto* effect = static_cast<ImageEffect*>(PropertySet(props).propGetPointer(kOfxPropInstanceData));
    if (!effect)
        throw Exception::Suite(kOfxStatErrBadHandle);
    return effect;
}

// The field is optional: a host that leaves it out gets eFieldNone, and the empty string never
// reaches the mapping.
FieldEnum fieldOf(const PropertySet& args)
{
    const std::string field = args.propGetString(kOfxImageEffectPropFieldToRender, false);
    return field.empty() ? eFieldNone : mapFieldStringToEnum(field);
}

// A host that does not say renders at full resolution.
OfxPointD renderScaleOf(const PropertySet& args)
{
    // Both elements must be there; a host giving just one value is treated like one giving none.
    if (args.propGetDimension(kOfxImageEffectPropRenderScale, false) < 2)
        return OfxPointD{1.0, 1.0};
    return OfxPointD{args.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
                     args.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
}

// The indices 0 to 3 are x1, y1, x2, y2, the member order of OfxRectI. Unlike the scale, the
// window has no fallback value here.
OfxRectI renderWindowOf(const PropertySet& args)
{
    return OfxRectI{
        args.propGetInt(kOfxImageEffectPropRenderWindow, 0), args.propGetInt(kOfxImageEffectPropRenderWindow, 1),
        args.propGetInt(kOfxImageEffectPropRenderWindow, 2), args.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

OfxStatus renderAction(const void* handle, const PropertySet& in)
{
    // Looked up first, so a handle without an instance is reported before any argument is read.
    ImageEffect* effect = instanceOf(handle);
    RenderArguments args{};
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScaleOf(in);
    args.renderWindow = renderWindowOf(in);
    args.fieldToRender = fieldOf(in);
    // The GPU switches are newer than many hosts; absent means the host did not offer the GPU.
    args.isEnabledOpenCLRender = in.propGetInt(kOfxImageEffectPropOpenCLEnabled, false) != 0;
    args.isEnabledCudaRender = in.propGetInt(kOfxImageEffectPropCudaEnabled, false) != 0;
    args.isEnabledMetalRender = in.propGetInt(kOfxImageEffectPropMetalEnabled, false) != 0;
    args.pOpenCLCmdQ = in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, false);
    args.pCudaStream = in.propGetPointer(kOfxImageEffectPropCudaStream, false);
    args.pMetalCmdQ = in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, false);
    args.sequentialRenderStatus = in.propGetInt(kOfxImageEffectPropSequentialRenderStatus, false) != 0;
    args.interactiveRenderStatus = in.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, false) != 0;
    args.renderQualityDraft = in.propGetInt(kOfxImageEffectPropRenderQualityDraft, false) != 0;
    effect->render(args);
    return kOfxStatOK;
}

// Asks the effect whether its output equals one of its input clips. On yes, the clip's name and
// the time to take it from go to the host; otherwise the default reply has the host render as
// usual.
OfxStatus isIdentityAction(const void* handle, const PropertySet& in, PropertySet& out)
{
    ImageEffect* effect = instanceOf(handle);
    IsIdentityArguments args{};
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScaleOf(in);
    args.renderWindow = renderWindowOf(in);
    args.fieldToRender = fieldOf(in);
    Clip* identityClip = nullptr;
    // Starts at the requested time, so an effect that names only a clip means the same frame: at
    // time 10, the clip's frame 10.
    double identityTime = args.time;
    if (!effect->isIdentity(args, identityClip, identityTime) || !identityClip)
        return kOfxStatReplyDefault;
    out.propSetString(kOfxPropName, identityClip->name());
    out.propSetDouble(kOfxPropTime, identityTime);
    return kOfxStatOK;
}

// The setter writes straight into the host's out arguments and remembers whether it did; if the
// effect set nothing, the default reply leaves the host with its own preferences.
OfxStatus clipPreferencesAction(const void* handle, OfxPropertySetHandle outArgs)
{
    ImageEffect* effect = instanceOf(handle);
    ClipPreferencesSetter setter(outArgs);
    effect->getClipPreferences(setter);
    return setter.didSomething() ? kOfxStatOK : kOfxStatReplyDefault;
}

OfxStatus instanceChangedAction(const void* handle, const PropertySet& in)
{
    ImageEffect* effect = instanceOf(handle);
    InstanceChangedArgs args{};
    args.reason = mapInstanceChangedReasonStringToEnum(in.propGetString(kOfxPropChangeReason));
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScaleOf(in);
    // Only parameter changes are forwarded. A change of any other type, such as a clip, still
    // needs valid arguments above but calls nothing on the effect.
    if (in.propGetString(kOfxPropType) == kOfxTypeParameter)
        effect->changedParam(args, in.propGetString(kOfxPropName));
    return kOfxStatReplyDefault;
}

// Routes one action to the factory or to the instance behind handle. Taking action as std::string
// makes each comparison one of text, not of addresses. Load and unload stand before the suite
// check because load is what fills gEffectSuite; what follows the check may use that suite freely.
OfxStatus dispatch(PluginFactory& factory, const std::string& action, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs)
{
    PropertySet in(inArgs);
    PropertySet out(outArgs);
    if (action == kOfxActionLoad) {
        loadAction(factory);
        return kOfxStatOK;
    }
    if (action == kOfxActionUnload) {
        unloadAction(factory);
        return kOfxStatOK;
    }
    if (!gEffectSuite)
        return kOfxStatErrFatal;  // an action before load
    // Here and in describe-in-context the handle is a descriptor without an instance, so it is
    // wrapped directly and must not go through instanceOf.
    if (action == kOfxActionDescribe) {
        ImageEffectDescriptor desc((OfxImageEffectHandle)handle);
        factory.describe(desc);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionDescribeInContext) {
        ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext));
        ImageEffectDescriptor desc((OfxImageEffectHandle)handle);
        factory.describeInContext(desc, context);
        return kOfxStatOK;
    }
    if (action == kOfxActionCreateInstance) {
        // The context comes from the effect's own property set, not from inArgs as in
        // describe-in-context.
        OfxPropertySetHandle props = nullptr;
        throwSuiteStatusException(gEffectSuite->getPropertySet((OfxImageEffectHandle)handle, &props));
        ContextEnum context = mapContextStringToEnum(PropertySet(props).propGetString(kOfxImageEffectPropContext));
        // The instance registers itself with the host in its base constructor and is owned by
        // this layer from then on, until destroy-instance.
        factory.createInstance((OfxImageEffectHandle)handle, context);
        return kOfxStatOK;
    }
    if (action == kOfxActionDestroyInstance) {
        delete instanceOf(handle);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionRender)
        return renderAction(handle, in);
    if (action == kOfxImageEffectActionIsIdentity)
        return isIdentityAction(handle, in, out);
    if (action == kOfxActionInstanceChanged)
        return instanceChangedAction(handle, in);
    if (action == kOfxImageEffectActionGetClipPreferences)
        return clipPreferencesAction(handle, outArgs);
    // Actions not handled above get the default reply, which lets the host carry on with its
    // standard behaviour.
    return kOfxStatReplyDefault;
}

}  // namespace

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid)
{
    try {
        // Comes before dispatch, since building a std::string from a null action would be
        // undefined.
        if (!action || !uid)
            return kOfxStatErrBadHandle;
        // Inside the try block because the first call may build the registry, which allocates and
        // runs plug-in code.
        Registry& reg = registry();
        auto it = reg.byUid.find(uid);
        if (it == reg.byUid.end())
            return kOfxStatErrBadHandle;
        return dispatch(*it->second, action, handle, inArgs, outArgs);
    } catch (const Exception::Suite& e) {
        return e.status();
    } catch (const Exception::HostInadequate&) {
        return kOfxStatErrMissingHostFeature;
    } catch (const Exception::PropertyUnknownToHost&) {
        return kOfxStatErrMissingHostFeature;
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (const std::system_error& e) {
        // A thread that cannot start for want of resources (its stack is memory too) is the
        // host's memory problem as much as a failed allocation is.
        return e.code() == std::errc::resource_unavailable_try_again ? kOfxStatErrMemory : kOfxStatFailed;
    } catch (...) {
        return kOfxStatFailed;
    }
}

}  // namespace Private

// Returns 0 when the count is unknown: no suite, no function in it, or a failed call. Callers must
// treat 0 as "choose yourself", not as a number of threads.
unsigned MultiThread::getNumCPUs()
{
    unsigned n = 0;
    const OfxMultiThreadSuiteV1* suite = Private::gMultiThreadSuite;
    if (suite == nullptr || suite->multiThreadNumCPUs == nullptr || suite->multiThreadNumCPUs(&n) != kOfxStatOK)
        return 0;
    return n;
}

}  // namespace OFX

extern "C" {

// A failure while building the registry reads as no plug-ins.
OfxExport int OfxGetNumberOfPlugins(void)
{
    try {
        return static_cast<int>(OFX::Private::registry().plugins.size());
    } catch (...) {
        return 0;
    }
}

OfxExport OfxPlugin* OfxGetPlugin(int nth)
{
    try {
        auto& plugins = OFX::Private::registry().plugins;
        if (nth < 0 || static_cast<size_t>(nth) >= plugins.size())
            return nullptr;
        // The address stays good while the binary is loaded, because plugins is filled before the
        // registry is published and does not grow afterwards. With two plug-ins, 0 and 1 give
        // records; -1 and 2 give null.
        return &plugins[static_cast<size_t>(nth)];
    } catch (...) {
        return nullptr;
    }
}

// Called before anything else by hosts that know it; the same host reaches setHost again later.
OfxExport OfxStatus OfxSetHost(const OfxHost* host)
{
    // The cast is needed because gHost has the non-const type that setHost receives; this layer
    // only reads through it.
    OFX::Private::gHost = const_cast<OfxHost*>(host);
    return kOfxStatOK;
}
}
