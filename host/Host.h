// A small, strict OFX image-effect host: loads a bundle, describes its
// plug-ins, creates instances, keeps parameter values and renders float RGBA
// images held in host memory. Every suite call the plug-in makes is checked
// the way a strict host checks it (see Rejections.h).
#ifndef LUMBRA_HOST_HOST_H
#define LUMBRA_HOST_HOST_H

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/PropertySet.h"
#include "host/Rejections.h"
#include "ofxCore.h"

namespace lumbra::host {

struct EffectObject;
struct ParamObject;
struct ParamValue;
class Instance;
class Plugin;

// What the host offers a plug-in. Full: every suite and property this host knows. Minimal: only
// what the OFX standard requires of a host (see Profile.cpp). Suites are handed out when a bundle
// loads, so the profile is chosen before a bundle is opened and kept while it is loaded.
enum class HostProfile { Full, Minimal };
void setHostProfile(HostProfile profile);
HostProfile hostProfile();
// "full" or "minimal"; nothing for any other name.
std::optional<HostProfile> hostProfileNamed(const std::string& name);

// What the multithread suite's numCPUs answers from now on, as a host set to use that many
// processors would; 0 (the start) answers the CPUs the process may use (affinity and CPU quota).
void setReportedProcessorCount(unsigned count);

// The folders searched for bundles: OFX_PLUGIN_PATH left to right (split on
// ':' and ';'), then /usr/OFX/Plugins.
std::vector<std::string> pluginSearchPath();
// The first bundle directory named `bundleName` found by a recursive walk of
// `dirs` in order, skipping names that start with '@'; empty when none. Each
// folder is entered once (by device and inode), whatever links lead to it.
std::string findBundle(const std::string& bundleName, const std::vector<std::string>& dirs);

// A loaded bundle. Destroy every Instance before the Bundle.
class Bundle {
public:
    // `path` is the .ofx.bundle folder. On failure returns null and fills `error`.
    static std::unique_ptr<Bundle> open(const std::string& path, std::string& error);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& path() const { return path_; }
    const std::string& binaryPath() const { return binary_; }
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    Plugin* plugin(const std::string& identifier) const;

private:
    Bundle() = default;
    std::string path_, binary_;
    void* library_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The description of the effect in one context: its properties, clips and
// parameters, in the order the plug-in defined them.
class Descriptor {
public:
    explicit Descriptor(const EffectObject* effect) : effect_(effect) { }
    const std::string& context() const;
    const PropertySet& properties() const;
    std::vector<std::string> clipNames() const;
    const PropertySet* clip(const std::string& name) const;
    std::vector<std::string> paramNames() const;
    const PropertySet* param(const std::string& name) const;
    std::string paramType(const std::string& name) const;  // "" when absent
    // The parameter-set properties (page order and friends) are the effect's own.
    const PropertySet& paramSetProperties() const { return properties(); }

private:
    const EffectObject* effect_;
};

class Plugin {
public:
    Plugin(void* ofxPlugin, std::string bundlePath);
    ~Plugin();
    const std::string& identifier() const { return id_; }
    unsigned versionMajor() const { return major_; }
    unsigned versionMinor() const { return minor_; }

    // Runs Load (once) and Describe (once). Returns the plug-in's status.
    OfxStatus describe();
    const PropertySet& properties() const;
    // Contexts the plug-in declared that this host supports (filter, general), in its order.
    std::vector<std::string> contexts() const;
    // Runs describe-in-context once for `context` (an OFX context string).
    OfxStatus describeInContext(const std::string& context);
    std::optional<Descriptor> descriptor(const std::string& context) const;

    // Creates an instance in a described context; null with `status` set when the plug-in refuses.
    std::unique_ptr<Instance> createInstance(const std::string& context, OfxStatus* status = nullptr);
    // The same for an instance restored from a saved project: the `stored` values are in place,
    // as saved and unchecked against ranges or options, before the plug-in's create-instance
    // action runs. A name that is not a value parameter of that dimension refuses the creation
    // with kOfxStatErrUnknown before the plug-in is asked.
    std::unique_ptr<Instance> createInstance(const std::string& context,
                                             const std::map<std::string, ParamValue>& stored,
                                             OfxStatus* status = nullptr);

