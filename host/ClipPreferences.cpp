// The clip-preferences action and the frame cache it governs: what the output looks like (pixel
// aspect, premultiplication) and whether the same source renders differently at another time.
#include <cstring>

#include "host/Objects.h"
#include "host/Registry.h"

namespace lumbra::host {

OfxStatus Instance::askClipPreferences()
{
    ClipObject* dst = effect_->findClip(kOfxImageEffectOutputClipName);
    ClipObject* src = effect_->findClip(kOfxImageEffectSimpleSourceClipName);
    PropertySet out("clip-preferences results");
    ClipPreferences prefs;
    {
        std::lock_guard<std::recursive_mutex> lock(hostMutex());
        // The host's defaults: every clip float RGBA at the source's pixel aspect; the output keeps
        // the source's premultiplication and does not vary with time.
        const double par = src ? src->props.getDouble(kOfxImagePropPixelAspectRatio, 0, 1.0) : 1.0;
        for (const auto& c : effect_->clips) {
            out.defineString("OfxImageClipPropComponents_" + c->name, {kOfxImageComponentRGBA});
            out.defineString("OfxImageClipPropDepth_" + c->name, {kOfxBitDepthFloat});
            out.defineDouble("OfxImageClipPropPAR_" + c->name, {par});
        }
        const std::string premult =
            src ? src->props.getString(kOfxImageEffectPropPreMultiplication) : std::string(kOfxImageUnPreMultiplied);
        out.defineDouble(kOfxImageEffectPropFrameRate, {effect_->props.getDouble(kOfxImageEffectPropFrameRate)});
        out.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
        out.defineString(kOfxImageEffectPropPreMultiplication, {premult}).allowed = {
            kOfxImageOpaque, kOfxImagePreMultiplied, kOfxImageUnPreMultiplied};
        out.defineInt(kOfxImageClipPropContinuousSamples, {0});
        out.defineInt(kOfxImageEffectFrameVarying, {0});
    }
    OfxStatus s = plugin_.callAction(kOfxImageEffectActionGetClipPreferences, effect_.get(), nullptr, &out);
    if (s != kOfxStatOK && s != kOfxStatReplyDefault)
        return s;
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    prefs.outputPixelAspect = out.getDouble(std::string("OfxImageClipPropPAR_") + kOfxImageEffectOutputClipName);
    if (!(prefs.outputPixelAspect > 0.0)) {
        reject("getClipPreferences", kOfxImageEffectOutputClipName, effect_->props.owner(), kOfxStatErrValue,
               "the output pixel aspect ratio must be positive");
        prefs.outputPixelAspect = 1.0;
    }
    prefs.outputPremultiplication = out.getString(kOfxImageEffectPropPreMultiplication);
    prefs.frameVarying = out.getInt(kOfxImageEffectFrameVarying) != 0;
    if (dst) {
        dst->props.setDouble(kOfxImagePropPixelAspectRatio, {prefs.outputPixelAspect});
        dst->props.setString(kOfxImageEffectPropPreMultiplication, {prefs.outputPremultiplication});
    }
    clipPrefs_ = prefs;
    clipPrefsStale_ = false;
    return kOfxStatOK;
}

ClipPreferences Instance::clipPreferences(OfxStatus* status)
{
    const OfxStatus s = clipPrefsStale_ ? askClipPreferences() : kOfxStatOK;
    if (status)
        *status = s;
    return clipPrefs_;
}

namespace {

void append(std::string& key, const void* data, size_t bytes) { key.append(static_cast<const char*>(data), bytes); }

template <typename T>
void append(std::string& key, T v)
{
    append(key, &v, sizeof v);
}

// FNV-1a over the pixels: the key names the source without holding a copy of it.
uint64_t pixelHash(const Image& img)
{
    uint64_t h = 1469598103934665603ull;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(img.pixels.data());
    for (size_t i = 0, n = img.pixels.size() * sizeof(float); i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

std::string Instance::cacheKey(const Image& source, const Image& output, const RenderRequest& r, int wx1, int wy1,
                               int wx2, int wy2) const
{
    std::string key;
    for (int v :
         {source.x1, source.y1, source.x2, source.y2, output.x1, output.y1, output.x2, output.y2, wx1, wy1, wx2, wy2})
        append(key, v);
    append(key, pixelHash(source));
    append(key, r.renderScale);
    append(key, r.pixelAspect);
    // The time is part of the frame only when the effect says its output varies with it;
    // otherwise a still source with unchanged values is the same frame at any time.
    append(key, clipPrefs_.frameVarying ? r.time : 0.0);
    for (const auto& p : effect_->params.params) {
        if (paramDimension(p->type) == 0)
            continue;
        const ParamValue v = valueAt(*p, r.time);
        append(key, v.numbers.size());
        for (double d : v.numbers)
            append(key, d);
        append(key, v.text.size());
        key += v.text;
    }
    return key;
}

}  // namespace lumbra::host
