// A small effect built on our OFX layer for its own tests. What it does in a render is chosen by
// the render time, so the tests need nothing from the host beyond rendering.
#include "ofx_probe_plugin.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "ofxsImageEffect.h"

namespace probe {

// Filled by ProbeFactory::describeInContext and overwritten by each further call. The tests read
// it after the suite set-up has described the plug-in.
DescribeRecord gDescribe;

namespace {

// Looks up its clips and gain once, on construction, and uses those pointers in render and
// isIdentity. It never deletes them.
class ProbeEffect : public OFX::ImageEffect {
public:
    explicit ProbeEffect(OfxImageEffectHandle h) : OFX::ImageEffect(h)
    {
        dst = fetchClip(kOfxImageEffectOutputClipName);
        src = fetchClip(kOfxImageEffectSimpleSourceClipName);
        gain = fetchDoubleParam("gain");
    }

    void render(const OFX::RenderArguments& args) override
    {
        // Runs before any image is fetched, so a case that throws leaves the output pixels
        // untouched, which the tests check. The cast drops fractions: time 0.5 acts as 0.
        switch (static_cast<int>(args.time)) {
        case kThrowSuiteErrValue: throw OFX::Exception::Suite(kOfxStatErrValue);
        case kThrowBadAlloc: throw std::bad_alloc();
        case kThrowStdException: throw std::runtime_error("probe");
        // "gain" is defined as a double, so this fetch is expected to throw. If it returned, the
        // break would lead on to a normal render and the test would see a success status.
        case kFetchWithWrongKind: fetchBooleanParam("gain"); break;
        case kThrowHostInadequate: throw OFX::Exception::HostInadequate("probe");
        case kThrowThreadStartAgain:
            // Kept apart from the other system error because the tests expect a memory status for
            // this code and a plain failure for the other.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        case kThrowOtherSystemError: throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        case kPostPercentMessage:
            // Posted before the throw, so the message must outlive a failed render. Its percent
            // signs would be altered if the text were ever used as a format.
            setPersistentMessage(OFX::Message::eMessageError, "", kPercentMessage);
            throw OFX::Exception::Suite(kOfxStatFailed);
        default: break;
        }
        // Scale the source into the render window, pixel by pixel through the layer's addressing.
        std::unique_ptr<OFX::Image> out(dst->fetchImage(args.time));
        // The unique_ptrs release both images on every way out, including the throw just below.
        std::unique_ptr<OFX::Image> in(src->fetchImage(args.time));
        if (!out || !in)
            throw OFX::Exception::Suite(kOfxStatFailed);
        // With the default gain of 2.0 a source of 0.25 comes out as 0.5.
        const double g = gain->getValueAtTime(args.time);
        for (int y = args.renderWindow.y1; y < args.renderWindow.y2; ++y)
            for (int x = args.renderWindow.x1; x < args.renderWindow.x2; ++x) {
                auto* o = static_cast<float*>(out->getPixelAddress(x, y));
                auto* i = static_cast<const float*>(in->getPixelAddress(x, y));
                // A pixel without an address in either image is skipped and keeps its old value.
                if (!o || !i)
                    continue;
                // Four floats per pixel rely on the RGBA components and float depth the factory
                // declares.
                for (int c = 0; c < 4; ++c)
                    o[c] = static_cast<float>(i[c] * g);
            }
        // Comes after the scaling, so the message is cleared by a render that otherwise succeeds.
        if (static_cast<int>(args.time) == kClearMessage)
            clearPersistentMessage();
    }

    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override
    {
        if (static_cast<int>(args.time) != kIdentity)
            return false;
        // Naming the source makes identity visible: the output holds 0.25, where render would have
        // produced 0.5.
        identityClip = src;
        identityTime = args.time;
        return true;
    }

private:
    OFX::Clip* dst;
    OFX::Clip* src;
    OFX::DoubleParam* gain;
};

class ProbeFactory : public OFX::PluginFactoryHelper<ProbeFactory> {
public:
    ProbeFactory() : OFX::PluginFactoryHelper<ProbeFactory>(kProbeId, 2, 3) { }
    void describe(OFX::ImageEffectDescriptor& desc) override
    {
        desc.setLabels("Probe", "Probe", "Probe");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setSupportsTiles(false);
    }
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override
    {
        gDescribe.context = context;
        desc.defineClip(kOfxImageEffectSimpleSourceClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::ClipDescriptor* out = desc.defineClip(kOfxImageEffectOutputClipName);
        out->addSupportedComponent(OFX::ePixelComponentRGBA);
        // Defining a name again should hand back the same descriptor. The result is recorded here
        // and judged later by the tests.
        gDescribe.sameClipTwice = desc.defineClip(kOfxImageEffectOutputClipName) == out;

        OFX::DoubleParamDescriptor* gain = desc.defineDoubleParam("gain");
        gain->setDefault(2.0);
        gDescribe.sameParamTwice = desc.defineDoubleParam("gain") == gain;
        // Asking for a taken name as another kind should give null rather than a mistyped
        // descriptor.
        gDescribe.otherKindIsNull = desc.defineBooleanParam("gain") == nullptr;
        OFX::ChoiceParamDescriptor* mode = desc.defineChoiceParam("mode");
        mode->appendOption("first");
        // The second argument is the explanation, which the tests expect in the parameter's hint
        // and not in the option.
        mode->appendOption("second", "the other one");
        gDescribe.optionCount = mode->getNOptions();
    }
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override
    {
        // The caller receives ownership of the new effect.
        return new ProbeEffect(handle);
    }
};

}  // namespace
}  // namespace probe

namespace OFX {
namespace Plugin {
void getPluginIDs(OFX::PluginFactoryArray& ids)
{
    // Static because the array keeps a pointer to the factory after this function returns.
    static probe::ProbeFactory factory;
    ids.push_back(&factory);
}
}  // namespace Plugin
}  // namespace OFX
