// Effect instances: creation from a context descriptor, parameter values with
// undo, instance-changed delivery, and rendering images held in host memory.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Objects.h"
#include "host/OpenCLDevice.h"
#include "host/Registry.h"
#include "ofxGPURender.h"

namespace lumbra::host {

// Builds effect instances from a described context, then carries their edits and renders. A new
// value is checked and adjusted, stored, recorded in the open undo step and then announced to the
// plug-in, whose own edits during that announcement come back through the plugin... methods and
// join the same step. Undo and redo restore whole parameter states and announce them with
// recording switched off. A render first settles the clip preferences, then tries the frame cache,
// binds the caller's images to the clips, asks is-identity and, if needed, runs the begin, render
// and end actions before unbinding the images.
Image Image::make(int width, int height, float fill)
{
    Image img;
    img.x2 = std::max(width, 0);
    img.y2 = std::max(height, 0);
    img.pixels.assign(size_t(img.x2) * size_t(img.y2) * 4, fill);
    return img;
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context, OfxStatus* status)
{
    return createInstance(context, {}, status);
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context,
                                                 const std::map<std::string, ParamValue>& stored, OfxStatus* status)
{
    // The context is described first because everything below is copied from its descriptor. An OK
    // status without a matching descriptor is turned into "unsupported", so d is never null past
    // this check.
    OfxStatus s = describeInContext(context);
    const EffectObject* d = nullptr;
    for (const auto& cd : contextDescriptors_)
        if (cd->context == context)
            d = cd.get();
    if (s == kOfxStatOK && !d)
        s = kOfxStatErrUnsupported;
    if (s != kOfxStatOK) {
        if (status)
            *status = s;
        return nullptr;
    }
    auto e = std::make_unique<EffectObject>(true, context, "effect instance");
    e->plugin = this;
    defineEffectInstanceProperties(e->props, context, descriptor_.get());
    e->props.setString(kOfxPluginPropParamPageOrder, d->props.getStrings(kOfxPluginPropParamPageOrder));
    // Each clip gets its own copy of the descriptor's properties, so what one instance changes,
    // such as the pixel aspect in render, does not reach the descriptor or other instances.
    for (const auto& dc : d->clips) {
        auto c = std::make_unique<ClipObject>(e.get(), dc->name, "clip " + dc->name);
        c->props.copyFrom(dc->props);
        makeClipInstanceProperties(c->props);
        e->clips.push_back(std::move(c));
    }
    for (const auto& dp : d->params.params) {
        auto p = std::make_unique<ParamObject>(&e->params, dp->name, dp->type, "parameter " + dp->name);
        p->props.copyFrom(dp->props);
        makeParamInstanceProperties(p->props);
        // The starting value is the parameter's default. Integer defaults are widened to double,
        // which holds every int exactly; text types take the string, and types of dimension 0,
        // such as push buttons, get no value.
        if (paramIsNumeric(p->type)) {
            const Property* def = p->props.find(kOfxParamPropDefault);
            if (def && def->type == PropType::Int)
                for (int v : def->ints)
                    p->value.numbers.push_back(v);
            else if (def)
                p->value.numbers = def->doubles;
        } else if (paramDimension(p->type) > 0) {
            p->value.text = p->props.getString(kOfxParamPropDefault);
        }
        e->params.params.push_back(std::move(p));
    }
    // Stored values replace the defaults without passing through normalise, so a value outside
    // today's range survives. Only the shape is tested: a numeric parameter of dimension 3 needs
    // exactly three numbers, and a text parameter must carry none.
    for (const auto& [name, v] : stored) {
        ParamObject* p = e->params.find(name);
        const bool fits =
            p && paramDimension(p->type) > 0 &&
            (paramIsNumeric(p->type) ? int(v.numbers.size()) == paramDimension(p->type) : v.numbers.empty());
        // No Instance exists yet at this point, so returning simply frees the effect and no
        // destroy action is sent for it.
        if (!fits) {
            if (status)
                *status = kOfxStatErrUnknown;
            return nullptr;
        }
        p->value = v;
    }
    // The plain pointer is taken before the effect moves into the instance. The Instance
    // constructor also links the effect back to it, which suite calls made during the create
    // action depend on.
    EffectObject* raw = e.get();
    auto inst = std::make_unique<Instance>(*this, std::move(e));
    // Slave parameters may be named in the plug-in's main descriptor or in the context's, so both
    // are gathered. A name listed twice does no harm, as the list is only searched.
    for (const PropertySet* set : {static_cast<const PropertySet*>(&descriptor_->props), &d->props})
        for (const std::string& n : set->getStrings(kOfxImageEffectPropClipPreferencesSlaveParam))
            inst->clipPrefsSlaves_.push_back(n);
    s = callAction(kOfxActionCreateInstance, raw, nullptr, nullptr);
    // "Reply default" means the plug-in had nothing to do on creation, which counts as success.
    if (s == kOfxStatReplyDefault)
        s = kOfxStatOK;
    if (status)
        *status = s;
    if (s != kOfxStatOK) {
        inst->effect_->instance = nullptr;  // never created: no destroy action
        inst->created_ = false;
        return nullptr;
    }
    // As hosts do once an instance exists; a refusal stays stale and fails the first render.
    inst->askClipPreferences();
    return inst;
}

Instance::Instance(Plugin& plugin, std::unique_ptr<EffectObject> effect) : plugin_(plugin), effect_(std::move(effect))
{
    // The suites receive only an effect handle; this link is how a call such as abort finds the
    // instance behind it.
    effect_->instance = this;
}

Instance::~Instance()
{
    // The link to the instance is kept until the destroy action has returned, so the plug-in can
    // still make suite calls that need it while cleaning up.
    if (created_)
        plugin_.callAction(kOfxActionDestroyInstance, effect_.get(), nullptr, nullptr);
    effect_->instance = nullptr;
}

const std::string& Instance::context() const { return effect_->context; }
const PropertySet& Instance::properties() const { return effect_->props; }

std::vector<std::string> Instance::paramNames() const
{
    std::vector<std::string> out;
    for (const auto& p : effect_->params.params)
        out.push_back(p->name);
    return out;
}

const PropertySet* Instance::param(const std::string& name) const
{
    const ParamObject* p = effect_->params.find(name);
    return p ? &p->props : nullptr;
}

std::string Instance::paramType(const std::string& name) const
{
    const ParamObject* p = effect_->params.find(name);
    return p ? p->type : std::string();
}

std::optional<ParamValue> Instance::value(const std::string& name) const { return valueAtTime(name, time_); }

// Gives nothing both for an unknown name and for a parameter that holds no value, such as a push
// button.
std::optional<ParamValue> Instance::valueAtTime(const std::string& name, double t) const
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    const ParamObject* p = effect_->params.find(name);
    if (!p || paramDimension(p->type) == 0)
        return std::nullopt;
    return valueAt(*p, t);
}

