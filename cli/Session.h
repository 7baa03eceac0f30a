// Finding and loading the bundle and its plug-in for one run of the tool.
#ifndef LUMBRA_CLI_SESSION_H
#define LUMBRA_CLI_SESSION_H

#include <memory>
#include <string>

#include "host/Host.h"

namespace lumbra::cli {

inline constexpr const char* kBundleName = "LumbraPRO+.ofx.bundle";
inline constexpr const char* kPluginId = "com.lumbra.LumbraProPlus";

// --bundle PATH, else the first match in OFX_PLUGIN_PATH, else ../<bundle>
// beside the executable's folder (the build tree), else /usr/OFX/Plugins.
std::string locateBundle(const std::string& explicitPath);

struct Session {
    std::unique_ptr<host::Bundle> bundle;
    host::Plugin* plugin = nullptr;
};

// Loads the bundle and describes the plug-in; on failure returns false with `error`.
bool openSession(const std::string& bundlePath, Session& s, std::string& error);

}  // namespace lumbra::cli

#endif
