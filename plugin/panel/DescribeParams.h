// Declares the whole parameter panel on an effect descriptor, from the rows of ParamTable.h.
#ifndef LUMBRA_PLUGIN_PANEL_DESCRIBE_PARAMS_H
#define LUMBRA_PLUGIN_PANEL_DESCRIBE_PARAMS_H

#include "ofxsImageEffect.h"

namespace lumbra::plugin {

void describeParams(OFX::ImageEffectDescriptor& desc);

}  // namespace lumbra::plugin

#endif
