// The host and the suites fetched at load; shared by the layer's own sources only.
#ifndef LUMBRA_OFXS_SUITES_H
#define LUMBRA_OFXS_SUITES_H

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace OFX {
namespace Private {

extern OfxHost* gHost;
extern const OfxPropertySuiteV1* gPropSuite;
extern const OfxImageEffectSuiteV1* gEffectSuite;
extern const OfxParameterSuiteV1* gParamSuite;
// Version 2 is the one with persistent messages; a host may offer only version 1, or neither.
extern const OfxMessageSuiteV1* gMessageSuiteV1;
extern const OfxMessageSuiteV2* gMessageSuiteV2;
// Optional: a host without it leaves the thread count to the plug-in.
extern const OfxMultiThreadSuiteV1* gMultiThreadSuite;

}  // namespace Private
}  // namespace OFX

#endif
