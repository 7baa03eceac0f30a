// Finding and loading bundles, and the effect's describe-time life.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include "host/Objects.h"
#include "host/Registry.h"

namespace fs = std::filesystem;

namespace lumbra::host {

// Folders named in OFX_PLUGIN_PATH come first, in their order, and the default folder last, so a
// bundle in a listed folder wins over an installed one. Empty entries are dropped: "/a::/b;" gives
// /a, /b and /usr/OFX/Plugins.
std::vector<std::string> pluginSearchPath()
{
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("OFX_PLUGIN_PATH")) {
        std::string cur;
        for (const char* c = env;; ++c) {
            // The terminating NUL counts as a separator too, so the last entry is stored before
            // the loop ends.
            if (*c == ':' || *c == ';' || *c == '\0') {
                if (!cur.empty())
                    dirs.push_back(cur);
                cur.clear();
                if (*c == '\0')
                    break;
            } else {
                cur += *c;
            }
        }
    }
    dirs.push_back("/usr/OFX/Plugins");
    return dirs;
}

namespace {

// The folders a search has entered, by device and inode: a link back to a folder already seen
// (a loop, or two names for one folder) is not entered again, so the walk ends and reads each
// folder once, however the links are laid out.
using Visited = std::set<std::pair<dev_t, ino_t>>;

// Checks a folder's own entries for the name before entering its subfolders, so a match directly
// in this folder wins over a deeper one. Returns an empty string when nothing matches.
std::string findIn(const fs::path& dir, const std::string& bundleName, int depth, Visited& visited)
{
    struct stat st { };
    // A search root has depth 0, so folders down to depth 16 are read. stat follows links, so a
    // linked folder is known by the identity of its target.
    if (depth > 16 || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    if (!visited.insert({st.st_dev, st.st_ino}).second)
        return {};
    std::error_code ec;
    std::vector<fs::path> subdirs;
    // The error_code overloads make an unreadable folder end the loop instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Entries starting with '@' are neither matched nor entered.
        if (name.empty() || name[0] == '@')
            continue;
        if (!it->is_directory(ec))
            continue;
        if (name == bundleName)
            return it->path().string();
        subdirs.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice between two bundles of the same
    // name the same on each run.
    std::sort(subdirs.begin(), subdirs.end());
    // A bundle with another name is not searched inside.
    for (const fs::path& sub : subdirs)
        if (sub.extension() != ".bundle") {
            std::string found = findIn(sub, bundleName, depth + 1, visited);
            if (!found.empty())
                return found;
        }
    return {};
}

}  // namespace

std::string findBundle(const std::string& bundleName, const std::vector<std::string>& dirs)
{
    // Shared by all the roots, so a root nested in, or linked to, one already walked is not read
    // again.
    Visited visited;
    for (const std::string& d : dirs) {
        std::string found = findIn(d, bundleName, 0, visited);
        if (!found.empty())
            return found;
    }
    return {};
}

// Returns null with `error` set on failure. The host is handed over before the plug-ins are
// counted, and entries that are not usable image effects are skipped rather than failing the
// bundle.
std::unique_ptr<Bundle> Bundle::open(const std::string& path, std::string& error)
{
    std::error_code ec;
    const fs::path bundle = fs::path(path);
    if (!fs::is_directory(bundle, ec)) {
        error = "no bundle folder at " + path;
        return nullptr;
    }
    const fs::path arch = bundle / "Contents" / "Linux-x86-64";
    std::string stem = bundle.filename().string();
    // "Foo.ofx.bundle" gives the binary name "Foo.ofx". A folder called just ".bundle" is 7
    // characters long and keeps its name.
    if (stem.size() > 7 && stem.substr(stem.size() - 7) == ".bundle")
        stem.resize(stem.size() - 7);
    fs::path binary = arch / stem;
    if (!fs::is_regular_file(binary, ec)) {
        // Any .ofx binary in the architecture folder will do when the names disagree.
        binary.clear();
        std::vector<fs::path> found;
        for (fs::directory_iterator it(arch, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".ofx")
                found.push_back(it->path());
        // With several .ofx files, the first by path is taken, whatever order the folder lists
        // them in.
        std::sort(found.begin(), found.end());
        if (!found.empty())
            binary = found.front();
    }
    if (binary.empty()) {
        error = "no Contents/Linux-x86-64/*.ofx binary in " + path;
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function symbol fail here, where it can be reported, and not in
    // the middle of an action. RTLD_LOCAL keeps one bundle's symbols from resolving another's.
    void* lib = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        error = std::string("cannot load ") + binary.string() + ": " + (e ? e : "unknown error");
        return nullptr;
    }
    auto getCount = reinterpret_cast<OfxGetNumberOfPluginsFn>(dlsym(lib, "OfxGetNumberOfPlugins"));
    auto getPlugin = reinterpret_cast<OfxGetPluginFn>(dlsym(lib, "OfxGetPlugin"));
    auto setHost = reinterpret_cast<OfxSetHostFn>(dlsym(lib, "OfxSetHost"));
    if (!getCount || !getPlugin) {
        dlclose(lib);
        error = binary.string() + " does not export OfxGetNumberOfPlugins and OfxGetPlugin";
        return nullptr;
    }
    // OfxSetHost is optional, and only kOfxStatFailed counts as a refusal; other statuses let
    // loading go on.
    if (setHost && setHost(ofxHost()) == kOfxStatFailed) {
        dlclose(lib);
        error = binary.string() + " declined this host";
        return nullptr;
    }
    // From here the Bundle owns the library handle, so the early return below closes it through
    // the destructor.
    std::unique_ptr<Bundle> b(new Bundle);
    b->path_ = bundle.string();
    b->binary_ = binary.string();
    b->library_ = lib;
    const int n = getCount();
    for (int i = 0; i < n; ++i) {
        OfxPlugin* p = getPlugin(i);
        // The pointers are tested before use, since building a std::string from null is undefined.
        if (!p || !p->pluginApi || std::string(p->pluginApi) != kOfxImageEffectPluginApi ||
            p->apiVersion != kOfxImageEffectPluginApiVersion || !p->pluginIdentifier || !p->mainEntry)
            continue;
        if (p->setHost)
            p->setHost(ofxHost());
        b->plugins_.push_back(std::make_unique<Plugin>(p, b->path_));
    }
    if (b->plugins_.empty()) {
        error = binary.string() + " offers no image-effect plug-in";
        return nullptr;
    }
    return b;
}

Bundle::~Bundle()
{
    // The order matters: the plug-ins' entry points and OfxPlugin structures live in the library,
    // so the unload actions must run, and the Plugin objects go, before dlclose.
    for (auto& p : plugins_)
        p->unload();
    plugins_.clear();
    if (library_)
        dlclose(library_);
}

Plugin* Bundle::plugin(const std::string& id) const
{
    for (const auto& p : plugins_)
        if (p->identifier() == id)
            return p.get();
    return nullptr;
}

Plugin::Plugin(void* ofxPlugin, std::string bundlePath) : plugin_(ofxPlugin), bundlePath_(std::move(bundlePath))
{
    auto* p = static_cast<OfxPlugin*>(plugin_);
    id_ = p->pluginIdentifier;
    major_ = p->pluginVersionMajor;
    minor_ = p->pluginVersionMinor;
}

// Does nothing after Bundle's explicit unload, which has cleared loaded_.
Plugin::~Plugin() { unload(); }

OfxStatus Plugin::callAction(const char* action, EffectObject* effect, PropertySet* inArgs, PropertySet* outArgs)
{
    auto* p = static_cast<OfxPlugin*>(plugin_);
    OfxStatus s;
    {
        // The inner block ends the scope once the plug-in returns, before the check for leftover
        // images.
        ActionScope scope(action, effect);
        s = p->mainEntry(action, effect, reinterpret_cast<OfxPropertySetHandle>(inArgs),
                         reinterpret_cast<OfxPropertySetHandle>(outArgs));
    }
    // Images still held after an action are reported and dropped, but the action's own status is
    // returned unchanged.
    if (effect && !effect->liveImages.empty()) {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        reject("clipReleaseImage", action, effect->props.owner(), kOfxStatErrValue,
               std::to_string(effect->liveImages.size()) + " image(s) not released before the action returned");
        effect->liveImages.clear();
    }
    return s;
}

// Sends load, then describe, once only; later calls get the stored status, even a failure.
OfxStatus Plugin::describe()
{
    if (described_)
        return describeStatus_;
    described_ = true;
    if (!loaded_) {
        describeStatus_ = callAction(kOfxActionLoad, nullptr, nullptr, nullptr);
        if (describeStatus_ != kOfxStatOK && describeStatus_ != kOfxStatReplyDefault)
            return describeStatus_;
        // Set only after a successful load, so unload() never sends the unload action to a plug-in
        // that refused to load.
        loaded_ = true;
    }
    descriptor_ = std::make_unique<EffectObject>(false, "", "effect descriptor");
    descriptor_->plugin = this;
    defineEffectDescriptorProperties(descriptor_->props, bundlePath_);
    describeStatus_ = callAction(kOfxActionDescribe, descriptor_.get(), nullptr, nullptr);
    descriptor_->props.frozen = true;
    // Folding the default reply into kOfxStatOK, which is zero, lets describeInContext() treat any
    // nonzero status as a failure.
    if (describeStatus_ == kOfxStatReplyDefault)
        describeStatus_ = kOfxStatOK;
    return describeStatus_;
}

const PropertySet& Plugin::properties() const
{
    // Static because a reference is returned; it stands in while there is no descriptor, as before
    // describe() or after a failed load.
    static const PropertySet kEmpty("no descriptor");
    return descriptor_ ? descriptor_->props : kEmpty;
}

// The contexts both sides support, in the plug-in's order. Empty until describe() has made the
// descriptor.
std::vector<std::string> Plugin::contexts() const
{
    std::vector<std::string> out;
    const std::vector<std::string> hostContexts =
        PropertySet::fromHandle(ofxHost()->host)->getStrings(kOfxImageEffectPropSupportedContexts);
    for (const std::string& c : properties().getStrings(kOfxImageEffectPropSupportedContexts))
        if (std::find(hostContexts.begin(), hostContexts.end(), c) != hostContexts.end())
            out.push_back(c);
    return out;
}

// A context is stored only on success, so a repeated call then returns at once, while a failed one
// asks the plug-in again.
OfxStatus Plugin::describeInContext(const std::string& context)
{
    if (OfxStatus s = describe())
        return s;
    if (descriptor(context))
        return kOfxStatOK;
    const std::vector<std::string> ok = contexts();
    if (std::find(ok.begin(), ok.end(), context) == ok.end())
        return kOfxStatErrUnsupported;
    auto d = std::make_unique<EffectObject>(false, context, "effect descriptor (" + context + ")");
    d->plugin = this;
    // The context's descriptor starts from what the plug-in set in the general describe action.
    d->props.copyFrom(descriptor_->props);
    PropertySet in("describe-in-context arguments");
    in.defineString(kOfxImageEffectPropContext, {context}, false);
    OfxStatus s = callAction(kOfxImageEffectActionDescribeInContext, d.get(), &in, nullptr);
    if (s == kOfxStatReplyDefault)
        s = kOfxStatOK;
    d->props.frozen = true;
    for (auto& c : d->clips)
        c->props.frozen = true;
    for (auto& p : d->params.params)
        p->props.frozen = true;
    if (s != kOfxStatOK)
        return s;
    // A plug-in that reports success but defines no output clip is still refused, and its
    // descriptor is discarded.
    if (!d->findClip(kOfxImageEffectOutputClipName)) {
        reject("clipDefine", kOfxImageEffectOutputClipName, d->props.owner(), kOfxStatErrMissingHostFeature,
               "describe-in-context defined no output clip");
        return kOfxStatFailed;
    }
    contextDescriptors_.push_back(std::move(d));
    return kOfxStatOK;
}

std::optional<Descriptor> Plugin::descriptor(const std::string& context) const
{
    for (const auto& d : contextDescriptors_)
        if (d->context == context)
            return Descriptor(d.get());
    // Also the answer for a context whose description failed or was never asked for.
    return std::nullopt;
}

// Clearing loaded_ makes a second call harmless. described_ stays set, so a later describe()
// returns the old status without loading again.
void Plugin::unload()
{
    if (loaded_) {
        callAction(kOfxActionUnload, nullptr, nullptr, nullptr);
        loaded_ = false;
    }
}

// A Descriptor only points at an effect object owned by its Plugin, so it must not be used after
// that Plugin is gone.
const std::string& Descriptor::context() const { return effect_->context; }
const PropertySet& Descriptor::properties() const { return effect_->props; }
std::vector<std::string> Descriptor::clipNames() const
{
    std::vector<std::string> out;
    for (const auto& c : effect_->clips)
        out.push_back(c->name);
    return out;
}
const PropertySet* Descriptor::clip(const std::string& name) const
{
    const ClipObject* c = effect_->findClip(name);
    return c ? &c->props : nullptr;
}
std::vector<std::string> Descriptor::paramNames() const
{
    std::vector<std::string> out;
    for (const auto& p : effect_->params.params)
        out.push_back(p->name);
    return out;
}
const PropertySet* Descriptor::param(const std::string& name) const
{
    const ParamObject* p = effect_->params.find(name);
    return p ? &p->props : nullptr;
}
// An unknown name gives an empty string, where param() gives null.
std::string Descriptor::paramType(const std::string& name) const
{
    const ParamObject* p = effect_->params.find(name);
    return p ? p->type : std::string();
}

}  // namespace lumbra::host
