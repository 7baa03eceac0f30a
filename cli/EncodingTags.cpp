#include "cli/EncodingTags.h"

#include <cmath>
#include <cstdint>

using namespace OIIO;

namespace lumbra::cli {
namespace {

// Rec.709 and ARRI Wide Gamut 3 primaries, D65 white: R, G, B, white as x, y.
constexpr float kRec709Xy[8] = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
constexpr float kAwg3Xy[8] = {0.6840f, 0.3130f, 0.2210f, 0.8480f, 0.0861f, -0.1020f, 0.3127f, 0.3290f};

bool isExr(const std::string& ext) { return ext == ".exr" || ext == ".sxr"; }

void setChromaticities(ImageSpec& spec, const float (&xy)[8])
{
    spec.attribute("chromaticities", TypeDesc(TypeDesc::FLOAT, 8), xy);
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
}

void addChunk(std::string& out, const char* type, const std::string& data)
{
    putBigEndian(out, std::uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian(out, crc32(typed));
}

// cHRM stores x and y times 100000.
std::string chromaticityData(const float (&xy)[8])
{
    std::string data;
    // The chunk's order is white first, then red, green, blue.
    const int order[8] = {6, 7, 0, 1, 2, 3, 4, 5};
    for (int i : order)
        putBigEndian(data, std::uint32_t(std::int32_t(std::lround(double(xy[i]) * 100000.0))));
    return data;
}

}  // namespace

void tagEncoding(ImageSpec& spec, const std::string& ext, const RenderedEncoding& e, const ImageSpec* source)
{
    if (e.kind == RenderedEncoding::Unknown)
        return;
    if (e.kind == RenderedEncoding::Source) {
        // The pixels are the source's: so are its colour tags.
        if (!source) {
            spec.attribute("oiio:ColorSpace", kLogC3Names.oiio);
            if (isExr(ext))
                setChromaticities(spec, kAwg3Xy);
            return;
        }
        for (const char* name : {"oiio:ColorSpace", "oiio:Gamma", "chromaticities", "colorInteropID", "ICCProfile",
                                 "Exif:ColorSpace", "dpx:Transfer", "dpx:Colorimetric"})
            if (const ParamValue* p = source->find_attribute(name))
                spec.attribute(p->name(), p->type(), p->data());
        return;
    }
    const bool display = e.kind == RenderedEncoding::Display709;
    const EncodingNames& names = display ? kDisplay709Names : kLogC3Names;
    spec.attribute("oiio:ColorSpace", names.oiio);
    // OpenImageIO 2.4 drops oiio:ColorSpace from EXR headers; this one survives wherever
    // the format keeps named attributes.
    spec.attribute("lumbra:colorSpace", names.ocio);
    if (isExr(ext)) {
        setChromaticities(spec, display ? kRec709Xy : kAwg3Xy);
        spec.attribute("colorInteropID", names.interop);
    }
    if (ext == ".dpx") {
        spec.attribute("dpx:Transfer", display ? "ITU-R 709-4" : "User defined");
        spec.attribute("dpx:Colorimetric", display ? "ITU-R 709-4" : "User defined");
        spec.attribute("ImageDescription", names.ocio);
    }
    // Neither encoding is sRGB: say "uncalibrated" where Exif is the colour tag. (Not in TIFF:
    // OpenImageIO 2.4's TIFF writer leaves a file without its image size when it writes Exif data
    // through an I/O proxy, its own file proxy included.)
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
        spec.attribute("Exif:ColorSpace", 65535);
    if (e.blended)
        spec.attribute("lumbra:blended", 1);
}

std::string pngEncodingChunks(const ImageSpec& spec)
{
    const std::string name = spec.get_string_attribute("lumbra:colorSpace");
    std::string chunks;
    if (name == kDisplay709Names.ocio) {
        // H.273 codes: BT.709 primaries, BT.709 transfer (which BT.1886 displays decode with
        // gamma 2.4), RGB, full range. A reader without cICP gets the same from cHRM and gAMA.
        addChunk(chunks, "cICP", std::string("\x01\x01\x00\x01", 4));
        addChunk(chunks, "cHRM", chromaticityData(kRec709Xy));
        std::string gamma;
        putBigEndian(gamma, std::uint32_t(std::lround(100000.0 / 2.4)));
        addChunk(chunks, "gAMA", gamma);
    } else if (name == kLogC3Names.ocio) {
        // No transfer code or power law describes LogC3: the primaries alone, the name in the
        // text chunks.
        addChunk(chunks, "cHRM", chromaticityData(kAwg3Xy));
    }
    return chunks;
}

}  // namespace lumbra::cli
