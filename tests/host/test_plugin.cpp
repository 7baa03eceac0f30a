// A tiny image effect written straight against the OFX C ABI, used to drive
// the host library. It scales RGB by "gain", optionally inverts it, and
// answers identity at gain 1. Tests install a hook that runs at the start of
// every action, so a test can make the plug-in misbehave in one precise way.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ofxCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxProperty.h"

// A hook that returns kOfxStatReplyDefault lets the plug-in's own handler run afterwards. Another
// status is passed straight back to the host as the action's result, and the handler is skipped.
typedef OfxStatus (*HostTestHook)(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                  OfxPropertySetHandle outArgs);

namespace {

OfxHost* g_host = nullptr;
// The four suite pointers stay null until the load action fetches them. The handlers below use
// them unchecked, so load must have succeeded before describe, render and the others are called.
const OfxPropertySuiteV1* g_prop = nullptr;
const OfxImageEffectSuiteV1* g_effect = nullptr;
const OfxParameterSuiteV1* g_param = nullptr;
const OfxMessageSuiteV2* g_message = nullptr;
HostTestHook g_hook = nullptr;
// Counts calls of the exported OfxSetHost, not of the setHost stored in the plug-in struct, so a
// test can tell the two entry points apart.
int g_setHostCalls = 0;

OfxStatus describe(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle p;
    g_effect->getPropertySet(effect, &p);
    g_prop->propSetString(p, kOfxPropLabel, 0, "Host Test");
    g_prop->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Lumbra Tests");
    // One property holding two values: the last number before the string is the index, so filter
    // and general are both listed.
    g_prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    g_prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    g_prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    g_prop->propSetInt(p, kOfxImageEffectPropSupportsTiles, 0, 0);
    g_prop->propSetString(p, kOfxImageEffectPropMetalRenderSupported, 0, "true");
    return kOfxStatOK;
}

// Returns the new parameter's property set so that the caller can add a default, a range, a parent
// or choice options. The name is the key that param() looks up later; the label is just the
// displayed text.
OfxPropertySetHandle defineParam(OfxParamSetHandle ps, const char* type, const char* name, const char* label)
{
    OfxPropertySetHandle p = nullptr;
    g_param->paramDefine(ps, type, name, &p);
    g_prop->propSetString(p, kOfxPropLabel, 0, label);
    return p;
}

// The definitions don't depend on which context is being described, so the action's inArgs aren't
// passed in.
OfxStatus describeInContext(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle clip;
    g_effect->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
    g_prop->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    g_effect->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
    g_prop->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

    OfxParamSetHandle ps;
    g_effect->getParamSet(effect, &ps);
    OfxPropertySetHandle page = defineParam(ps, kOfxParamTypePage, "Controls", "Controls");
    OfxPropertySetHandle group = defineParam(ps, kOfxParamTypeGroup, "grpMain", "Main");
    g_prop->propSetInt(group, kOfxParamPropGroupOpen, 0, 0);
    OfxPropertySetHandle gain = defineParam(ps, kOfxParamTypeDouble, "gain", "Gain");
    // The default of 1.0 is the value isIdentity compares with, so an untouched gain leaves the
    // picture as it is.
    g_prop->propSetDouble(gain, kOfxParamPropDefault, 0, 1.0);
    g_prop->propSetDouble(gain, kOfxParamPropMin, 0, 0.0);
    g_prop->propSetDouble(gain, kOfxParamPropMax, 0, 4.0);
    g_prop->propSetString(gain, kOfxParamPropParent, 0, "grpMain");
    OfxPropertySetHandle invert = defineParam(ps, kOfxParamTypeBoolean, "invert", "Invert");
    g_prop->propSetString(invert, kOfxParamPropParent, 0, "grpMain");
    OfxPropertySetHandle mode = defineParam(ps, kOfxParamTypeChoice, "mode", "Mode");
    // The option index is the integer render() reads: 0 is Normal, 1 is Fail and 2 is Warn.
    // Reordering these strings means changing the tests on mode there.
    g_prop->propSetString(mode, kOfxParamPropChoiceOption, 0, "Normal");
    g_prop->propSetString(mode, kOfxParamPropChoiceOption, 1, "Fail");
    g_prop->propSetString(mode, kOfxParamPropChoiceOption, 2, "Warn");
    defineParam(ps, kOfxParamTypePushButton, "btnReset", "Reset");
    const char* children[] = {"grpMain", "gain", "invert", "mode", "btnReset"};
    // The page refers to its children by name, and the count of 5 must match the array above.
    g_prop->propSetStringN(page, kOfxParamPropPageChild, 5, children);
    return kOfxStatOK;
}

// Looks the parameter up afresh by name on each call, so no handles are kept between actions. The
// result stays null if the host doesn't fill it in.
OfxParamHandle param(const void* handle, const char* name)
{
    OfxParamSetHandle ps;
    g_effect->getParamSet((OfxImageEffectHandle)handle, &ps);
    OfxParamHandle h = nullptr;
    g_param->paramGetHandle(ps, name, &h, nullptr);
    return h;
}

// Answers kOfxStatOK with the source clip's name when gain is exactly 1 and invert is off at the
// requested time, otherwise kOfxStatReplyDefault. The mode isn't consulted: a host that honours
// identity won't reach Fail or Warn in render() unless gain or invert is changed as well.
OfxStatus isIdentity(const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    double t = 0, gain = 0;
    int invert = 0;
    g_prop->propGetDouble(in, kOfxPropTime, 0, &t);
    g_param->paramGetValueAtTime(param(handle, "gain"), t, &gain);
    g_param->paramGetValueAtTime(param(handle, "invert"), t, &invert);
    if (gain != 1.0 || invert)
        return kOfxStatReplyDefault;
    g_prop->propSetString(out, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
    return kOfxStatOK;
}

OfxStatus render(const void* handle, OfxPropertySetHandle in)
{
    OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
    double t = 0, gain = 1;
    int invert = 0, mode = 0, win[4] = {0, 0, 0, 0};
    g_prop->propGetDouble(in, kOfxPropTime, 0, &t);
    g_prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, win);
    g_param->paramGetValueAtTime(param(handle, "gain"), t, &gain);
    g_param->paramGetValueAtTime(param(handle, "invert"), t, &invert);
    g_param->paramGetValueAtTime(param(handle, "mode"), t, &mode);
    // Fail leaves before an image is fetched, so there is nothing to release. Its persistent
    // message remains until a later CPU render reaches clearPersistentMessage.
    if (mode == 1) {
        g_message->setPersistentMessage((void*)handle, kOfxMessageError, "", "%s", "Host Test: asked to fail");
        return kOfxStatFailed;
    }
    // Warn posts a one-off message and then renders normally.
    if (mode == 2)
        g_message->message((void*)handle, kOfxMessageWarning, "", "%s", "Host Test: a passing warning");
    OfxImageClipHandle srcClip, dstClip;
    g_effect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &srcClip, nullptr);
    g_effect->clipGetHandle(effect, kOfxImageEffectOutputClipName, &dstClip, nullptr);
    OfxPropertySetHandle src = nullptr, dst = nullptr;
    if (g_effect->clipGetImage(srcClip, t, nullptr, &src) != kOfxStatOK)
        return kOfxStatFailed;
    if (g_effect->clipGetImage(dstClip, t, nullptr, &dst) != kOfxStatOK) {
        // The source image is already held here and has to be given back before leaving.
        g_effect->clipReleaseImage(src);
        return kOfxStatFailed;
    }
    void *sp = nullptr, *dp = nullptr;
    int sb[4], db[4], srow = 0, drow = 0;
    g_prop->propGetPointer(src, kOfxImagePropData, 0, &sp);
    g_prop->propGetPointer(dst, kOfxImagePropData, 0, &dp);
    g_prop->propGetIntN(src, kOfxImagePropBounds, 4, sb);
    g_prop->propGetIntN(dst, kOfxImagePropBounds, 4, db);
    g_prop->propGetInt(src, kOfxImagePropRowBytes, 0, &srow);
    g_prop->propGetInt(dst, kOfxImagePropRowBytes, 0, &drow);
    // Stays 0 when the host doesn't set the property, which selects the CPU loop below.
    int openCL = 0;
    g_prop->propGetInt(in, kOfxImageEffectPropOpenCLEnabled, 0, &openCL);
    if (openCL) {
        // No kernel here: on the host's OpenCL queue the effect copies the source buffer whole.
        void* queue = nullptr;
        g_prop->propGetPointer(in, kOfxImageEffectPropOpenCLCommandQueue, 0, &queue);
        using CopyFn = int32_t (*)(void*, void*, void*, size_t, size_t, size_t, uint32_t, const void*, void*);
        // OpenCL is loaded at run time, so the plug-in doesn't need it at link time. If the
        // library or the symbol is absent, copy is null and the render reports failure.
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        auto copy = lib ? reinterpret_cast<CopyFn>(dlsym(lib, "clEnqueueCopyBuffer")) : nullptr;
        // 16 bytes is one RGBA float pixel, so a 1920 x 1080 destination gives 33,177,600 bytes.
        // Gain, invert, the render window and the row strides play no part in this path.
        const size_t bytes = size_t(db[2] - db[0]) * size_t(db[3] - db[1]) * 16;
        // On this path sp and dp are passed as OpenCL buffers, not as addresses to read. A result
        // of 0 means the copy was queued, not that it has finished.
        const bool ok = queue && copy && copy(queue, sp, dp, 0, 0, bytes, 0, nullptr, nullptr) == 0;
        g_effect->clipReleaseImage(src);
        g_effect->clipReleaseImage(dst);
        return ok ? kOfxStatOK : kOfxStatFailed;
    }
    for (int y = win[1]; y < win[3]; ++y) {
        // Polled once per row. An abort leaves the remaining rows unwritten but still releases
        // both images and returns kOfxStatOK.
        if (g_effect->abort(effect))
            break;
        // The window may reach beyond either image. Skipping such rows, and such columns below,
        // keeps the pointer arithmetic inside both buffers.
        if (y < db[1] || y >= db[3] || y < sb[1] || y >= sb[3])
            continue;
        for (int x = win[0]; x < win[2]; ++x) {
            if (x < db[0] || x >= db[2] || x < sb[0] || x >= sb[2])
                continue;
            // The stride is in bytes, hence the char pointer, and is counted from the image's own
            // lower bound. With bounds starting at (10, 20) and 1600 bytes per row, pixel (12, 21)
            // lies 1600 bytes plus 8 floats in.
            const float* s = (const float*)((const char*)sp + (y - sb[1]) * srow) + 4 * (x - sb[0]);
            float* d = (float*)((char*)dp + (y - db[1]) * drow) + 4 * (x - db[0]);
            // Gain comes before the inversion and nothing is clamped: 0.2 at gain 2 gives 0.4, or
            // 0.6 inverted. Alpha is copied unscaled.
            for (int c = 0; c < 3; ++c)
                d[c] = invert ? float(1.0 - s[c] * gain) : float(s[c] * gain);
            d[3] = s[3];
        }
    }
    g_effect->clipReleaseImage(src);
    g_effect->clipReleaseImage(dst);
    g_message->clearPersistentMessage((void*)handle);
    return kOfxStatOK;
}

