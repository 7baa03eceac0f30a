// Saved looks: every value parameter but uiTab (no buttons, groups or pages)
// as name -> value, choices by option text, in the plug-in's parameter order,
// with a "version" key so that later versions of the tool can read it.
#ifndef LUMBRA_CLI_LOOKS_H
#define LUMBRA_CLI_LOOKS_H

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"

namespace lumbra::cli {

inline constexpr int kLookVersion = 1;

// The look as JSON text, a line per value or all on one line; only the values that
// differ from their defaults when `changedOnly`.
std::string lookJson(const host::Instance& inst, bool changedOnly, bool oneLine);

// Reads a look for `inst`: quickPreset first, then the others in file order.
// Unknown names and bad values fail with the line and key in `error`.
bool readLook(const host::Instance& inst, const std::string& path,
              std::vector<std::pair<std::string, host::ParamValue>>& values, std::string& error);

}  // namespace lumbra::cli

#endif
