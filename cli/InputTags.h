// A plate whose own tags contradict the input the effect is told it is: an ACES or other
// non-AWG3 gamut, or a colour space named linear, graded as a camera log encoding.
#ifndef LUMBRA_CLI_INPUT_TAGS_H
#define LUMBRA_CLI_INPUT_TAGS_H

#include <optional>
#include <string>

#include <OpenImageIO/imageio.h>

namespace lumbra::cli {

// What in the header contradicts the input `chosen` (the effect's inputSpace option text; the
// first option is the LogC3/AWG3 passthrough when `passthrough`), or nullopt: "ACES AP0
// chromaticities", "the colour space lin_rec709_scene".
std::optional<std::string> tagsContradicting(const OIIO::ImageSpec& header, bool passthrough);

// The note's text for the file `path`.
std::string contradictionNote(const std::string& path, const std::string& what, const std::string& chosen);

}  // namespace lumbra::cli

#endif
