// Image-effect side of our C++ OFX layer: the factory a plug-in registers, the descriptors it
// fills, the effect instance it derives from, its clips and images, and the argument records of
// the actions it overrides. The exported entry points and the action dispatch live behind this.
#ifndef LUMBRA_OFXS_IMAGE_EFFECT_H
#define LUMBRA_OFXS_IMAGE_EFFECT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofxsCore.h"
#include "ofxsMessage.h"
#include "ofxsParam.h"

namespace OFX {

class ImageEffect;
class ImageEffectDescriptor;

class PluginFactory {
public:
    virtual void load() { }
    virtual void unload() { }
    virtual void describe(ImageEffectDescriptor& desc) = 0;
    virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
    virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
    virtual const std::string& getID() const = 0;
    virtual const std::string& getUID() const = 0;
    virtual unsigned int getMajorVersion() const = 0;
    virtual unsigned int getMinorVersion() const = 0;
    virtual OfxPluginEntryPoint* getMainEntry() = 0;

protected:
    ~PluginFactory() = default;
};

typedef std::vector<PluginFactory*> PluginFactoryArray;

namespace Plugin {
// Defined by the plug-in: appends its factories.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

namespace Private {
// The action dispatcher behind every factory's entry point; uid names the factory.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid);
}  // namespace Private

// One static entry point per factory class, so that the host's call tells which plug-in it means.
template <class FACTORY>
class FactoryMainEntryHelper {
protected:
    FactoryMainEntryHelper(const std::string& id, unsigned int maj, unsigned int min) : _id(id), _maj(maj), _min(min)
    {
        _uid = id + std::to_string(maj) + std::to_string(min);
    }
    const std::string& getHelperID() const { return _id; }
    const std::string& getHelperUID() const { return _uid; }
    unsigned int getHelperMajorVersion() const { return _maj; }
    unsigned int getHelperMinorVersion() const { return _min; }

    static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in,
                               OfxPropertySetHandle out)
    {
        return Private::mainEntryStr(action, handle, in, out, _uid.c_str());
    }

    std::string _id;
    unsigned int _maj;
    unsigned int _min;
    static std::string _uid;
};

template <class FACTORY>
std::string FactoryMainEntryHelper<FACTORY>::_uid;

template <class FACTORY>
class PluginFactoryHelper : public FactoryMainEntryHelper<FACTORY>, public PluginFactory {
public:
    PluginFactoryHelper(const std::string& id, unsigned int maj, unsigned int min)
        : FactoryMainEntryHelper<FACTORY>(id, maj, min)
    {
    }

    const std::string& getID() const override { return this->getHelperID(); }
    const std::string& getUID() const override { return this->getHelperUID(); }
    unsigned int getMajorVersion() const override { return this->getHelperMajorVersion(); }
    unsigned int getMinorVersion() const override { return this->getHelperMinorVersion(); }
    OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<FACTORY>::mainEntry; }

protected:
    ~PluginFactoryHelper() = default;
};

class ClipDescriptor {
public:
    ClipDescriptor(const ClipDescriptor&) = delete;
    ClipDescriptor& operator=(const ClipDescriptor&) = delete;

    PropertySet& getPropertySet() { return _clipProps; }
    const std::string& getName() const { return _clipName; }

    void addSupportedComponent(PixelComponentEnum v);
    void setTemporalClipAccess(bool v);
    void setSupportsTiles(bool v);
    void setIsMask(bool v);

protected:
    ClipDescriptor(const std::string& name, OfxPropertySetHandle props) : _clipName(name), _clipProps(props) { }

    std::string _clipName;
    PropertySet _clipProps;

    friend class ImageEffectDescriptor;
};

class ImageEffectDescriptor : public ParamSetDescriptor {
public:
    explicit ImageEffectDescriptor(OfxImageEffectHandle handle);

    OfxImageEffectHandle getImageEffectHandle() const { return _effectHandle; }
    PropertySet& getPropertySet() { return _effectProps; }
    const PropertySet& getPropertySet() const { return _effectProps; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setPluginGrouping(const std::string& group);
    void setPluginDescription(const std::string& description);
    void addSupportedContext(ContextEnum v);
    void addSupportedBitDepth(BitDepthEnum v);
    void setSingleInstance(bool v);
    void setHostFrameThreading(bool v);
    void setSupportsMultiResolution(bool v);
    void setSupportsTiles(bool v);
    void setTemporalClipAccess(bool v);
    void setRenderTwiceAlways(bool v);
    void setSupportsMultipleClipPARs(bool v);
    // The host asks for the clip preferences again whenever this parameter changes.
    void addClipPreferencesSlaveParam(ParamDescriptor& p);
    // GPU capabilities are newer than many hosts: a host that does not know one is not an error.
    void setSupportsMetalRender(bool v);
    // kOfxImageEffectPropOpenCLRenderSupported: OpenCL render on buffers (cl_mem images).
    void setSupportsOpenCLRender(bool v);

    ClipDescriptor* defineClip(const std::string& name);

protected:
    OfxImageEffectHandle _effectHandle;
    PropertySet _effectProps;
    std::map<std::string, std::unique_ptr<ClipDescriptor>> _definedClips;
};

class Image {
public:
    explicit Image(OfxPropertySetHandle props);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    PropertySet& getPropertySet() { return _imageProps; }
    void* getPixelData() { return _pixelData; }
    const void* getPixelData() const { return _pixelData; }
    // Null outside the bounds or for a pixel layout this layer does not know.
    void* getPixelAddress(int x, int y);
    const void* getPixelAddress(int x, int y) const;