std::optional<Message> Instance::persistentMessage() const { return persistent_; }

int Instance::pollAbort()
{
    // fetch_add returns the count before this poll. With a limit of 2 the first two polls see 0
    // and 1 and answer 0, and the third sees 2 and answers 1. The counters are atomic because
    // worker threads of the plug-in may poll at the same time.
    const int n = abortPolls_.fetch_add(1);
    const int after = abortAfter_.load();
    return after >= 0 && n >= after ? 1 : 0;
}

// ---- values, undo and change delivery

Instance::ParamState Instance::stateOf(const ParamObject& p) const
{
    ParamState s;
    s.value = p.value;
    // The map yields its keys in ascending time, so two snapshots of the same animation compare
    // equal element by element.
    s.keys.assign(p.keys.begin(), p.keys.end());
    return s;
}

// Puts back value and keys together and brings the is-animating flag in line with them, so a
// parameter cannot claim to be animated after its keys are undone.
void Instance::restore(ParamObject& p, const ParamState& s)
{
    p.value = s.value;
    p.keys = std::map<double, ParamValue>(s.keys.begin(), s.keys.end());
    if (Property* a = p.props.find(kOfxParamPropIsAnimating))
        a->ints = {p.keys.empty() ? 0 : 1};
}

// Checks a new value and adjusts it in place, so callers must store v as it is afterwards. Text
// values pass unchanged; a rejected value must not be stored.
OfxStatus Instance::normalise(const ParamObject& p, ParamValue& v, const char* fn)
{
    if (!paramIsNumeric(p.type))
        return kOfxStatOK;
    const int dim = paramDimension(p.type);
    if (int(v.numbers.size()) != dim)
        return reject(fn, p.name, p.props.owner(), kOfxStatErrValue,
                      "expected " + std::to_string(dim) + " value(s), got " + std::to_string(v.numbers.size()));
    // This runs before rounding and clamping because a NaN compares false with every bound and
    // would slip through them.
    for (double x : v.numbers)
        if (!std::isfinite(x))
            return reject(fn, p.name, p.props.owner(), kOfxStatErrValue, "value is not finite");
    // Any non-zero number counts as true, so 0.5 is stored as 1.
    if (p.type == kOfxParamTypeBoolean) {
        v.numbers[0] = v.numbers[0] != 0 ? 1 : 0;
        return kOfxStatOK;
    }
    if (p.type == kOfxParamTypeChoice) {
        const int n = p.props.find(kOfxParamPropChoiceOption) ? p.props.find(kOfxParamPropChoiceOption)->size() : 0;
        // A choice is refused rather than clamped, as the nearest index would be an unrelated
        // option. With three options 0, 1 and 2 pass, while 1.5 and 3 fail; without options every
        // index fails.
        if (v.numbers[0] != std::floor(v.numbers[0]) || v.numbers[0] < 0 || v.numbers[0] >= n)
            return reject(fn, p.name, p.props.owner(), kOfxStatErrValue,
                          "choice index " + std::to_string(v.numbers[0]) + " outside 0.." + std::to_string(n - 1));
        return kOfxStatOK;
    }
    // Hosts keep values inside the parameter's range.
    for (int i = 0; i < dim; ++i) {
        double& x = v.numbers[i];
        if (paramIsIntegral(p.type)) {
            // Rounding comes before clamping, so the result is a whole number within the range:
            // 2.5 rounds to 3, and a maximum of 2 then brings it to 2.
            x = std::round(x);
            x = std::clamp(x, double(p.props.getInt(kOfxParamPropMin, i, INT_MIN)),
                           double(p.props.getInt(kOfxParamPropMax, i, INT_MAX)));
        } else {
            const double lo = p.props.getDouble(kOfxParamPropMin, i, -HUGE_VAL);
            const double hi = p.props.getDouble(kOfxParamPropMax, i, HUGE_VAL);
            // std::clamp is undefined when the lower bound exceeds the upper, so a reversed range
            // leaves the value alone. A missing bound is infinite and limits nothing.
            if (lo <= hi)
                x = std::clamp(x, lo, hi);
        }
    }
    return kOfxStatOK;
}

