/*
 * Looks for header tags that disagree with the input a picture is rendered as. tagsContradicting
 * tries the colour space name first and then matches the chromaticities against kGamuts; its
 * phrase, if any, fits the `what` of contradictionNote, which builds the full message. Nothing
 * here changes the header or the picture.
 */
#include "cli/InputTags.h"

#include <cmath>
#include <cstdio>

using namespace OIIO;

namespace lumbra::cli {
namespace {

struct Gamut {
    const char* name;
    float xy[8];  // R, G, B, white as x, y
    bool aces;    // an ACES gamut: never a camera log encoding's
};

// ARRI Wide Gamut 3 must stay first: tagsContradicting recognises it by its address, &kGamuts[0].
const Gamut kGamuts[] = {
    {"ARRI Wide Gamut 3", {0.6840f, 0.3130f, 0.2210f, 0.8480f, 0.0861f, -0.1020f, 0.3127f, 0.3290f}, false},
    {"ACES AP0", {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f}, true},
    {"ACES AP1", {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f}, true},
    {"Rec.709", {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f}, false},
    {"Rec.2020", {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f}, false},
    {"P3-D65", {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f}, false},
};

bool same(const float* a, const float* b)
{
    // The tolerance of 0.002 absorbs rounding in the tags yet keeps white points apart: 0.3127 and
    // 0.32168 differ by about 0.009.
    for (int i = 0; i < 8; ++i)
        if (std::fabs(a[i] - b[i]) > 2e-3f)
            return false;
    return true;
}

}  // namespace

std::optional<std::string> tagsContradicting(const ImageSpec& header, bool passthrough)
{
    const std::string interop = header.get_string_attribute("colorInteropID");
    if (interop.rfind("lin_", 0) == 0)
        return "the colour space " + interop + " (linear light)";
    const ParamValue* c = header.find_attribute("chromaticities");
    // Anything but an array of eight floats is ignored, because the data is read as exactly that
    // below.
    if (!c || c->type() != TypeDesc(TypeDesc::FLOAT, 8))
        return std::nullopt;
    const float* xy = static_cast<const float*>(c->data());
    for (const Gamut& g : kGamuts)
        if (same(xy, g.xy)) {
            // An ACES gamut contradicts either kind of input; another known gamut does so only
            // under the passthrough, which expects the first entry.
            if (g.aces || (passthrough && &g != &kGamuts[0]))
                return std::string(g.name) + " chromaticities";
            return std::nullopt;
        }
    if (!passthrough)
        return std::nullopt;  // another camera's gamut, perhaps
    char text[200];
    std::snprintf(text, sizeof text, "chromaticities (red %.4g, %.4g; green %.4g, %.4g; blue %.4g, %.4g) not AWG3's",
                  xy[0], xy[1], xy[2], xy[3], xy[4], xy[5]);
    return std::string(text);
}

std::string contradictionNote(const std::string& path, const std::string& what, const std::string& chosen)
{
    return path + " has " + what + ", but is rendered as \"" + chosen +
           "\": give --ocio-in NAME to convert it from its colour space, or --set inputSpace=... for a camera "
           "encoding";
}

}  // namespace lumbra::cli
