/*
 * Ties the host objects to the handle registry and evaluates animated parameters. Each constructor
 * registers the object's own address under its kind, and the destructor removes it, so an address
 * is registered only while its object lives. Curve evaluation reads the keys, sorted by time in a
 * map: valueAt gives one value, and integralOver builds its areas from valueAt.
 */
#include "host/Objects.h"

#include <algorithm>

#include "host/Registry.h"

namespace lumbra::host {

ClipObject::ClipObject(EffectObject* e, const std::string& n, const std::string& owner)
    : name(n), effect(e), props(owner)
{
    registerHandle(this, HandleKind::Clip);
}
ClipObject::~ClipObject() { unregisterHandle(this); }

ParamObject::ParamObject(ParamSetObject* s, const std::string& n, const std::string& t, const std::string& owner)
    : name(n), type(t), set(s), props(owner)
{
    registerHandle(this, HandleKind::Param);
}
ParamObject::~ParamObject() { unregisterHandle(this); }

ParamSetObject::ParamSetObject(EffectObject* e) : effect(e) { registerHandle(this, HandleKind::ParamSet); }
ParamSetObject::~ParamSetObject() { unregisterHandle(this); }

// Linear search for an exact name. The set keeps ownership of the result, and an unknown name
// gives null.
ParamObject* ParamSetObject::find(const std::string& name) const
{
    for (const auto& p : params)
        if (p->name == name)
            return p.get();
    return nullptr;
}

EffectObject::EffectObject(bool inst, const std::string& ctx, const std::string& owner)
    : isInstance(inst), context(ctx), props(owner), params(this)
{
    registerHandle(this, HandleKind::Effect);
}
EffectObject::~EffectObject() { unregisterHandle(this); }

ClipObject* EffectObject::findClip(const std::string& name) const
{
    for (const auto& c : clips)
        if (c->name == name)
            return c.get();
    return nullptr;
}

namespace {

bool interpolates(const ParamObject& p) { return paramIsNumeric(p.type) && !paramIsIntegral(p.type); }

// Components that b lacks keep a's value.
ParamValue lerp(const ParamValue& a, const ParamValue& b, double f)
{
    ParamValue v = a;
    for (size_t i = 0; i < v.numbers.size() && i < b.numbers.size(); ++i)
        v.numbers[i] = a.numbers[i] + (b.numbers[i] - a.numbers[i]) * f;
    return v;
}

}  // namespace

ParamValue valueAt(const ParamObject& p, double t)
{
    if (p.keys.empty())
        return p.value;
    // First key at or after t. With none, t lies past the last key and that key's value holds.
    auto next = p.keys.lower_bound(t);
    if (next == p.keys.end())
        return std::prev(next)->second;
    // Before the first key its value holds too, and this return also keeps std::prev below from
    // stepping before begin().
    if (next->first == t || next == p.keys.begin())
        return next->second;
    auto prev = std::prev(next);
    if (!interpolates(p))
        return prev->second;
    // With keys 0→10 and 10→30, t = 2.5 gives 10 + 20 * 0.25 = 15.
    return lerp(prev->second, next->second, (t - prev->first) / (next->first - prev->first));
}

ParamValue derivativeAt(const ParamObject& p, double t)
{
    // Copying the value gives the result its type and component count, and zero is the slope
    // wherever the curve is flat.
    ParamValue d = p.value;
    for (double& x : d.numbers)
        x = 0;
    if (p.keys.size() < 2)
        return d;
    // upper_bound makes a time exactly on a key use the segment after it, so the last key already
    // yields zero.
    auto next = p.keys.upper_bound(t);
    if (next == p.keys.end() || next == p.keys.begin())
        return d;
    auto prev = std::prev(next);
    const double dt = next->first - prev->first;
    for (size_t i = 0; i < d.numbers.size(); ++i)
        d.numbers[i] = (next->second.numbers[i] - prev->second.numbers[i]) / dt;
    return d;
}

ParamValue integralOver(const ParamObject& p, double t1, double t2)
{
    // Exact for a piecewise-linear curve: trapezoids between t1, every key time inside, and t2.
    const double sign = t2 < t1 ? -1.0 : 1.0;
    const double a = std::min(t1, t2), b = std::max(t1, t2);
    std::vector<double> ts = {a};
    for (const auto& k : p.keys)
        if (k.first > a && k.first < b)
            ts.push_back(k.first);
    // Keys 0→0 and 10→10 integrated from 5 to 15 split at 10: 37.5 + 50 = 87.5. A single trapezoid
    // would miss the bend and give 75. Swapped limits give -87.5.
    ts.push_back(b);
    ParamValue sum = p.value;
    for (double& x : sum.numbers)
        x = 0;
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
        const ParamValue va = valueAt(p, ts[i]), vb = valueAt(p, ts[i + 1]);
        for (size_t c = 0; c < sum.numbers.size(); ++c)
            sum.numbers[c] += 0.5 * (va.numbers[c] + vb.numbers[c]) * (ts[i + 1] - ts[i]);
    }
    for (double& x : sum.numbers)
        x *= sign;
    return sum;
}

}  // namespace lumbra::host