// Writes without checking, so v must already be normalised. A given time makes or replaces a key,
// which turns a still parameter into an animated one.
OfxStatus Instance::store(ParamObject& p, std::optional<double> time, const ParamValue& v)
{
    if (time)
        p.keys[*time] = v;
    else if (!p.keys.empty())
        p.keys[time_] = v;  // an animated parameter takes edits as a key at the current time
    else
        p.value = v;
    if (Property* a = p.props.find(kOfxParamPropIsAnimating))
        a->ints = {p.keys.empty() ? 0 : 1};
    return kOfxStatOK;
}

// Call this after the change, with the state taken before it; the state after is read here.
void Instance::recordChange(ParamObject& p, const ParamState& before)
{
    if (replaying_)
        return;  // consequences of an undo or redo belong to no new step
    if (p.props.getInt(kOfxParamPropCanUndo, 0, 1) == 0)
        return;
    const ParamState after = stateOf(p);
    // Outside a user action, a plug-in's edit becomes an undo step of its own, and like any new
    // step it discards what could be redone.
    if (!openStep_) {
        undo_.push_back(UndoStep{"plug-in edit", {Change{&p, before, after}}});
        redo_.clear();
        return;
    }
    // A parameter has one entry per step. Later edits replace only the "after" state, so going
    // from 1 to 2 to 3 within one action is recorded as 1 to 3.
    for (Change& c : openStep_->changes)
        if (c.param == &p) {
            c.after = after;
            return;
        }
    openStep_->changes.push_back(Change{&p, before, after});
}

OfxStatus Instance::userAction(const std::string& label, const std::function<OfxStatus()>& body)
{
    // The step is opened before the body runs, so edits the plug-in makes in answer to the user's
    // change are collected in it too.
    openStep_ = UndoStep{label, {}};
    labelled_ = false;
    const OfxStatus s = body();
    UndoStep step = std::move(*openStep_);
    openStep_.reset();
    // A block left open would otherwise carry over into the next action, so it is reported and
    // dropped.
    if (!editBlocks_.empty()) {
        reject("paramEditEnd", editBlocks_.front(), effect_->props.owner(), kOfxStatErrValue,
               "edit block still open when the instance-changed action returned");
        editBlocks_.clear();
    }
    // Changes that ended where they began are removed. An action with no net effect then adds no
    // step and leaves the redo list intact.
    std::erase_if(step.changes,
                  [](const Change& c) { return c.before.value == c.after.value && c.before.keys == c.after.keys; });
    // The step is kept even when the body failed, because values stored before the failure stay in
    // place and must remain undoable.
    if (!step.changes.empty()) {
        undo_.push_back(std::move(step));
        redo_.clear();
    }
    return s;
}