// Reset sets both values inside one edit block; a gain above 3 makes the
// plug-in switch invert on, so one user edit leads to a plug-in edit.
OfxStatus instanceChanged(const void* handle, OfxPropertySetHandle in)
{
    char *name = nullptr, *reason = nullptr;
    g_prop->propGetString(in, kOfxPropName, 0, &name);
    g_prop->propGetString(in, kOfxPropChangeReason, 0, &reason);
    // Both strings must have been supplied, since std::string can't be built from a null pointer.
    const std::string n = name, r = reason;
    // Ignores changes made by the plug-in itself, so the paramSetValue calls below can't set off a
    // further round of edits.
    if (r != kOfxChangeUserEdited)
        return kOfxStatReplyDefault;
    if (n == "btnReset") {
        OfxParamSetHandle ps;
        g_effect->getParamSet((OfxImageEffectHandle)handle, &ps);
        g_param->paramEditBegin(ps, "Reset");
        // paramSetValue is variadic, so the literal's type matters: a double parameter needs 1.0,
        // not 1, and the boolean needs an int.
        g_param->paramSetValue(param(handle, "gain"), 1.0);
        g_param->paramSetValue(param(handle, "invert"), 0);
        g_param->paramEditEnd(ps);
    } else if (n == "gain") {
        double gain = 0;
        g_param->paramGetValue(param(handle, "gain"), &gain);
        // Exactly 3 doesn't trigger it, and lowering gain again doesn't switch invert back off.
        if (gain > 3.0)
            g_param->paramSetValue(param(handle, "invert"), 1);
    }
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    // The hook comes before even the load action, so it can make loading fail, but during the
    // first load the suite pointers are still null.
    if (g_hook) {
        const OfxStatus s = g_hook(action, handle, in, out);
        if (s != kOfxStatReplyDefault)
            return s;
    }
    const std::string a = action;
    if (a == kOfxActionLoad) {
        g_prop = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
        g_effect = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
        g_param = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
        g_message = (const OfxMessageSuiteV2*)g_host->fetchSuite(g_host->host, kOfxMessageSuite, 2);
        // One missing suite is enough to refuse the load, which spares the handlers their own
        // checks.
        return g_prop && g_effect && g_param && g_message ? kOfxStatOK : kOfxStatErrMissingHostFeature;
    }
    if (a == kOfxActionDescribe)
        return describe((OfxImageEffectHandle)handle);
    if (a == kOfxImageEffectActionDescribeInContext)
        return describeInContext((OfxImageEffectHandle)handle);
    // Instances carry no private data, so there is nothing to allocate or free.
    if (a == kOfxActionCreateInstance || a == kOfxActionDestroyInstance)
        return kOfxStatOK;
    if (a == kOfxImageEffectActionIsIdentity)
        return isIdentity(handle, in, out);
    if (a == kOfxImageEffectActionRender)
        return render(handle, in);
    if (a == kOfxActionInstanceChanged)
        return instanceChanged(handle, in);
    return kOfxStatReplyDefault;
}

// Has to run before the load action, which fetches the suites through this pointer.
void setHost(OfxHost* host) { g_host = host; }

OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "com.lumbra.HostTest", 1, 2, setHost, mainEntry};

}  // namespace

extern "C" {
OfxExport int OfxGetNumberOfPlugins(void) { return 1; }
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : nullptr; }
// Counts the call and ignores the host passed in; the pointer in use comes from setHost in the
// plug-in struct.
OfxExport OfxStatus OfxSetHost(const OfxHost*)
{
    ++g_setHostCalls;
    return kOfxStatOK;
}
// The hook is global and stays installed until it is replaced; passing null removes it.
OfxExport void HostTestSetHook(HostTestHook hook) { g_hook = hook; }
OfxExport int HostTestSetHostCalls(void) { return g_setHostCalls; }
}
