/*
 * Writes and reads the attributes that tell where an output came from. buildOutputSpec leaves out
 * the names isProvenance lists when it copies the input's attributes, and the setters here then
 * put in fresh values.
 */
#include "cli/Provenance.h"

#include <algorithm>
#include <cstring>

#include "cli/Options.h"

using namespace OIIO;

namespace lumbra::cli {
namespace {

// An EXR input's compression as OpenImageIO names it ("piz", "dwaa:45"), when our writer takes it.
std::optional<std::string> exrCompressionOf(const ImageSpec& source)
{
    // "dwaa:45" is cut to "dwaa"; a name without a colon stays whole. A missing attribute gives an
    // empty string, which matches no known name.
    std::string c = source.get_string_attribute("compression");
    c = c.substr(0, c.find(':'));
    for (const char* known : kExrCompressions)
        if (c == known)
            return c;
    return std::nullopt;
}

}  // namespace

bool isProvenance(const std::string& name)
{
    return name == "Software" || name == "Exif:ImageHistory" || name == kInputSoftware || name == kInputHistory ||
           name == "dpx:UserData";
}

void setProvenance(ImageSpec& out, const ImageSpec* source, bool customAttributes)
{
    // Set before the early return, so the chart and formats without custom attributes are signed
    // too.
    out.attribute("Software", softwareName());
    if (!source || !customAttributes)
        return;
    // An input that an earlier run of the tool wrote keeps the names of the file that run read.
    const bool ours = std::string(source->get_string_attribute("Software")).rfind("lumbra-render", 0) == 0;
    // If a first run kept "ScanTool" as the input's software, a second run over its output keeps
    // "ScanTool" again, not lumbra-render. Empty values are not written.
    auto keep = [&](const char* theirs, const char* under) {
        const std::string earlier = source->get_string_attribute(under);
        const std::string value =
            ours && !earlier.empty() ? earlier : std::string(source->get_string_attribute(theirs));
        if (!value.empty())
            out.attribute(under, value);
    };
    keep("Software", kInputSoftware);
    keep("Exif:ImageHistory", kInputHistory);
}

void setExrCompression(ImageSpec& out, const ImageSpec* source, const std::optional<std::string>& asked)
{
    std::optional<std::string> kept = source ? exrCompressionOf(*source) : std::nullopt;
    out.attribute("compression", asked ? *asked : kept ? *kept : std::string("zip"));
    // The level goes along only with the input's own dwaa or dwab; a compression asked for starts
    // without it. It must be added here because the attribute copy drops it.
    if (!asked && kept && kept->rfind("dwa", 0) == 0)
        if (const ParamValue* level = source->find_attribute("openexr:dwaCompressionLevel"))
            out.attribute(level->name(), level->type(), level->data());
}

void putLookInDpxUserData(ImageSpec& out, const std::string& look)
{
    // The zero fill pads the 11-character identifier to its 32 bytes, and the look starts right
    // after them.
    std::string block(kDpxUserIdBytes, '\0');
    std::memcpy(block.data(), kDpxLookId, std::strlen(kDpxLookId));
    block += look;
    out.attribute("dpx:UserData", TypeDesc(TypeDesc::UINT8, int(block.size())), block.data());
}

std::optional<std::string> lookFromDpxUserData(const ImageSpec& spec)
{
    const ParamValue* p = spec.find_attribute("dpx:UserData");
    // The size test comes first: it keeps the comparison inside the block and the subtraction
    // below from wrapping. A block of exactly 32 bytes gives an empty look, not nullopt.
    if (!p || p->type().basetype != TypeDesc::UINT8 || size_t(p->datasize()) < kDpxUserIdBytes)
        return std::nullopt;
    const char* bytes = static_cast<const char*>(p->data());
    if (std::strncmp(bytes, kDpxLookId, kDpxUserIdBytes) != 0)
        return std::nullopt;
    std::string look(bytes + kDpxUserIdBytes, size_t(p->datasize()) - kDpxUserIdBytes);
    // Readers may pad the block to a whole word.
    look.erase(std::find(look.begin(), look.end(), '\0'), look.end());
    return look;
}

}  // namespace lumbra::cli
