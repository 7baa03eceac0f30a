#include "plugin/LumbraProPluginFactory.h"

#include "gpu/OpenCLKernel.h"
#include "pipeline/CpuPipeline.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/panel/DescribeParams.h"

namespace lumbra::plugin {

namespace {

constexpr const char* kLabel = "Lumbra PRO+";
constexpr const char* kGrouping = "Lumbra";
constexpr const char* kDescription =
    "Complete analog film emulation pipeline mirroring the Lumbra PRO+ PowerGrade: IDT, Linear Film Matrix, "
    "Exposure & Kelvin WB, Halation, Film Stock 3D LUTs, Grain, Palette Node Colors, S-Curve Contrast, and "
    "Kodak 2383 Print ODT.";

}  // namespace

// The worker threads run code of this binary: they must be gone before the host unmaps it.
void LumbraProPluginFactory::unload()
{
    pipeline::ReleaseLumbraCpuResources();
    gpu::ReleaseLumbraOpenCLResources();
}

void LumbraProPluginFactory::describe(OFX::ImageEffectDescriptor& desc)
{
    desc.setLabels(kLabel, kLabel, kLabel);
    desc.setPluginGrouping(kGrouping);
    desc.setPluginDescription(kDescription);

    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    // The pipeline works in float from end to end; hosts convert anything else for us.
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    // Every frame is rendered whole, at full resolution, from the same frame of the source.
    desc.setSingleInstance(false);
    desc.setHostFrameThreading(false);
    desc.setSupportsMultiResolution(false);
    desc.setSupportsTiles(false);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);
    // Offered, never required: a host that does not enable OpenCL gets the CPU path. No host on
    // this platform can hand over a Metal queue, so Metal is not promised.
    desc.setSupportsOpenCLRender(true);
    desc.setSupportsMetalRender(false);
    // Blurs and grain look at neighbouring pixels.
    desc.getPropertySet().propSetString(kOfxImageEffectPropNoSpatialAwareness, "false", false);
}

void LumbraProPluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum)
{
    // Filter and general get the same clips and panel, so a project moves between them freely.
    OFX::ClipDescriptor* src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
    src->addSupportedComponent(OFX::ePixelComponentRGBA);
    src->setTemporalClipAccess(false);
    src->setSupportsTiles(false);
    src->setIsMask(false);

    OFX::ClipDescriptor* dst = desc.defineClip(kOfxImageEffectOutputClipName);
    dst->addSupportedComponent(OFX::ePixelComponentRGBA);
    dst->setSupportsTiles(false);

    describeParams(desc);

    // The parameters that decide whether the output varies with time (see getClipPreferences).
    for (const char* name : {"enableFilmGrain", "grainStrength", "grainAnimate", "bypass", "masterMix"})
        if (OFX::ParamDescriptor* p = desc.getParamDescriptor(name))
            desc.addClipPreferencesSlaveParam(*p);
}

OFX::ImageEffect* LumbraProPluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum)
{
    return new LumbraProPlugin(handle);
}

}  // namespace lumbra::plugin

namespace OFX {
namespace Plugin {

void getPluginIDs(OFX::PluginFactoryArray& ids)
{
    // Built once, on first use, and kept until the binary is unloaded.
    static lumbra::plugin::LumbraProPluginFactory factory;
    ids.push_back(&factory);
}

}  // namespace Plugin
}  // namespace OFX
