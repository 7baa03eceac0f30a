// Parameter values from the command line, and the instance report.
#ifndef LUMBRA_CLI_EDITS_H
#define LUMBRA_CLI_EDITS_H

#include <ostream>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "host/Host.h"

namespace lumbra::cli {

// Parses a --set value for a parameter of `type` (OFX type string); choices
// take their exact option text or an index. Fills `error` on failure.
bool parseParamValue(const std::string& type, const std::vector<std::string>& options, const std::string& text,
                     host::ParamValue& out, std::string& error);

// Applies one edit to `inst` as a user action, printing any error (with the
// nearest names for a misspelt one) and a note for each value clamped to its
// parameter's range. Returns an exit status, 0 to go on.
int applyEdit(const Edit& e, host::Instance& inst);

// Prints every parameter's current value and secret flag, and any persistent message.
void dumpInstance(std::ostream& out, const host::Instance& inst, bool json);

}  // namespace lumbra::cli

#endif
