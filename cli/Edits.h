// Parameter values from the command line, and the instance report.
#ifndef LUMBRA_CLI_EDITS_H
#define LUMBRA_CLI_EDITS_H

#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace lumbra::cli {

// Parses a --set value for a parameter of `type` (OFX type string); choices
// take their exact option text or an index. Fills `error` on failure.
bool parseParamValue(const std::string& type, const std::vector<std::string>& options, const std::string& text,
                     host::ParamValue& out, std::string& error);

// Prints every parameter's current value and secret flag, and any persistent message.
void dumpInstance(std::ostream& out, const host::Instance& inst, bool json);

}  // namespace lumbra::cli

#endif
