// --list KIND: what the plug-in offers, by name and index. A new kind is one
// more row of the table in Lists.cpp.
#ifndef LUMBRA_CLI_LISTS_H
#define LUMBRA_CLI_LISTS_H

#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace lumbra::cli {

struct ListKind {
    const char* name;  // "presets"
    // Prints the list; false with `error` when the plug-in lacks what it lists.
    bool (*print)(std::ostream& out, host::Plugin& plugin, std::string& error);
};
const std::vector<ListKind>& listKinds();
std::vector<std::string> listKindNames();

// Describes the filter context when needed and prints `kind`; the exit status.
int printList(std::ostream& out, host::Plugin& plugin, const std::string& kind);

}  // namespace lumbra::cli

#endif
