// The image-effect suite: effect and clip property sets, clip definition in
// describe-in-context, clip images during instance actions, abort polling
// and image memory.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/Objects.h"
#include "host/Registry.h"
#include "host/Suites.h"

namespace lumbra::host {
namespace {

// Turns the opaque handles a plug-in passes in back into host objects, and answers with addresses
// of property sets, clips, images or memory blocks. A handle is the address of the object itself,
// so the registry is asked for its kind before the cast, and a failed check goes through reject.
// Clips are defined on a context descriptor, looked up by name on an instance, and then fetched as
// images whose property sets the effect keeps in liveImages until they are released. The images
// behind the clips are those bound to them for the running action, while image memory lives
// independently until it is freed.
EffectObject* effect(OfxImageEffectHandle h)
{
    return isHandle(h, HandleKind::Effect) ? reinterpret_cast<EffectObject*>(h) : nullptr;
}
// A handle not registered as a clip comes back as null, and callers must reject it before reading
// a member, as they do with effect() for effects.
ClipObject* clip(OfxImageClipHandle h)
{
    return isHandle(h, HandleKind::Clip) ? reinterpret_cast<ClipObject*>(h) : nullptr;
}

// The handle points at a member of the effect, so it needs no release and stays good exactly as
// long as the effect lives.
OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out)
{
    EffectObject* e = effect(h);
    if (!e)
        return reject("getPropertySet", "", "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!out)
        return reject("getPropertySet", "", e->props.owner(), kOfxStatErrBadHandle, "null destination");
    *out = reinterpret_cast<OfxPropertySetHandle>(&e->props);
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out)
{
    EffectObject* e = effect(h);
    if (!e)
        return reject("getParamSet", "", "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!out)
        return reject("getParamSet", "", e->props.owner(), kOfxStatErrBadHandle, "null destination");
    *out = reinterpret_cast<OfxParamSetHandle>(&e->params);
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    EffectObject* e = effect(h);
    // A null name becomes an empty one, so it can be quoted in every rejection and is then refused
    // by the empty-name test.
    const std::string n = name ? name : "";
    if (!e)
        return reject("clipDefine", n, "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    // Both halves matter: the effect must be a descriptor, and the describe-in-context action
    // running now must be for this same descriptor.
    if (e->isInstance || !inAction(kOfxImageEffectActionDescribeInContext, e))
        return reject("clipDefine", n, e->props.owner(), kOfxStatErrUnsupported,
                      "clips can only be defined in describe-in-context");
    if (n.empty())
        return reject("clipDefine", n, e->props.owner(), kOfxStatErrValue, "empty clip name");
    if (e->findClip(n))
        return reject("clipDefine", n, e->props.owner(), kOfxStatErrExists, "clip defined twice");
    // The clip is stored first and its properties are defined in place. The list holds owning
    // pointers, so later clips can make it grow without moving this one, and the handle given out
    // stays valid.
    e->clips.push_back(std::make_unique<ClipObject>(e, n, "clip descriptor " + n));
    defineClipDescriptorProperties(e->clips.back()->props, n);
    if (out)
        *out = reinterpret_cast<OfxPropertySetHandle>(&e->clips.back()->props);
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* out, OfxPropertySetHandle* props)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    EffectObject* e = effect(h);
    const std::string n = name ? name : "";
    if (!e)
        return reject("clipGetHandle", n, "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!e->isInstance)
        return reject("clipGetHandle", n, e->props.owner(), kOfxStatErrUnsupported,
                      "clip handles exist on instances only");
    // An instance's clips were copied from the descriptor by createInstance, so a name is known
    // here only if clipDefine accepted it in this context.
    ClipObject* c = e->findClip(n);
    if (!c)
        return reject("clipGetHandle", n, e->props.owner(), kOfxStatErrUnknown, "no such clip");
    if (!out)
        return reject("clipGetHandle", n, e->props.owner(), kOfxStatErrBadHandle, "null destination");
    *out = reinterpret_cast<OfxImageClipHandle>(c);
    if (props)
        *props = reinterpret_cast<OfxPropertySetHandle>(&c->props);
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* out)
{
    ClipObject* c = clip(h);
    if (!c)
        return reject("clipGetPropertySet", "", "unknown handle", kOfxStatErrBadHandle, "not a clip");
    if (!out)
        return reject("clipGetPropertySet", c->name, c->props.owner(), kOfxStatErrBadHandle, "null destination");
    *out = reinterpret_cast<OfxPropertySetHandle>(&c->props);
    return kOfxStatOK;
}

// The region argument is ignored: the plug-in gets the whole bound image and reads its extent from
// the bounds property.
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD*, OfxPropertySetHandle* out)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ClipObject* c = clip(h);
    if (!c)
        return reject("clipGetImage", "", "unknown handle", kOfxStatErrBadHandle, "not a clip");
    const ActionFrame* a = currentAction();
    // An action of another instance does not count. The image is filed under the clip's own
    // effect, and clipReleaseImage searches only the effect of the running action.
    if (!a || a->effect != c->effect)
        return reject("clipGetImage", c->name, c->props.owner(), kOfxStatErrUnsupported,
                      "images can only be fetched inside an action of their instance");
    if (!out)
        return reject("clipGetImage", c->name, c->props.owner(), kOfxStatErrBadHandle, "null destination");
    // render sets output on the output clip and source on the others, so at most one choice
    // applies there. The cast lets one pointer serve both; the source image is still meant to be
    // read only.
    Image* img = c->output ? c->output : const_cast<Image*>(c->source);
    if (!img)
        return kOfxStatFailed;  // no image at that time: not an error
    auto props = std::make_unique<PropertySet>("image of clip " + c->name);
    PropertySet& p = *props;
    p.defineString(kOfxPropType, {kOfxTypeImage}, false);
    p.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, false);
    p.defineString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA}, false);
    p.defineString(kOfxImageEffectPropPreMultiplication, {c->props.getString(kOfxImageEffectPropPreMultiplication)},
                   false);
    p.defineDouble(kOfxImageEffectPropRenderScale, {c->renderScale, c->renderScale}, false, 2);
    p.defineDouble(kOfxImagePropPixelAspectRatio, {c->props.getDouble(kOfxImagePropPixelAspectRatio, 0, 1.0)}, false);
    // In an OpenCL render the data property carries the device buffer instead of the host pixels.
    // An image without pixels gives null.
    void* data = c->deviceBuffer ? c->deviceBuffer : img->pixels.empty() ? nullptr : img->pixels.data();
    p.definePointer(kOfxImagePropData, data, false);
    // Bounds and region of definition are the same rectangle, since the host image is the whole
    // frame. Bounds of 0, 0, 1920, 1080 with no padding lead to 1920 x 16 = 30720 row bytes below.
    p.defineInt(kOfxImagePropBounds, {img->x1, img->y1, img->x2, img->y2}, false, 4);
    p.defineInt(kOfxImagePropRegionOfDefinition, {img->x1, img->y1, img->x2, img->y2}, false, 4);
    // Bounds near the ends of the int range give a row longer than an int stride can say (no such
    // image fits in memory; the plug-in checks the bounds); saturated rather than wrapped. A host image
    // may have padded rows; a device buffer may carry padding at the end of each row.
    const long long rowBytes = (img->rowFloats > 0 ? static_cast<long long>(img->rowFloats) * 4
                                                   : (static_cast<long long>(img->x2) - img->x1) * 16) +
                               (c->deviceBuffer ? std::max(c->deviceRowPadding, 0) : 0);
    // The standard leaves row bytes unset on OpenCL images; a negative padding asks for that.
    if (!c->deviceBuffer || c->deviceRowPadding >= 0)
        p.defineInt(kOfxImagePropRowBytes, {int(std::min<long long>(rowBytes, INT_MAX))}, false);
    p.defineString(kOfxImagePropField, {kOfxImageFieldNone}, false);
    p.defineString(kOfxImagePropUniqueIdentifier, {c->name + "@" + std::to_string(time)}, false);
    *out = reinterpret_cast<OfxPropertySetHandle>(props.get());
    // Moving the owning pointer leaves the property set where it is, so the handle just written to
    // the caller still points at it.
    c->effect->liveImages.push_back(std::move(props));
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle h)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    // Images belong to the instance whose action fetched them.
    const ActionFrame* a = currentAction();
    // Without a running action on a registered effect there is no list to search, and the release
    // is rejected.
    EffectObject* e = a && isHandle(a->effect, HandleKind::Effect) ? effectFromHandle(a->effect) : nullptr;
    if (e)
        for (auto it = e->liveImages.begin(); it != e->liveImages.end(); ++it)
            if (reinterpret_cast<OfxPropertySetHandle>(it->get()) == h) {
                // Erasing destroys the property set but not the pixels, which belong to the bound
                // image. The iterator is invalid afterwards, hence the immediate return; a second
                // release finds no match and is rejected.
                e->liveImages.erase(it);
                return kOfxStatOK;
            }
    return reject("clipReleaseImage", "", e ? e->props.owner() : "unknown handle", kOfxStatErrBadHandle,
                  "not an image fetched in this action, or released twice");
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD* bounds)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    ClipObject* c = clip(h);
    if (!c)
        return reject("clipGetRegionOfDefinition", "", "unknown handle", kOfxStatErrBadHandle, "not a clip");
    if (!bounds)
        return reject("clipGetRegionOfDefinition", c->name, c->props.owner(), kOfxStatErrBadHandle, "null destination");
    const Image* img = c->output ? c->output : c->source;
    if (img) {
        *bounds = {double(img->x1), double(img->y1), double(img->x2), double(img->y2)};
    } else {
        // With no image bound, the clip is taken to cover the project, from the origin to the
        // project size last set on the effect.
        const PropertySet& ep = c->effect->props;
        *bounds = {0, 0, ep.getDouble(kOfxImageEffectPropProjectSize, 0),
                   ep.getDouble(kOfxImageEffectPropProjectSize, 1)};
    }
    return kOfxStatOK;
}