    // Calls the plug-in's main entry with the action marked as running on this thread.
    OfxStatus callAction(const char* action, EffectObject* effect, PropertySet* inArgs, PropertySet* outArgs);
    void unload();

private:
    void* plugin_;  // OfxPlugin*
    std::string id_, bundlePath_;
    unsigned major_ = 0, minor_ = 0;
    bool loaded_ = false, described_ = false;
    OfxStatus describeStatus_ = kOfxStatOK;
    std::unique_ptr<EffectObject> descriptor_;
    std::vector<std::unique_ptr<EffectObject>> contextDescriptors_;
};

// A parameter value: numbers (ints, booleans and choice indices as exact
// doubles, one per dimension) or text for string parameters.
struct ParamValue {
    ParamValue() = default;
    ParamValue(std::vector<double> n) : numbers(std::move(n)) { }
    ParamValue(std::initializer_list<double> n) : numbers(n) { }
    static ParamValue ofText(std::string t)
    {
        ParamValue v;
        v.text = std::move(t);
        return v;
    }
    std::vector<double> numbers;
    std::string text;
    bool operator==(const ParamValue&) const = default;
};

// An image in host memory: float RGBA, rows bottom to top as OFX lays them
// out, `bounds` in pixel coordinates.
struct Image {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::vector<float> pixels;  // (y2 - y1) rows of stride() values, row y1 first
    // Floats from one row to the next, as a host with padded rows sets it; 0 means 4 * width().
    int rowFloats = 0;
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    size_t stride() const { return rowFloats > 0 ? size_t(rowFloats) : 4 * size_t(width()); }
    static Image make(int width, int height, float fill = 0.0f);
    float* at(int x, int y) { return pixels.data() + size_t(y - y1) * stride() + 4 * size_t(x - x1); }
    const float* at(int x, int y) const { return pixels.data() + size_t(y - y1) * stride() + 4 * size_t(x - x1); }
};

struct Message {
    std::string type;  // kOfxMessageError, ...
    std::string id;
    std::string text;
};

struct RenderRequest {
    double time = 0;
    // Render window in pixel coordinates; empty (x1 >= x2) means the whole output.
    int windowX1 = 0, windowY1 = 0, windowX2 = 0, windowY2 = 0;
    // Polled through the image-effect suite's abort; answers "stop" once it
    // has been polled `abortAfterPolls` times (-1 never; 0 on the first poll).
    int abortAfterPolls = -1;
    // Some hosts call the render action without asking is-identity first.
    bool skipIdentity = false;
    // Name of a GPU "Enabled" flag (kOfxImageEffectPropOpenCLEnabled, ...) to pass as 1, as a host
    // does that renders on that device; the queue pointers stay null and the images stay in host
    // memory, so a plug-in must refuse such a frame rather than touch it.
    std::string gpuEnabledFlag;
    // Render in OpenCL buffers on the host's own queue: the images' data are cl_mem buffers,
    // kOfxImageEffectPropOpenCLEnabled is 1 and the queue is passed. Fails with
    // kOfxStatErrMissingHostFeature when this machine has no OpenCL device.
    bool openCL = false;
    // Which OpenCL device renders, in the order of OpenCLDevice::list().
    int openCLDevice = 0;
    // Bytes the OpenCL images' rows declare beyond width x 16, as a host with padded device rows
    // does (the buffers themselves stay packed); negative: the images declare no row bytes at all,
    // which the standard allows for OpenCL images.
    int openCLRowPadding = 0;
    // A proxy render: the images are the full frame scaled by this (the caller makes them so).
    double renderScale = 1.0;
    // Pixel aspect ratio of the source footage, given to the source clip and its images.
    double pixelAspect = 1.0;
    // Serve the frame from the instance's frame cache when an earlier render had the same source,
    // parameter values, window, scale and pixel aspect, and, when the effect says its output
    // varies with time, the same time; as hosts that cache frames or hold a still frame do.
    bool useCache = false;
    // The project's format, in pixel coordinates of the full render, when it is not the output's
    // bounds (a frame with overscan, or a region of a larger picture): the project's offset, size
    // and extent say it. Empty (x1 >= x2) means the output's bounds scaled up to full resolution.
    int formatX1 = 0, formatY1 = 0, formatX2 = 0, formatY2 = 0;
};

struct RenderResult {
    OfxStatus status = kOfxStatOK;
    bool identity = false;   // the plug-in answered is-identity and the host copied the source
    int abortPolls = 0;      // how many times the plug-in asked whether to stop
    bool fromCache = false;  // served from the frame cache without asking the plug-in
};

// What the effect answered to the clip-preferences action, with the host's defaults for what it
// left alone (the output keeps the source's pixel aspect and premultiplication, no frame varying).
struct ClipPreferences {
    double outputPixelAspect = 1.0;
    std::string outputPremultiplication;
    bool frameVarying = false;
};

class Instance {
    friend class Plugin;

public:
    Instance(Plugin& plugin, std::unique_ptr<EffectObject> effect);
    ~Instance();  // runs DestroyInstance
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Plugin& plugin() { return plugin_; }
    const std::string& context() const;
    const PropertySet& properties() const;
    std::vector<std::string> paramNames() const;
    const PropertySet* param(const std::string& name) const;
    std::string paramType(const std::string& name) const;
    EffectObject* object() { return effect_.get(); }

    // Values, at the host's current time or at `time`.
    std::optional<ParamValue> value(const std::string& name) const;
    std::optional<ParamValue> valueAtTime(const std::string& name, double time) const;
    double time() const { return time_; }
    void setTime(double t) { time_ = t; }

    // Renders `source` into `output` (same bounds in the usual case): asks
    // is-identity first and copies the source itself when the plug-in says so,
    // otherwise runs the render action with the requested window and time.
    // `output` may be `source` itself, for an effect known to write each output pixel only from
    // the source pixel at the same place and after reading it: the frame is then rendered in place.
    RenderResult render(const Image& source, Image& output, const RenderRequest& request);

