// The host's two profiles. The minimal one is the least the OFX standard lets a host offer: the
// optional suites absent (memory, message version 2) or with every function answering that the
// feature is missing (multithread), the optional functions of the required suites answering so too
// (keyframes, derivatives, integrals, copies, edit blocks, image memory), and the optional
// properties undefined, so that getting or setting one answers kOfxStatErrUnknown. Those answers
// are what such a host says, not faults of the plug-in: they are not recorded as rejections.
#include <atomic>
#include <cstring>

#include "host/Host.h"
#include "host/Suites.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::host {
namespace {

// Starts as Full, so nothing is withheld until setHostProfile is called. It is read afresh on each
// query: a change shows at the next property call or suite request, while a suite pointer already
// handed out keeps the functions it had.
std::atomic<HostProfile> g_profile{HostProfile::Full};

constexpr OfxStatus kMissing = kOfxStatErrMissingHostFeature;

// The ellipsis matches the variadic function types of the parameter suite. The extra arguments are
// never read, so whatever destinations the caller passed keep their old contents.
OfxStatus missingDerivative(OfxParamHandle, OfxTime, ...) { return kMissing; }
OfxStatus missingIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kMissing; }
OfxStatus missingSetAtTime(OfxParamHandle, OfxTime, ...) { return kMissing; }
OfxStatus missingNumKeys(OfxParamHandle, unsigned int*) { return kMissing; }
OfxStatus missingKeyTime(OfxParamHandle, unsigned int, OfxTime*) { return kMissing; }
OfxStatus missingKeyIndex(OfxParamHandle, OfxTime, int, int*) { return kMissing; }
OfxStatus missingDeleteKey(OfxParamHandle, OfxTime) { return kMissing; }
OfxStatus missingDeleteAllKeys(OfxParamHandle) { return kMissing; }
OfxStatus missingCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return kMissing; }
OfxStatus missingEditBegin(OfxParamSetHandle, const char*) { return kMissing; }
OfxStatus missingEditEnd(OfxParamSetHandle) { return kMissing; }

// The handle and pointer outputs are left unwritten, here as in the other stubs, so a caller has
// only the status to go by.
OfxStatus missingImageAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) { return kMissing; }
OfxStatus missingImageFree(OfxImageMemoryHandle) { return kMissing; }
OfxStatus missingImageLock(OfxImageMemoryHandle, void**) { return kMissing; }
OfxStatus missingImageUnlock(OfxImageMemoryHandle) { return kMissing; }

OfxStatus missingMultiThread(OfxThreadFunctionV1, unsigned int, void*) { return kMissing; }
OfxStatus missingNumCPUs(unsigned int*) { return kMissing; }
OfxStatus missingThreadIndex(unsigned int*) { return kMissing; }
// This slot returns a plain truth value and not a status, so it cannot say kMissing. Zero, for
// "not a spawned thread", agrees with missingMultiThread, which never starts one.
int notSpawned() { return 0; }
OfxStatus missingMutexCreate(OfxMutexHandle*, int) { return kMissing; }
// One function fills the four mutex slots after creation, since they share this signature.
OfxStatus missingMutex(const OfxMutexHandle) { return kMissing; }

const OfxParameterSuiteV1* minimalParameterSuite()
{
    // Starts from a copy of the full table, so the entries not replaced below behave the same in
    // both profiles. The static is built once, on the first call, and its address stays valid for
    // plug-ins that keep the pointer.
    static const OfxParameterSuiteV1 suite = [] {
        OfxParameterSuiteV1 s = *parameterSuite();
        s.paramGetDerivative = missingDerivative;
        s.paramGetIntegral = missingIntegral;
        s.paramSetValueAtTime = missingSetAtTime;
        s.paramGetNumKeys = missingNumKeys;
        s.paramGetKeyTime = missingKeyTime;
        s.paramGetKeyIndex = missingKeyIndex;
        s.paramDeleteKey = missingDeleteKey;
        s.paramDeleteAllKeys = missingDeleteAllKeys;
        s.paramCopy = missingCopy;
        s.paramEditBegin = missingEditBegin;
        s.paramEditEnd = missingEditEnd;
        return s;
    }();
    return &suite;
}

const OfxImageEffectSuiteV1* minimalImageEffectSuite()
{
    // Built like the parameter table: only the four image memory entries differ from the full
    // suite.
    static const OfxImageEffectSuiteV1 suite = [] {
        OfxImageEffectSuiteV1 s = *imageEffectSuite();
        s.imageMemoryAlloc = missingImageAlloc;
        s.imageMemoryFree = missingImageFree;
        s.imageMemoryLock = missingImageLock;
        s.imageMemoryUnlock = missingImageUnlock;
        return s;
    }();
    return &suite;
}