OfxStatus Instance::notifyChanged(const std::string& name, const char* reason, double time)
{
    // A plug-in that sets a parameter while handling this action comes back here through
    // pluginSetValue. The limit ends such a loop before the stack runs out.
    if (notifyDepth_ >= 32)
        return reject("paramSetValue", name, effect_->props.owner(), kOfxStatErrValue,
                      "instance-changed actions nested more than 32 deep; the plug-in keeps answering its own edits");
    ++notifyDepth_;
    // Marking the preferences stale before the plug-in is told means they are asked for again by
    // the next render, even if the plug-in fails the action.
    if (std::find(clipPrefsSlaves_.begin(), clipPrefsSlaves_.end(), name) != clipPrefsSlaves_.end())
        clipPrefsStale_ = true;
    PropertySet bracket("instance-changed bracket arguments");
    bracket.defineString(kOfxPropChangeReason, {reason}, false);
    PropertySet in("instance-changed arguments");
    in.defineString(kOfxPropType, {kOfxTypeParameter}, false);
    in.defineString(kOfxPropName, {name}, false);
    in.defineString(kOfxPropChangeReason, {reason}, false);
    in.defineDouble(kOfxPropTime, {time}, false);
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0}, false, 2);
    changeLog_.push_back(std::string(reason) + " " + name);
    OfxStatus result = kOfxStatOK;
    // A braced list is evaluated from left to right, so begin, changed and end are all delivered
    // in that order before any status is looked at. The end action thus follows even a failed
    // begin, and the first failure is the one returned.
    for (OfxStatus s : {plugin_.callAction(kOfxActionBeginInstanceChanged, effect_.get(), &bracket, nullptr),
                        plugin_.callAction(kOfxActionInstanceChanged, effect_.get(), &in, nullptr),
                        plugin_.callAction(kOfxActionEndInstanceChanged, effect_.get(), &bracket, nullptr)})
        if (result == kOfxStatOK && s != kOfxStatOK && s != kOfxStatReplyDefault)
            result = s;
    --notifyDepth_;
    return result;
}

// The host lock is never held while the plug-in runs: it may start threads that call the suites.
OfxStatus Instance::setValue(const std::string& name, const ParamValue& v)
{
    return setValues("Set " + name, {{name, v}});
}

// One value stored as part of the open user action, then announced; `time` for a key.
OfxStatus Instance::userSet(const std::string& name, std::optional<double> time, const ParamValue& v)
{
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        ParamObject* p = effect_->params.find(name);
        if (!p || paramDimension(p->type) == 0)
            return kOfxStatErrUnknown;
        // The caller's value is constant and normalise edits in place, so a copy is adjusted and
        // stored. The snapshot must be taken before store, or undo would have nothing to return
        // to.
        ParamValue x = v;
        if (OfxStatus s = normalise(*p, x, time ? "setValueAtTime" : "setValue"))
            return s;
        const ParamState before = stateOf(*p);
        store(*p, time, x);
        recordChange(*p, before);
    }
    return notifyChanged(name, kOfxChangeUserEdited, time.value_or(time_));
}

OfxStatus Instance::setValues(const std::string& label, const std::vector<std::pair<std::string, ParamValue>>& values)
{
    // Each value is announced before the next is stored, so if the plug-in answers the first by
    // changing a later parameter, that parameter's own entry in the list still wins. Values set
    // before a failure are not rolled back.
    return userAction(label, [&]() -> OfxStatus {
        for (const auto& [name, v] : values)
            if (OfxStatus s = userSet(name, std::nullopt, v))
                return s;
        return kOfxStatOK;
    });
}

OfxStatus Instance::setValueAtTime(const std::string& name, double t, const ParamValue& v)
{
    return userAction("Set " + name, [&] { return userSet(name, t, v); });
}

OfxStatus Instance::pressButton(const std::string& name)
{
    const ParamObject* p = effect_->params.find(name);
    if (!p || p->type != kOfxParamTypePushButton)
        return kOfxStatErrUnknown;
    // A button holds no value, so the step is filled only by what the plug-in edits in answer. A
    // press that changes nothing leaves no undo step.
    return userAction("Press " + name, [&] { return notifyChanged(name, kOfxChangeUserEdited, time_); });
}

OfxStatus Instance::changeTime(double t)
{
    // The time moves first, so values the plug-in reads at the current time are already the new
    // ones. A failure does not stop the remaining notifications; the first one is returned.
    time_ = t;
    OfxStatus result = kOfxStatOK;
    for (const auto& p : effect_->params.params)
        if (!p->keys.empty()) {
            const OfxStatus s = notifyChanged(p->name, kOfxChangeTime, t);
            if (result == kOfxStatOK)
                result = s;
        }
    return result;
}

