/* The declarations must also compile as C: plug-ins and hosts written in C use them. */
#include <stddef.h>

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

_Static_assert(offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin layout in C");
_Static_assert(sizeof(OfxHost) == 16, "OfxHost layout in C");

int lumbra_ofx_headers_c_check(void) { return (int)sizeof(OfxImageEffectSuiteV1); }
