#include "plugin/BundlePaths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

#include "plugin/BundlePathsTesting.h"

namespace lumbra::plugin {
namespace {

// Its address identifies the binary this code is linked into: the plug-in.
void anchorSymbol() { }

std::mutex g_BinaryOverrideMutex;
std::string g_BinaryOverride;

std::string parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the dynamic loader says about the plug-in's own code; "" if it cannot say.
std::string loaderBinaryFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchorSymbol), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

std::string binaryFile()
{
    {
        std::lock_guard<std::mutex> lock(g_BinaryOverrideMutex);
        if (!g_BinaryOverride.empty())
            return g_BinaryOverride;
    }
    return pluginBinaryFile();
}

}  // namespace

const std::string& pluginBinaryFile()
{
    static const std::string file = loaderBinaryFile();
    return file;
}

std::string lutFolderOf(const std::string& file)
{
    if (file.empty())
        return {};
    // The binary sits in Contents/<platform folder>/, so two levels up is Contents.
    const std::string contents = parent(parent(file));
    const std::string inBundle = contents + "/Resources/LUTs";
    if (isDirectory(inBundle))
        return inBundle;
    const std::string besideBundle = parent(parent(parent(contents))) + "/luts";
    if (isDirectory(besideBundle))
        return besideBundle;
    return {};
}

std::string iconFileOf(const std::string& lutFolder)
{
    // Named after the plug-in identifier, in Contents/Resources for the installed layout.
    const size_t slash = lutFolder.rfind('/');
    return slash == std::string::npos ? std::string() : lutFolder.substr(0, slash) + "/com.lumbra.LumbraProPlus.png";
}

std::string guideProgramOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash) + "/lumbra-guide";
}

std::string bundleLutFolder() { return lutFolderOf(binaryFile()); }
std::string bundleIconFile() { return iconFileOf(bundleLutFolder()); }
std::string bundleGuideProgram() { return guideProgramOf(binaryFile()); }

namespace BundlePathsTesting {

void setBinaryFile(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_BinaryOverrideMutex);
    g_BinaryOverride = file;
}

}  // namespace BundlePathsTesting

}  // namespace lumbra::plugin