OfxStatus Instance::replay(UndoStep& step, bool useAfter)
{
    // Stays set through the notifications as well, so edits the plug-in makes in answer are stored
    // but not recorded.
    replaying_ = true;
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        if (useAfter)
            for (Change& c : step.changes)
                restore(*c.param, c.after);
        else
            for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
                restore(*it->param, it->before);
    }
    // Then one user-edit notification per restored parameter, in definition order.
    OfxStatus result = kOfxStatOK;
    // All states are restored before the first notification, so the plug-in never sees a
    // half-undone step. The outer loop runs over the parameters, which gives definition order
    // whatever order the changes were recorded in.
    for (const auto& p : effect_->params.params) {
        const bool touched =
            std::any_of(step.changes.begin(), step.changes.end(), [&](const Change& c) { return c.param == p.get(); });
        if (!touched)
            continue;
        const OfxStatus s = notifyChanged(p->name, kOfxChangeUserEdited, time_);
        if (result == kOfxStatOK)
            result = s;
    }
    replaying_ = false;
    return result;
}

OfxStatus Instance::undo()
{
    if (undo_.empty())
        return kOfxStatFailed;
    // The step is taken off the stack before the plug-in is called and goes to the redo list even
    // when a notification fails, since the values have been restored by then.
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    const OfxStatus s = replay(step, false);
    redo_.push_back(std::move(step));
    return s;
}

OfxStatus Instance::redo()
{
    if (redo_.empty())
        return kOfxStatFailed;
    UndoStep step = std::move(redo_.back());
    redo_.pop_back();
    const OfxStatus s = replay(step, true);
    undo_.push_back(std::move(step));
    return s;
}

OfxStatus Instance::pluginSetValue(ParamObject& p, std::optional<double> time, ParamValue v)
{
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        // The value is this method's own copy, so it can be adjusted in place. A rejected value
        // returns before anything is stored, recorded or announced.
        if (OfxStatus s = normalise(p, v, time ? "paramSetValueAtTime" : "paramSetValue"))
            return s;
        const ParamState before = stateOf(p);
        store(p, time, v);
        recordChange(p, before);
    }
    return notifyChanged(p.name, kOfxChangePluginEdited, time ? *time : time_);
}

OfxStatus Instance::pluginDeleteKeys(ParamObject& p, std::optional<double> time)
{
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    const ParamState before = stateOf(p);
    // The value at the current time is worked out while the keys still exist. If none are left, it
    // becomes the fixed value, so the parameter keeps what it showed at that moment.
    const ParamValue current = valueAt(p, time_);
    if (time)
        p.keys.erase(*time);
    else
        p.keys.clear();
    if (p.keys.empty())
        p.value = current;
    if (Property* a = p.props.find(kOfxParamPropIsAnimating))
        a->ints = {p.keys.empty() ? 0 : 1};
    recordChange(p, before);
    // The lock has to be given up by hand here, because the notification below calls into the
    // plug-in.
    lock.unlock();
    return notifyChanged(p.name, kOfxChangePluginEdited, time_);
}

OfxStatus Instance::pluginCopy(ParamObject& dst, const ParamObject& src, double offset, const void* rangePtr)
{
    const auto* range = static_cast<const OfxRangeD*>(rangePtr);
    std::unique_lock<std::recursive_mutex> lock(hostMutex());
    const ParamState before = stateOf(dst);
    dst.value = src.value;
    dst.keys.clear();
    // The range is tested on the source's times, ends included, and the offset is added
    // afterwards: with range 0 to 10 and offset 5, a key at 10 lands at 15 and a key at 12 is left
    // out. If no key qualifies, the plain value copied above stands alone.
    for (const auto& k : src.keys)
        if (!range || (k.first >= range->min && k.first <= range->max))
            dst.keys[k.first + offset] = k.second;
    if (Property* a = dst.props.find(kOfxParamPropIsAnimating))
        a->ints = {dst.keys.empty() ? 0 : 1};
    recordChange(dst, before);
    lock.unlock();
    return notifyChanged(dst.name, kOfxChangePluginEdited, time_);
}

OfxStatus Instance::beginEditBlock(const std::string& label)
{
    editBlocks_.push_back(label);
    // The step takes the name of the plug-in's first edit block.
    if (openStep_ && !labelled_ && !label.empty()) {
        // An empty label does not use up the naming, so a later block with a real label can still
        // name the step.
        openStep_->label = label;
        labelled_ = true;
    }
    return kOfxStatOK;
}

