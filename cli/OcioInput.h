// Plates in other colour spaces: --ocio-in NAME converts each source, as read, from the colour
// space NAME of an OpenColorIO config to the effect's working encoding, ARRI LogC3 EI800 / AWG3,
// which the effect then takes as it is (its input choice set to passthrough).
//
// The way there is the config's own: NAME to its aces_interchange role (ACES2065-1), then
// OpenColorIO's built-in ARRI camera transform backwards. A config that names an LogC3 EI800 space
// itself is not needed, only the role, which every ACES config and any config after OpenColorIO
// 2.0's rules defines.
#ifndef LUMBRA_CLI_OCIO_INPUT_H
#define LUMBRA_CLI_OCIO_INPUT_H

#include <memory>
#include <string>

#include "host/Host.h"

namespace lumbra::cli {

// A conversion ready to apply; shared by the frames of a run and safe to apply from any thread.
struct OcioInput;

// The config is `configPath`, else $OCIO. Null with `error` when there is no config, it does not
// load, it has no colour space NAME or no aces_interchange role.
std::shared_ptr<const OcioInput> openOcioInput(const std::string& name, const std::string& configPath,
                                               std::string& error);

// Converts the image's R, G, B in place; alpha is left as it is. False with `error` when
// OpenColorIO refuses.
bool applyOcioInput(const OcioInput& conversion, host::Image& image, std::string& error);

// What the conversion is, for the detail line: "ACES2065-1 of CONFIG to ARRI LogC3 (EI800)".
std::string describeOcioInput(const OcioInput& conversion);

}  // namespace lumbra::cli

#endif
