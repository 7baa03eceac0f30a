// The header of an output file: size and windows, channels, depth and
// compression, the input's metadata carried over, and the tags that say what
// the pixels hold and which look made them.
#ifndef LUMBRA_CLI_OUTPUT_SPEC_H
#define LUMBRA_CLI_OUTPUT_SPEC_H

#include <optional>
#include <string>

#include <OpenImageIO/imageio.h>

#include "cli/Channels.h"
#include "cli/Encoding.h"

namespace lumbra::cli {

struct OutputRequest {
    std::optional<std::string> depth, compression;  // --depth, --compression
    std::optional<ChannelMap> channels;             // --channels: whether the source has an alpha
};

// The file name's extension in lower case, with its dot: what picks the format.
std::string lowerExtension(const std::string& path);

// `source` is the input's header (null for the chart, which is LogC3/AWG3
// without alpha). `look` is the JSON of the non-default parameters, or empty.
// False with `error` when the format cannot hold what is asked.
bool buildOutputSpec(const std::string& path, int width, int height, const OIIO::ImageSpec* source,
                     const RenderedEncoding& encoding, const std::string& look, const OutputRequest& request,
                     OIIO::ImageSpec& out, std::string& error);

}  // namespace lumbra::cli

#endif