OfxStatus Instance::endEditBlock()
{
    if (editBlocks_.empty())
        return reject("paramEditEnd", "", effect_->props.owner(), kOfxStatFailed, "no edit block is open");
    editBlocks_.pop_back();
    return kOfxStatOK;
}

// ---- rendering

namespace {

void copyWindow(const Image& src, Image& dst, int wx1, int wy1, int wx2, int wy2)
{
    if (&src == &dst)
        return;  // a frame rendered in place already holds its source
    // Only pixels inside the window and both images are copied. For columns 0 to 100 of a window,
    // 0 to 80 of the destination and 10 to 90 of the source, that is 10 to 80: 70 pixels, 1120
    // bytes a row.
    const int x1 = std::max({wx1, dst.x1, src.x1}), x2 = std::min({wx2, dst.x2, src.x2});
    const int y1 = std::max({wy1, dst.y1, src.y1}), y2 = std::min({wy2, dst.y2, src.y2});
    // An empty column range must stop here, since a negative width would turn into a huge size_t.
    // An empty row range simply runs no loop.
    if (x1 >= x2)
        return;
    for (int y = y1; y < y2; ++y)
        std::memcpy(dst.at(x1, y), src.at(x1, y), size_t(x2 - x1) * 16);
}

}  // namespace

