// The one effect this bundle exposes: its identity, its descriptor and the instances it creates.
#ifndef LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_FACTORY_H
#define LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_FACTORY_H

#include "ofxsImageEffect.h"

namespace lumbra::plugin {

// The host learns the effect's identity from these constants, which the constructor hands to the
// OFX helper base; the describe actions then run before any instance is created. Saved projects
// find the effect by identifier and major version, so changing either orphans them.
inline constexpr const char* kLumbraPluginIdentifier = "com.lumbra.LumbraProPlus";
inline constexpr unsigned int kLumbraVersionMajor = 1;
inline constexpr unsigned int kLumbraVersionMinor = 0;

class LumbraProPluginFactory : public OFX::PluginFactoryHelper<LumbraProPluginFactory> {
public:
    LumbraProPluginFactory()
        : OFX::PluginFactoryHelper<LumbraProPluginFactory>(kLumbraPluginIdentifier, kLumbraVersionMajor,
                                                           kLumbraVersionMinor)
    {
    }

    void load() override { }
    // Releases the CPU pipeline's resources before the OpenCL ones.
    void unload() override;
    void describe(OFX::ImageEffectDescriptor& desc) override;
    // Ignores the context, so filter and general stay interchangeable.
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    // Returns a plain new object, which the OFX support library deletes when the host destroys the
    // instance.
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};

}  // namespace lumbra::plugin

#endif
