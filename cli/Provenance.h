// Who made an output and from what: the writer named as lumbra-render, the input's own writer and
// history kept under names of their own, the input's EXR compression, and the look in a DPX
// user-data block (its description field holds 32 characters).
#ifndef LUMBRA_CLI_PROVENANCE_H
#define LUMBRA_CLI_PROVENANCE_H

#include <optional>
#include <string>

#include <OpenImageIO/imageio.h>

namespace lumbra::cli {

// The input attributes that say who wrote the input, and the names they are kept under.
inline constexpr const char* kInputSoftware = "lumbra:inputSoftware";
inline constexpr const char* kInputHistory = "lumbra:inputImageHistory";
// The DPX user-data block that holds the look: a 32-byte identifier, then the look's JSON.
inline constexpr const char* kDpxLookId = "lumbra:look";
inline constexpr size_t kDpxUserIdBytes = 32;

// Whether the input attribute `name` is one that setProvenance sets afresh.
bool isProvenance(const std::string& name);

// Software names lumbra-render and its version; the input's Software and Exif:ImageHistory move to
// kInputSoftware and kInputHistory where the format keeps named attributes (`customAttributes`).
void setProvenance(OIIO::ImageSpec& out, const OIIO::ImageSpec* source, bool customAttributes);

// The EXR compression of the output: the one asked for, else an EXR input's own (its DWA level
// too), else zip.
void setExrCompression(OIIO::ImageSpec& out, const OIIO::ImageSpec* source, const std::optional<std::string>& asked);

// The whole look in the DPX user-data block.
void putLookInDpxUserData(OIIO::ImageSpec& out, const std::string& look);
// The look of a DPX user-data block written by putLookInDpxUserData, or nullopt.
std::optional<std::string> lookFromDpxUserData(const OIIO::ImageSpec& spec);

}  // namespace lumbra::cli

#endif