int abortRender(OfxImageEffectHandle h)
{
    // Called from the plug-in's own worker threads too, so no action check here.
    EffectObject* e = effect(h);
    // A descriptor has no instance and is refused like a bad handle. The answer 0 means "carry
    // on", because this call has no status to report an error with.
    if (!e || !e->instance) {
        reject("abort", "", "unknown handle", kOfxStatErrBadHandle, "not an image effect instance");
        return 0;
    }
    return e->instance->pollAbort();
}

// One allocation and its count of open locks. The address of this struct, not of the data, is the
// handle the plug-in holds.
struct ImageMemory {
    void* data = nullptr;
    int locks = 0;
};

OfxStatus imageMemoryAlloc(OfxImageEffectHandle h, size_t n, OfxImageMemoryHandle* out)
{
    // A null effect handle is accepted, as memory need not belong to an effect; a handle that is
    // given must be a real one.
    if (h && !effect(h))
        return reject("imageMemoryAlloc", "", "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!out)
        return reject("imageMemoryAlloc", "", "image memory", kOfxStatErrBadHandle, "null destination");
    auto* m = new ImageMemory;
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up to 16 and
    // one more block is added: 100 bytes become 112 + 16 = 128, and 0 bytes still get 16.
    m->data = std::aligned_alloc(16, ((n + 15) / 16) * 16 + 16);
    if (!m->data) {
        delete m;
        return kOfxStatErrMemory;
    }
    // Registered only once the data exists, so a failed allocation never leaves a handle behind.
    registerHandle(m, HandleKind::ImageMemory);
    *out = reinterpret_cast<OfxImageMemoryHandle>(m);
    return kOfxStatOK;
}

ImageMemory* memory(OfxImageMemoryHandle h)
{
    return isHandle(h, HandleKind::ImageMemory) ? reinterpret_cast<ImageMemory*>(h) : nullptr;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h)
{
    ImageMemory* m = memory(h);
    if (!m)
        return reject("imageMemoryFree", "", "image memory", kOfxStatErrBadHandle, "not image memory");
    // The handle is withdrawn before the memory goes, so a lookup cannot find a block that is
    // already freed, and a second free is rejected.
    unregisterHandle(m);
    std::free(m->data);
    delete m;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** out)
{
    ImageMemory* m = memory(h);
    if (!m || !out)
        return reject("imageMemoryLock", "", "image memory", kOfxStatErrBadHandle, "not image memory");
    // The block never moves, so a lock only counts; nested locks get the same address and each
    // needs its own unlock.
    ++m->locks;
    *out = m->data;
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h)
{
    ImageMemory* m = memory(h);
    if (!m)
        return reject("imageMemoryUnlock", "", "image memory", kOfxStatErrBadHandle, "not image memory");
    // An unlock without a matching lock is refused, which keeps the count from going below zero.
    if (m->locks == 0)
        return reject("imageMemoryUnlock", "", "image memory", kOfxStatErrValue, "not locked");
    --m->locks;
    return kOfxStatOK;
}

// The entries are matched to the OFX struct by position alone. imageMemoryFree and
// imageMemoryUnlock share a signature, so swapping them would still compile.
const OfxImageEffectSuiteV1 kSuite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortRender,        imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1* imageEffectSuite() { return &kSuite; }

// Despite the name this also accepts is-identity, the sequence actions and the region and
// frames-needed queries, provided they run for this very effect. Create-instance and
// instance-changed answer false.
bool inRenderAction(const void* e)
{
    static const char* const kRender[] = {kOfxImageEffectActionRender,
                                          kOfxImageEffectActionIsIdentity,
                                          kOfxImageEffectActionBeginSequenceRender,
                                          kOfxImageEffectActionEndSequenceRender,
                                          kOfxImageEffectActionGetRegionOfDefinition,
                                          kOfxImageEffectActionGetRegionsOfInterest,
                                          kOfxImageEffectActionGetFramesNeeded};
    const ActionFrame* a = currentAction();
    if (!a || a->effect != e)
        return false;
    for (const char* r : kRender)
        if (a->action == r)
            return true;
    return false;
}

}  // namespace lumbra::host
