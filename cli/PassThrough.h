// What the effect does not render but an EXR output keeps as it was: the input's channels beyond
// R, G, B, A (render passes, depth, IDs), appended to the graded ones, and the input's further
// parts, copied after the graded first one. Both are read from the input file again as the
// output is written, a strip of rows at a time in their own types, so they cost no frame-sized
// memory and come out bit for bit.
#ifndef LUMBRA_CLI_PASS_THROUGH_H
#define LUMBRA_CLI_PASS_THROUGH_H

#include <OpenImageIO/imageio.h>
#include <functional>
#include <string>
#include <vector>

#include "cli/Channels.h"

namespace lumbra::cli {

struct PassThrough {
    std::string input;                   // the file they come from
    std::vector<int> channels;           // channels of its first part, appended in this order
    std::vector<OIIO::ImageSpec> parts;  // its further parts, as they are written
    std::vector<int> partIndexes;        // which of the input's parts each one is
    bool empty() const { return channels.empty() && parts.empty(); }
};

// Whether an output file of extension `ext` (lower case, with the dot) holds what passes through.
bool holdsPassThrough(const std::string& ext);

// Plans what of `input` (whose first part's header is `header`, its channels chosen as `choice`
// says) passes into an output of extension `ext`, and adds the extra channels to `out`, the
// output's header. False with `error` when the input cannot be read again.
bool planPassThrough(const std::string& input, const OIIO::ImageSpec& header, const ChannelChoice& choice,
                     const std::string& ext, OIIO::ImageSpec& out, PassThrough& pass, std::string& error);

// The graded rows [y0, y1) of the file, `baseChannels` channels each in `baseType`, into `dst`.
using GradedRows = std::function<void(int y0, int y1, unsigned char* dst)>;

// Writes the first part (graded channels beside the extras) and the further parts to `out`,
// opened as `path` with `spec` and pass.parts. False with `error`.
bool writeWithPassThrough(OIIO::ImageOutput& out, const std::string& path, const OIIO::ImageSpec& spec,
                          int baseChannels, int strip, const GradedRows& graded, const PassThrough& pass,
                          std::string& error);

}  // namespace lumbra::cli

#endif
