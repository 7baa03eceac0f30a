// The actions that ask an effect about the regions and frames it works on. Each out-value starts
// at the host's default, which an effect that answers "reply default" leaves in force.
#include <mutex>

#include "host/Objects.h"
#include "host/Registry.h"
#include "ofxImageEffect.h"

namespace lumbra::host {

namespace {

bool answered(OfxStatus s) { return s == kOfxStatOK || s == kOfxStatReplyDefault; }

std::vector<double> corners(const OfxRectD& r) { return {r.x1, r.y1, r.x2, r.y2}; }

OfxRectD rectOf(const PropertySet& p, const std::string& name, const OfxRectD& fallback)
{
    const Property* prop = p.find(name);
    if (!prop || prop->doubles.size() != 4)
        return fallback;
    return OfxRectD{prop->doubles[0], prop->doubles[1], prop->doubles[2], prop->doubles[3]};
}

}  // namespace

// Asks one of the two region actions, with the source bound so that the effect may ask for its
// region; the rectangle is both the default the effect sees and what it answers.
OfxStatus Instance::askRegion(const char* action, const std::string& what, const Image& source, double time,
                              const OfxRectD* window, const std::string& rectName, OfxRectD& rect)
{
    PropertySet in(what + " arguments"), out(what + " results");
    in.defineDouble(kOfxPropTime, {time}, false);
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0}, false, 2);
    if (window)
        in.defineDouble(kOfxImageEffectPropRegionOfInterest, corners(*window), false, 4);
    out.defineDouble(rectName, corners(rect), true, 4);
    bindSource(&source);
    const OfxStatus s = plugin_.callAction(action, effect_.get(), &in, &out);
    bindSource(nullptr);
    if (s == kOfxStatOK)
        rect = rectOf(out, rectName, rect);
    return answered(s) ? kOfxStatOK : s;
}

OfxStatus Instance::regionOfDefinition(const Image& source, double time, OfxRectD& rod)
{
    rod = OfxRectD{double(source.x1), double(source.y1), double(source.x2), double(source.y2)};
    return askRegion(kOfxImageEffectActionGetRegionOfDefinition, "region-of-definition", source, time, nullptr,
                     kOfxImageEffectPropRegionOfDefinition, rod);
}

OfxStatus Instance::regionOfInterest(const Image& source, double time, const OfxRectD& window, OfxRectD& sourceRoi)
{
    const std::string roiName = std::string("OfxImageClipPropRoI_") + kOfxImageEffectSimpleSourceClipName;
    sourceRoi = window;
    return askRegion(kOfxImageEffectActionGetRegionsOfInterest, "regions-of-interest", source, time, &window, roiName,
                     sourceRoi);
}

OfxStatus Instance::framesNeeded(double time, double& first, double& last)
{
    const std::string rangeName = std::string("OfxImageClipPropFrameRange_") + kOfxImageEffectSimpleSourceClipName;
    first = last = time;
    PropertySet in("frames-needed arguments"), out("frames-needed results");
    in.defineDouble(kOfxPropTime, {time}, false);
    out.defineDouble(rangeName, {time, time}, true, -1);
    const OfxStatus s = plugin_.callAction(kOfxImageEffectActionGetFramesNeeded, effect_.get(), &in, &out);
    if (const Property* p = out.find(rangeName); s == kOfxStatOK && p && p->doubles.size() >= 2) {
        first = p->doubles.front();
        last = p->doubles.back();
    }
    return answered(s) ? kOfxStatOK : s;
}

void Instance::bindSource(const Image* source)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ClipObject* dst = effect_->findClip(kOfxImageEffectOutputClipName);
    for (const auto& c : effect_->clips)
        if (c.get() != dst)
            c->source = source;
}

}  // namespace lumbra::host