RenderResult Instance::render(const Image& source, Image& output, const RenderRequest& r)
{
    RenderResult result;
    // Written as "not greater than zero" so that a NaN, which fails every comparison, is refused
    // as well.
    if (!(r.renderScale > 0.0 && std::isfinite(r.renderScale) && r.pixelAspect > 0.0 && std::isfinite(r.pixelAspect))) {
        result.status = kOfxStatErrValue;  // no host asks for such a frame
        return result;
    }
    // A host that cannot tell a render scale or a pixel aspect renders full frames of square pixels.
    if (hostProfile() == HostProfile::Minimal && (r.renderScale != 1.0 || r.pixelAspect != 1.0)) {
        result.status = kOfxStatErrUnsupported;
        return result;
    }
    ClipObject* src = effect_->findClip(kOfxImageEffectSimpleSourceClipName);
    ClipObject* dst = effect_->findClip(kOfxImageEffectOutputClipName);
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        for (const auto& c : effect_->clips) {
            // The output clip is left out because its pixel aspect is for the effect's preferences
            // to decide. For the input clips a changed aspect makes earlier preferences stale.
            if (c.get() == dst)
                continue;
            if (c->props.getDouble(kOfxImagePropPixelAspectRatio) != r.pixelAspect)
                clipPrefsStale_ = true;
            c->props.setDouble(kOfxImagePropPixelAspectRatio, {r.pixelAspect});
        }
    }
    // This comes before the images are bound, so a refusal can return at once with nothing to
    // unbind.
    if (clipPrefsStale_) {
        if (OfxStatus s = askClipPreferences()) {
            result.status = s;
            return result;
        }
    }
    int wx1 = r.windowX1, wy1 = r.windowY1, wx2 = r.windowX2, wy2 = r.windowY2;
    // A window empty in either direction stands for the whole output. It is resolved before the
    // cache key is made, so the key gets real coordinates.
    if (wx1 >= wx2 || wy1 >= wy2) {
        wx1 = output.x1, wy1 = output.y1, wx2 = output.x2, wy2 = output.y2;
    }
    std::string key;
    if (r.useCache) {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        key = cacheKey(source, output, r, wx1, wy1, wx2, wy2);
        // A hit copies only the window, makes no is-identity or render call, and returns before
        // the images are bound.
        for (const auto& [k, frame] : frameCache_)
            if (k == key) {
                copyWindow(frame, output, wx1, wy1, wx2, wy2);
                result.fromCache = true;
                return result;
            }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        // Every clip except the output gets the same source image. These are plain pointers to the
        // caller's images and must be cleared before this method returns.
        for (const auto& c : effect_->clips) {
            if (c.get() != dst)
                c->source = &source;
            c->renderScale = r.renderScale;
        }
        if (dst)
            dst->output = &output;
        // The project is the full-resolution frame; a proxy renders a scaled copy of it. In double:
        // bounds near the ends of the int range span more than an int holds.
        if (r.formatX1 < r.formatX2 && r.formatY1 < r.formatY2) {
            const double fx1 = r.formatX1, fy1 = r.formatY1, fx2 = r.formatX2, fy2 = r.formatY2;
            effect_->props.setDouble(kOfxImageEffectPropProjectOffset, {fx1, fy1});
            effect_->props.setDouble(kOfxImageEffectPropProjectSize, {fx2 - fx1, fy2 - fy1});
            effect_->props.setDouble(kOfxImageEffectPropProjectExtent, {fx2, fy2});
        } else {
            // Dividing by the scale gives the full-resolution size: an output 960 wide at scale
            // 0.5 stands for a project 1920 wide.
            const double fullW = (double(output.x2) - double(output.x1)) / r.renderScale;
            const double fullH = (double(output.y2) - double(output.y1)) / r.renderScale;
            effect_->props.setDouble(kOfxImageEffectPropProjectOffset, {0.0, 0.0});
            effect_->props.setDouble(kOfxImageEffectPropProjectSize, {fullW, fullH});
            effect_->props.setDouble(kOfxImageEffectPropProjectExtent, {fullW, fullH});
        }
    }
    // The count starts over before is-identity, so polls made during that action count towards the
    // limit too.
    abortPolls_ = 0;
    abortAfter_ = r.abortAfterPolls;

    PropertySet idIn("is-identity arguments"), idOut("is-identity results");
    idIn.defineDouble(kOfxPropTime, {r.time}, false);
    idIn.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone}, false);
    idIn.defineInt(kOfxImageEffectPropRenderWindow, {wx1, wy1, wx2, wy2}, false, 4);
    idIn.defineDouble(kOfxImageEffectPropRenderScale, {r.renderScale, r.renderScale}, false, 2);
    idIn.defineString(kOfxImageEffectPropThumbnailRender, {"false"}, false);
    // The results start with an empty clip name and the requested time. The plug-in must fill in
    // the name when it answers OK, or the lookup below rejects the answer.
    idOut.defineString(kOfxPropName, {""});
    idOut.defineDouble(kOfxPropTime, {r.time});
    // Skipping the question is treated as the default reply, which leads to a normal render.
    OfxStatus s = r.skipIdentity ? kOfxStatReplyDefault
                                 : plugin_.callAction(kOfxImageEffectActionIsIdentity, effect_.get(), &idIn, &idOut);
    if (s == kOfxStatOK) {
        const std::string clipName = idOut.getString(kOfxPropName);
        ClipObject* c = effect_->findClip(clipName);
        // An identity answer is usable only if it names a clip with an image to copy from, which
        // rules out the output clip and unknown names.
        if (!c || c == dst || !c->source) {
            reject("isIdentity", clipName, effect_->props.owner(), kOfxStatErrValue,
                   "is-identity named no input clip of this instance");
            result.status = kOfxStatFailed;
        } else {
            copyWindow(*c->source, output, wx1, wy1, wx2, wy2);
            result.identity = true;
        }
    } else if (s == kOfxStatReplyDefault) {
        PropertySet seq("sequence-render arguments");
        seq.defineDouble(kOfxImageEffectPropFrameRange, {r.time, r.time}, false, 2);
        seq.defineDouble(kOfxImageEffectPropFrameStep, {1.0}, false);
        seq.defineInt(kOfxPropIsInteractive, {0}, false);
        seq.defineDouble(kOfxImageEffectPropRenderScale, {r.renderScale, r.renderScale}, false, 2);
        seq.defineInt(kOfxImageEffectPropSequentialRenderStatus, {1}, false);
        seq.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {0}, false);
        PropertySet in("render arguments");
        in.defineDouble(kOfxPropTime, {r.time}, false);
        in.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone}, false);
        in.defineInt(kOfxImageEffectPropRenderWindow, {wx1, wy1, wx2, wy2}, false, 4);
        in.defineDouble(kOfxImageEffectPropRenderScale, {r.renderScale, r.renderScale}, false, 2);
        in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {1}, false);
        in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {0}, false);
        in.defineInt(kOfxImageEffectPropRenderQualityDraft, {0}, false);
        in.defineString(kOfxImageEffectPropNoSpatialAwareness, {"false"}, false);
        in.defineString(kOfxImageEffectPropThumbnailRender, {"false"}, false);
        // The sequence and render arguments carry the same device flags, so the plug-in is told
        // the same thing in begin, render and end. At most one flag matches the requested name.
        for (PropertySet* p : {&seq, &in}) {
            for (const char* flag : {kOfxImageEffectPropMetalEnabled, kOfxImageEffectPropOpenCLEnabled,
                                     kOfxImageEffectPropCudaEnabled, kOfxImageEffectPropOpenGLEnabled})
                p->defineInt(flag, {r.gpuEnabledFlag == flag ? 1 : 0}, false);
            p->definePointer(kOfxImageEffectPropMetalCommandQueue, nullptr, false);
            p->definePointer(kOfxImageEffectPropOpenCLCommandQueue, nullptr, false);
            p->definePointer(kOfxImageEffectPropCudaStream, nullptr, false);
        }
        OpenCLDevice* cl = nullptr;
        if (r.openCL) {
            std::string why;
            cl = OpenCLDevice::get(r.openCLDevice, why);
            const size_t srcBytes = source.pixels.size() * 4, dstBytes = output.pixels.size() * 4;
            void* srcMem = cl ? cl->upload(source.pixels.data(), srcBytes) : nullptr;
            void* dstMem = cl ? cl->upload(output.pixels.data(), dstBytes) : nullptr;
            // One upload may have worked while the other failed, so both buffers are handed back.
            // Setting cl to null then skips the plug-in's actions and the cleanup further down.
            if (!srcMem || !dstMem) {
                if (cl)
                    cl->release(srcMem), cl->release(dstMem);
                cl = nullptr;
                result.status = kOfxStatErrMissingHostFeature;
            } else {
                std::lock_guard<std::recursive_mutex> lock(hostMutex());
                // From here clipGetImage hands out these buffers instead of host pixels. The
                // padding only changes the row bytes declared to the plug-in.
                for (const auto& c : effect_->clips) {
                    c->deviceBuffer = c.get() == dst ? dstMem : srcMem;
                    c->deviceRowPadding = r.openCLRowPadding;
                }
                for (PropertySet* p : {&seq, &in}) {
                    p->setInt(kOfxImageEffectPropOpenCLEnabled, {1});
                    p->setPointer(kOfxImageEffectPropOpenCLCommandQueue, cl->queue());
                }
            }
        }
        const OfxStatus b = r.openCL && !cl ? kOfxStatErrMissingHostFeature
                                            : plugin_.callAction(kOfxImageEffectActionBeginSequenceRender,
                                                                 effect_.get(), &seq, nullptr);
        // If begin fails, neither render nor end is sent. Once begin has succeeded, end is sent
        // whatever render answered.
        if (b != kOfxStatOK && b != kOfxStatReplyDefault) {
            result.status = b;
        } else {
            result.status = plugin_.callAction(kOfxImageEffectActionRender, effect_.get(), &in, nullptr);
            // There is no default way to render a frame, so a plug-in that leaves the action
            // unhandled fails the render.
            if (result.status == kOfxStatReplyDefault) {
                reject("render", "", effect_->props.owner(), kOfxStatErrValue, "the render action must be trapped");
                result.status = kOfxStatFailed;
            }
            plugin_.callAction(kOfxImageEffectActionEndSequenceRender, effect_.get(), &seq, nullptr);
        }
        if (cl) {
            // The plug-in only enqueues; the host waits for the queue, then reads the output back.
            void *srcMem = src ? src->deviceBuffer : nullptr, *dstMem = dst ? dst->deviceBuffer : nullptr;
            // The queue is finished first even for a failed render, because work already enqueued
            // may still use the buffers. The output is read back only after success, and an
            // earlier failure is not overwritten by a device error.
            if (!cl->finish() ||
                (result.status == kOfxStatOK && !cl->download(dstMem, output.pixels.data(), output.pixels.size() * 4)))
                if (result.status == kOfxStatOK)
                    result.status = kOfxStatErrFatal;
            std::lock_guard<std::recursive_mutex> lock(hostMutex());
            // The clips let go of the buffers before they are released, so no later fetch can hand
            // out a dead one.
            for (const auto& c : effect_->clips)
                c->deviceBuffer = nullptr;
            cl->release(srcMem);
            cl->release(dstMem);
        }
    } else {
        // Any other answer to is-identity is an error and becomes the status of the render; the
        // render action is not attempted.
        result.status = s;
    }
    // A render that may have been stopped part way is not a frame to keep.
    if (r.useCache && result.status == kOfxStatOK && !result.identity && r.abortAfterPolls < 0) {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        constexpr size_t kCachedFrames = 8;
        // At eight frames the oldest stored one makes room. A hit does not move a frame back, so
        // the order is that of storing, not of use.
        if (frameCache_.size() == kCachedFrames)
            frameCache_.erase(frameCache_.begin());
        frameCache_.emplace_back(key, output);
    }
    result.abortPolls = abortPolls_.load();
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        // The caller may destroy its images once this returns, so no clip may keep pointing at
        // them. A fetch made in a later action without bound images then fails instead of reading
        // old memory.
        for (const auto& c : effect_->clips) {
            c->source = nullptr;
            c->output = nullptr;
        }
    }
    return result;
}

}  // namespace lumbra::host