    BitDepthEnum getPixelDepth() const { return _pixelDepth; }
    PixelComponentEnum getPixelComponents() const { return _pixelComponents; }
    int getPixelComponentCount() const;
    // 1 when the host does not say.
    double getPixelAspectRatio() const { return _pixelAspectRatio; }
    const OfxRectI& getBounds() const { return _bounds; }
    // Bytes from one row to the next (negative for rows stored top down); 0 for a GPU image.
    int getRowBytes() const { return _rowBytes; }

private:
    PropertySet _imageProps;
    void* _pixelData = nullptr;
    BitDepthEnum _pixelDepth = eBitDepthNone;
    PixelComponentEnum _pixelComponents = ePixelComponentNone;
    OfxRectI _bounds{0, 0, 0, 0};
    int _rowBytes = 0;
    int _pixelBytes = 0;
    double _pixelAspectRatio = 1.0;
};

class Clip {
public:
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    PropertySet& getPropertySet() { return _clipProps; }
    OfxImageClipHandle getHandle() { return _clipHandle; }
    const std::string& name() const { return _clipName; }

    BitDepthEnum getPixelDepth() const;
    PixelComponentEnum getPixelComponents() const;
    PreMultiplicationEnum getPreMultiplication() const;
    double getPixelAspectRatio() const;
    // Null when the host has no image at that time. The caller deletes the image, which
    // releases it to the host.
    Image* fetchImage(double t);

protected:
    Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props);

    ImageEffect* _effect;
    std::string _clipName;
    OfxImageClipHandle _clipHandle;
    PropertySet _clipProps;

    friend class ImageEffect;
};

struct RenderArguments {
    double time;
    OfxPointD renderScale;
    OfxRectI renderWindow;
    FieldEnum fieldToRender;
    bool isEnabledOpenCLRender;
    bool isEnabledCudaRender;
    bool isEnabledMetalRender;
    void* pOpenCLCmdQ;
    void* pCudaStream;
    void* pMetalCmdQ;
    bool sequentialRenderStatus;
    bool interactiveRenderStatus;
    bool renderQualityDraft;
};

struct IsIdentityArguments {
    double time;
    OfxPointD renderScale;
    OfxRectI renderWindow;
    FieldEnum fieldToRender;
};

// What the effect answers to the clip-preferences action: it names only what it wants other than
// the host's defaults, and the host learns through didSomething() whether anything was set.
class ClipPreferencesSetter {
public:
    ClipPreferencesSetter(OfxPropertySetHandle outArgs) : _outArgs(outArgs) { }

    void setPixelAspectRatio(Clip& clip, double par);
    void setOutputPremultiplication(PreMultiplicationEnum v);
    void setOutputFrameVarying(bool v);
    bool didSomething() const { return _doneSomething; }

private:
    PropertySet _outArgs;
    bool _doneSomething = false;
};

struct InstanceChangedArgs {
    InstanceChangeReason reason;
    double time;
    OfxPointD renderScale;
};

class ImageEffect : public ParamSet {
public:
    explicit ImageEffect(OfxImageEffectHandle handle);
    ~ImageEffect() override;

    PropertySet& getPropertySet() { return _effectProps; }
    OfxImageEffectHandle getHandle() const { return _effectHandle; }
    ContextEnum getContext() const { return _context; }
    OfxPointD getProjectSize() const;
    OfxPointD getProjectOffset() const;
    OfxPointD getProjectExtent() const;
    double getProjectPixelAspectRatio() const;

    Clip* fetchClip(const std::string& name);
    // True when the host wants the current render stopped; callable from any thread.
    bool abort() const;

    Message::MessageReplyEnum setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                   const std::string& msg);
    Message::MessageReplyEnum clearPersistentMessage();

    virtual void render(const RenderArguments& args) = 0;
    virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
    virtual void getClipPreferences(ClipPreferencesSetter& clipPreferences);
    virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);

private:
    OfxImageEffectHandle _effectHandle;
    PropertySet _effectProps;
    ContextEnum _context;
    std::map<std::string, std::unique_ptr<Clip>> _fetchedClips;
};

}  // namespace OFX

#endif
