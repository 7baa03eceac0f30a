// Everything lumbra-render does after loading the bundle, apart from --describe.
#pragma once

#include <ostream>
#include <string>

#include "cli/Options.h"
#include "cli/Session.h"

namespace lumbra::cli {

// Returns the exit status: 0 done, 1 render failed, 2 bad arguments or unreadable input.
int run(const Options &options, Session &session);

// Parses a --set value for a parameter of `type` (OFX type string); choices
// take an index or their exact option text. Fills `error` on failure.
bool parseParamValue(const std::string &type, const std::vector<std::string> &options, const std::string &text,
                     host::ParamValue &out, std::string &error);

// Prints every parameter's current value and secret flag, and any persistent message.
void dumpInstance(std::ostream &out, const host::Instance &inst, bool json);

}  // namespace lumbra::cli
