// The record of calls the host refused. A real host rejects a property read
// of the wrong type, a bad index or a call made in the wrong action; ours
// answers with the same error status and also notes the call here so that
// tests can show a plug-in fault that a lenient path would hide.
#ifndef LUMBRA_HOST_REJECTIONS_H
#define LUMBRA_HOST_REJECTIONS_H

#include <string>
#include <vector>

#include "ofxCore.h"

namespace lumbra::host {

struct RejectedCall {
    std::string function;  // suite function, e.g. "propGetInt"
    std::string subject;   // property, parameter, clip or suite name involved
    std::string owner;     // the object the call addressed, e.g. "effect instance"
    std::string action;    // the action running on the calling thread ("" outside any action)
    OfxStatus status = kOfxStatOK;
    std::string reason;  // why, in plain words
};

std::vector<RejectedCall> rejectedCalls();
void clearRejectedCalls();
// One line per call, for test failure output and the command-line tool.
std::string describe(const RejectedCall& call);

}  // namespace lumbra::host

#endif
