// The probe effect's contract with its tests: render times that select a behaviour, and what it
// saw while describing.
#ifndef LUMBRA_TESTS_OFX_PROBE_PLUGIN_H
#define LUMBRA_TESTS_OFX_PROBE_PLUGIN_H

#include "ofxsCore.h"

namespace probe {

inline constexpr const char* kProbeId = "org.lumbra.test.Probe";
inline constexpr const char* kPercentMessage = "100% of %s, %d";

// Render times.
enum : int {
    kScale = 0,
    kThrowSuiteErrValue = 1,
    kThrowBadAlloc = 2,
    kThrowStdException = 3,
    kFetchWithWrongKind = 4,
    kThrowHostInadequate = 5,
    kPostPercentMessage = 6,
    kClearMessage = 7,
    kIdentity = 8,
    kThrowThreadStartAgain = 9,  // std::system_error as a thread start without resources throws it
    kThrowOtherSystemError = 10,
};

struct DescribeRecord {
    OFX::ContextEnum context = OFX::eContextNone;
    bool sameClipTwice = false;
    bool sameParamTwice = false;
    bool otherKindIsNull = false;
    int optionCount = 0;
};
extern DescribeRecord gDescribe;

}  // namespace probe

#endif
