// Layout of our OpenFX declarations. A slip in member order or type would
// not show against our own host (built from the same headers) but crashes a
// real one, so the offsets are pinned here from the published ABI facts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ofxCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxPixels.h"
#include "ofxProperty.h"

// Defined in a C source file, so it needs C linkage here; with a mangled C++ name the test would
// not link.
extern "C" int lumbra_ofx_headers_c_check(void);

// The offsets assume 8-byte pointers: fetchSuite at 8 leaves room for exactly one pointer before
// it. A target with 4-byte pointers stops at this line.
static_assert(sizeof(OfxHost) == 16 && offsetof(OfxHost, fetchSuite) == 8);
static_assert(sizeof(OfxPlugin) == 48);
// apiVersion is a 4-byte int at 8, so 4 bytes of padding follow it before the pointer at 16. The
// two version numbers at 24 and 28 pack without a gap, which puts setHost at 32.
static_assert(offsetof(OfxPlugin, apiVersion) == 8);
static_assert(offsetof(OfxPlugin, pluginIdentifier) == 16);
static_assert(offsetof(OfxPlugin, pluginVersionMajor) == 24);
static_assert(offsetof(OfxPlugin, pluginVersionMinor) == 28);
static_assert(offsetof(OfxPlugin, setHost) == 32);
static_assert(offsetof(OfxPlugin, mainEntry) == 40);
// Offsets cannot reveal a wrong signature, because function pointers share one size, so the types
// are compared as well. The setHost member returns void and takes a mutable host, while the
// exported OfxSetHost returns a status and takes a const one.
static_assert(std::is_same_v<decltype(OfxPlugin::setHost), void (*)(OfxHost*)>);
static_assert(std::is_same_v<decltype(&OfxSetHost), OfxStatus (*)(const OfxHost*)>);
// This is a function type, not a pointer type, so a variable holding an entry point must be
// declared with an added *.
static_assert(std::is_same_v<OfxPluginEntryPoint,
                             OfxStatus(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle)>);

static_assert(sizeof(OfxPointI) == 8 && sizeof(OfxPointD) == 16 && sizeof(OfxRangeI) == 8 && sizeof(OfxRangeD) == 16);
// Size alone would also accept the order x1, x2, y1, y2; y1 at 4 and x2 at 8 rule that out.
static_assert(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, y1) == 4 && offsetof(OfxRectI, x2) == 8);
static_assert(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, y2) == 24);
static_assert(sizeof(OfxBytes) == 16 && offsetof(OfxBytes, length) == 8);
static_assert(sizeof(OfxRGBAColourF) == 16 && sizeof(OfxRGBColourB) == 3 && sizeof(OfxRGBColourS) == 6);

// Every suite member is a function pointer: member i sits at 8 * i.
static_assert(sizeof(OfxPropertySuiteV1) == 18 * 8);
// Indices count from zero, so this is the ninth member, at byte 64. Swapping two members leaves
// the suite's size unchanged, which is why positions inside it are pinned too.
static_assert(offsetof(OfxPropertySuiteV1, propGetPointer) == 8 * 8);
static_assert(offsetof(OfxPropertySuiteV1, propGetIntN) == 15 * 8);
static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * 8);
static_assert(sizeof(OfxImageEffectSuiteV1) == 13 * 8);
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetImage) == 5 * 8);
static_assert(offsetof(OfxImageEffectSuiteV1, abort) == 8 * 8);
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryUnlock) == 12 * 8);
static_assert(std::is_same_v<decltype(OfxImageEffectSuiteV1::abort), int (*)(OfxImageEffectHandle)>);
static_assert(sizeof(OfxParameterSuiteV1) == 18 * 8);
static_assert(offsetof(OfxParameterSuiteV1, paramGetValue) == 4 * 8);
static_assert(offsetof(OfxParameterSuiteV1, paramSetValue) == 8 * 8);
static_assert(offsetof(OfxParameterSuiteV1, paramCopy) == 15 * 8);
static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 17 * 8);
static_assert(sizeof(OfxMessageSuiteV1) == 8 && sizeof(OfxMessageSuiteV2) == 3 * 8);
static_assert(offsetof(OfxMessageSuiteV2, clearPersistentMessage) == 2 * 8);
static_assert(sizeof(OfxMemorySuiteV1) == 2 * 8);
static_assert(sizeof(OfxMultiThreadSuiteV1) == 9 * 8);
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 3 * 8);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 8 * 8);
static_assert(std::is_same_v<decltype(OfxMultiThreadSuiteV1::multiThreadIsSpawnedThread), int (*)(void)>);
static_assert(sizeof(OfxInteractSuiteV1) == 3 * 8);

// Status codes cross the plug-in boundary as plain integers, so a wrong value would still compile
// but be read as a different result by the other side.
static_assert(kOfxStatOK == 0 && kOfxStatFailed == 1 && kOfxStatErrUnknown == 3 && kOfxStatErrUnsupported == 5 &&
              kOfxStatErrMemory == 8 && kOfxStatErrBadHandle == 9 && kOfxStatErrBadIndex == 10 &&
              kOfxStatErrValue == 11 && kOfxStatReplyDefault == 14 && kOfxStatUnlicensed == 15);
static_assert(kOfxStatErrImageFormat == 1000 && kOfxStatGPUOutOfMemory == 1001 && kOfxStatGPURenderFailed == 1002);
static_assert(kOfxParamPropLayoutHintNoNewLine == 2 && kOfxImageEffectPluginApiVersion == 1);

// The C compiler's size of the image effect suite must equal 104, the size asserted above for C++.
// The call also makes the link depend on the C file, so its own static assertions have to pass.
TEST(OfxHeaders, CompileAsC) { EXPECT_EQ(lumbra_ofx_headers_c_check(), 13 * 8); }

// The names whose strings do not follow from the macro name; these are the
// slips a strict host would reject.
TEST(OfxHeaders, IrregularStringValues)
{
    struct Case {
        const char *macroValue, *expected;
    };
    // The usual rule drops the leading k, as in kOfxBitDepthByte. Two rows keep the k inside the
    // string, and "Persistant" is spelled that way in the string itself, so tidying either would
    // change the name that is looked up.
    const Case cases[] = {
        {kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths"},
        {kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio"},
        {kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"},
        {kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"},
        {kOfxImageFieldDoubled, "OfxFieldDoubled"},
        {kOfxImageFieldNone, "OfxFieldNone"},
        {kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1"},
        {kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle"},
        {kOfxHostNativeOriginBottomLeft, "kOfxImageEffectHostPropNativeOriginBottomLeft"},
        {kOfxActionOpenGLContextDetached, "kOfxActionOpenGLContextDetached"},
        {kOfxParamPropPersistant, "OfxParamPropPersistant"},
        {kOfxImageEffectPluginRenderThreadSafety, "OfxImageEffectPluginRenderThreadSafety"},
        {kOfxOpenGLRenderSuite, "OfxImageEffectOpenGLRenderSuite"},
        {kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"},
        {kOfxBitDepthByte, "OfxBitDepthByte"},
        {kOfxImageEffectPropOpenCLSupported, "OfxImageEffectPropOpenCLSupported"},
    };
    // Text is compared, not pointers, and EXPECT lets the loop go on after a mismatch, so one run
    // reports every wrong string.
    for (const Case& c : cases)
        EXPECT_STREQ(c.macroValue, c.expected);
}