// The entries are positional and must follow the member order of OfxMultiThreadSuiteV1. The four
// mutex slots at the end have the same type, as do the CPU count and thread index, so the compiler
// would not notice those being swapped.
const OfxMultiThreadSuiteV1 kMissingMultiThread = {
    missingMultiThread, missingNumCPUs, missingThreadIndex, notSpawned,   missingMutexCreate,
    missingMutex,       missingMutex,   missingMutex,       missingMutex,
};

// Properties the standard lets a host leave out, wherever they would appear.
const char* const kOptionalProperties[] = {
    kOfxImagePropPixelAspectRatio,
    kOfxImageEffectPropRenderScale,
    kOfxImageEffectPropProjectSize,
    kOfxImageEffectPropProjectOffset,
    kOfxImageEffectPropProjectExtent,
    kOfxImageEffectPropProjectPixelAspectRatio,
    kOfxImageEffectInstancePropSequentialRender,
    kOfxImageEffectPropSequentialRenderStatus,
    kOfxImageEffectPropInteractiveRenderStatus,
    kOfxImageEffectPropRenderQualityDraft,
    kOfxImageEffectPropThumbnailRender,
    kOfxImageEffectPropNoSpatialAwareness,
    kOfxImageEffectPropMetalRenderSupported,
    kOfxImageEffectPropOpenCLRenderSupported,
    kOfxImageEffectPropOpenCLSupported,
    kOfxImageEffectPropCudaRenderSupported,
    kOfxImageEffectPropCudaStreamSupported,
    kOfxImageEffectPropOpenGLRenderSupported,
    kOfxImageEffectPropCPURenderSupported,
    kOfxImageEffectPropMetalEnabled,
    kOfxImageEffectPropOpenCLEnabled,
    kOfxImageEffectPropCudaEnabled,
    kOfxImageEffectPropOpenGLEnabled,
    kOfxImageEffectPropMetalCommandQueue,
    kOfxImageEffectPropOpenCLCommandQueue,
    kOfxImageEffectPropCudaStream,
    kOfxOpenGLPropPixelDepth,
    kOfxParamPropLayoutHint,
    kOfxParamPropLayoutPadWidth,
    kOfxParamPropChoiceOrder,
    kOfxPropHostOSHandle,
};

// The clip-preferences pixel aspect of each clip exists only where clips may differ in it.
constexpr const char* kClipParPrefix = "OfxImageClipPropPAR_";

}  // namespace

void setHostProfile(HostProfile profile) { g_profile.store(profile); }

HostProfile hostProfile() { return g_profile.load(); }

// The match is exact and case-sensitive: "minimal" gives Minimal, while "Minimal" or an empty name
// gives nullopt, which leaves the choice of a fallback to the caller.
std::optional<HostProfile> hostProfileNamed(const std::string& name)
{
    if (name == "full")
        return HostProfile::Full;
    if (name == "minimal")
        return HostProfile::Minimal;
    return std::nullopt;
}

// A null name counts as defined, so propReset and propGetDimension can ask before they have
// checked the name themselves.
bool propertyUndefinedInProfile(const char* name)
{
    if (g_profile.load() != HostProfile::Minimal || !name)
        return false;
    // Only the prefix is compared, so "OfxImageClipPropPAR_Source" matches, as does the same
    // property for a clip of any other name.
    if (std::strncmp(name, kClipParPrefix, std::strlen(kClipParPrefix)) == 0)
        return true;
    for (const char* p : kOptionalProperties)
        if (std::strcmp(name, p) == 0)
            return true;
    return false;
}

// Takes the suite the full host would give and returns what the current profile gives instead. A
// null `full` stays null, so the minimal profile never offers a suite that the full one lacks.
const void* suiteForProfile(const std::string& name, int version, const void* full)
{
    if (g_profile.load() != HostProfile::Minimal || !full)
        return full;
    // Version 1 of the message suite passes through to the end; a request for version 2 gets null.
    if (name == kOfxMemorySuite || (name == kOfxMessageSuite && version != 1))
        return nullptr;
    if (name == kOfxMultiThreadSuite)
        return &kMissingMultiThread;
    if (name == kOfxParameterSuite)
        return minimalParameterSuite();
    if (name == kOfxImageEffectSuite)
        return minimalImageEffectSuite();
    // The property suite comes out here unchanged; its functions apply the profile themselves, by
    // calling propertyUndefinedInProfile on each access.
    return full;
}

}  // namespace lumbra::host
