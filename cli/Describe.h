#ifndef LUMBRA_CLI_DESCRIBE_H
#define LUMBRA_CLI_DESCRIBE_H

#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace lumbra::cli {

// "filter" for kOfxImageEffectContextFilter, and back.
std::string shortContextName(const std::string& ofxContext);
std::string ofxContextName(const std::string& shortName);

// Writes the descriptor, clips and parameters of `contexts` (OFX context
// strings, already described) as text in page order, or as one JSON object.
void writeDescription(std::ostream& out, const host::Plugin& plugin, const std::vector<std::string>& contexts,
                      bool json);

// Every property as a JSON object keyed by property name, each value an array.
std::string propertiesJson(const host::PropertySet& props);

}  // namespace lumbra::cli

#endif