    // The region-of-definition, regions-of-interest (the Source clip's, for a render window) and
    // frames-needed actions, for a frame of `source`; each answer starts at the host's default (the
    // source's bounds, the window itself, the frame at `time`) and is what the effect left there.
    // The status is OK when the effect answered, whether or not it changed the default.
    OfxStatus regionOfDefinition(const Image& source, double time, OfxRectD& rod);
    OfxStatus regionOfInterest(const Image& source, double time, const OfxRectD& window, OfxRectD& sourceRoi);
    OfxStatus framesNeeded(double time, double& first, double& last);

    // The clip preferences in force, asking the plug-in first when they are out of date: after the
    // instance was created, after a parameter the effect named as a clip-preferences slave changed,
    // and when the source's pixel aspect changed. The status is the plug-in's answer.
    ClipPreferences clipPreferences(OfxStatus* status = nullptr);

    std::optional<Message> persistentMessage() const;
    const std::vector<Message>& messages() const { return messages_; }

    // User actions. Each is one undo step together with every change the
    // plug-in makes while handling it. They return the first failing status of
    // the plug-in's instance-changed actions, or an error for a bad value.
    OfxStatus setValue(const std::string& name, const ParamValue& v);
    OfxStatus setValueAtTime(const std::string& name, double time, const ParamValue& v);
    // Several values as one user action, as a host pastes a saved look: each is stored and
    // announced in turn, in the order given; the first failure ends the action.
    OfxStatus setValues(const std::string& label, const std::vector<std::pair<std::string, ParamValue>>& values);
    OfxStatus pressButton(const std::string& name);
    // Moves the current time and tells the plug-in about every animated parameter.
    OfxStatus changeTime(double t);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    OfxStatus undo();
    OfxStatus redo();
    std::string undoLabel() const { return undo_.empty() ? std::string() : undo_.back().label; }

    // Every instance-changed action delivered, in order: "reason name" (for
    // example "OfxChangeUserEdited exposureStops").
    const std::vector<std::string>& changeLog() const { return changeLog_; }

    // Used by the suites.
    int pollAbort();
    void postMessage(Message m) { messages_.push_back(std::move(m)); }
    void setPersistentMessage(std::optional<Message> m) { persistent_ = std::move(m); }
    OfxStatus pluginSetValue(ParamObject& p, std::optional<double> time, ParamValue v);
    OfxStatus pluginDeleteKeys(ParamObject& p, std::optional<double> time);
    OfxStatus pluginCopy(ParamObject& dst, const ParamObject& src, double offset, const void* range);
    OfxStatus beginEditBlock(const std::string& label);
    OfxStatus endEditBlock();

private:
    struct ParamState {
        ParamValue value;
        std::vector<std::pair<double, ParamValue>> keys;
    };
    struct Change {
        ParamObject* param;
        ParamState before, after;
    };
    struct UndoStep {
        std::string label;
        std::vector<Change> changes;
    };
    ParamState stateOf(const ParamObject& p) const;
    void restore(ParamObject& p, const ParamState& s);
    void recordChange(ParamObject& p, const ParamState& before);
    OfxStatus userAction(const std::string& label, const std::function<OfxStatus()>& body);
    OfxStatus notifyChanged(const std::string& name, const char* reason, double time);
    OfxStatus replay(UndoStep& step, bool useAfter);
    OfxStatus normalise(const ParamObject& p, ParamValue& v, const char* fn);
    OfxStatus store(ParamObject& p, std::optional<double> time, const ParamValue& v);
    OfxStatus askClipPreferences();
    void bindSource(const Image* source);
    OfxStatus askRegion(const char* action, const std::string& what, const Image& source, double time,
                        const OfxRectD* window, const std::string& rectName, OfxRectD& rect);
    std::string cacheKey(const Image& source, const Image& output, const RenderRequest& r, int wx1, int wy1, int wx2,
                         int wy2) const;
    OfxStatus userSet(const std::string& name, std::optional<double> time, const ParamValue& v);

    Plugin& plugin_;
    std::unique_ptr<EffectObject> effect_;
    double time_ = 0;
    std::vector<Message> messages_;
    std::optional<Message> persistent_;
    std::atomic<int> abortPolls_{0};
    std::atomic<int> abortAfter_{-1};
    std::optional<UndoStep> openStep_;
    std::vector<UndoStep> undo_, redo_;
    std::vector<std::string> editBlocks_;
    bool replaying_ = false;
    bool labelled_ = false;
    bool created_ = true;
    int notifyDepth_ = 0;
    std::vector<std::string> changeLog_;
    std::vector<std::string> clipPrefsSlaves_;  // parameters whose change makes clipPrefs_ stale
    bool clipPrefsStale_ = true;
    ClipPreferences clipPrefs_;
    std::vector<std::pair<std::string, Image>> frameCache_;  // most recent last
};

// Messages posted through the message suite without an instance handle.
std::vector<Message> hostMessages();

// The OfxHost struct handed to every plug-in, and its suites.
OfxHost* ofxHost();
const void* fetchSuite(const char* name, int version);

}  // namespace lumbra::host

#endif
