/*
 * Resolves a bundle path, opens the bundle, picks a plug-in and has it describe itself, stopping
 * at the first step that fails. The session's plug-in pointer is borrowed from its bundle, so the
 * bundle must outlive every use of it.
 */
#include "cli/Session.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace lumbra::cli {

std::string locateBundle(const std::string& explicitPath)
{
    // Returned unchecked: a wrong path fails when the bundle is opened instead of falling back to
    // the search.
    if (!explicitPath.empty())
        return explicitPath;
    std::vector<std::string> envDirs = host::pluginSearchPath();
    envDirs.pop_back();  // the system folder comes after the build tree
    std::string found = host::findBundle(kBundleName, envDirs);
    if (!found.empty())
        return found;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two levels up: /b/bin/tool looks for the bundle in /b.
        const fs::path beside = exe.parent_path().parent_path() / kBundleName;
        if (fs::is_directory(beside, ec))
            return beside.string();
    }
    return host::findBundle(kBundleName, {"/usr/OFX/Plugins"});
}

bool openSession(const std::string& bundlePath, Session& s, std::string& error)
{
    const std::string path = locateBundle(bundlePath);
    if (path.empty()) {
        error = std::string("cannot find ") + kBundleName +
                " (give --bundle PATH, set OFX_PLUGIN_PATH, or install it in /usr/OFX/Plugins)";
        return false;
    }
    s.bundle = host::Bundle::open(path, error);
    if (!s.bundle)
        return false;
    s.plugin = s.bundle->plugin(kPluginId);
    // A bundle without the expected identifier still works through its first plug-in.
    if (!s.plugin)
        s.plugin = s.bundle->plugins().front().get();
    const OfxStatus st = s.plugin->describe();
    if (st != kOfxStatOK) {
        error = "the plug-in failed to describe itself (status " + std::to_string(st) + ")";
        return false;
    }
    return true;
}

}  // namespace lumbra::cli
