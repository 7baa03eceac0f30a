// The suite tables the host hands out through fetchSuite.
#ifndef LUMBRA_HOST_SUITES_H
#define LUMBRA_HOST_SUITES_H

#include <string>

#include "ofxImageEffect.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace lumbra::host {

const OfxPropertySuiteV1* propertySuite();
const OfxImageEffectSuiteV1* imageEffectSuite();
const OfxParameterSuiteV1* parameterSuite();
const OfxMessageSuiteV2* messageSuite();  // serves versions 1 and 2
const OfxMemorySuiteV1* memorySuite();
const OfxMultiThreadSuiteV1* multiThreadSuite();

// What the profile in force makes of a suite the full host offers as `full`: the same, a reduced
// copy, or null when the profile lacks it.
const void* suiteForProfile(const std::string& name, int version, const void* full);
// True for an optional property the profile in force leaves undefined.
bool propertyUndefinedInProfile(const char* name);

// Actions during which the plug-in renders or answers render questions: the
// current value of a parameter is not to be read there (read it at the time).
bool inRenderAction(const void* effect);

}  // namespace lumbra::host

#endif
