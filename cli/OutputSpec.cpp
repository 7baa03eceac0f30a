/*
 * Builds an output file's header in one pass: the extension picks a row of kFormats, the request
 * and the input are checked against that row, and only then is the header filled. Checks come
 * first, so a refused request leaves the caller's header as it was; run relies on this entry for a
 * trial call with no source before it renders. The filling goes from general to specific: the
 * input's attributes are copied through a filter, then depth, compression, provenance, encoding
 * tags and look are set over them.
 */
#include "cli/OutputSpec.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli/EncodingTags.h"
#include "cli/Provenance.h"

namespace fs = std::filesystem;
using namespace OIIO;

namespace lumbra::cli {
namespace {

// One row of what a file type can hold. The words in depths double as the text of the --depth
// error, and defaultDepth must be one of them, since it is used unchecked.
struct Format {
    const char* extensions;  // space-separated, with dots
    const char* depths;      // what --depth may choose, space-separated
    const char* defaultDepth;
    // alpha allows a fourth channel, dataWindow lets the input's offsets through, and
    // customAttributes decides whether the input's writer is recorded and whether the look must go
    // into the description instead.
    bool alpha, dataWindow, customAttributes;
};

// What each format holds as OpenImageIO writes it: depths, alpha, data windows,
// and whether arbitrary attributes (lumbra:*) survive. Its TIFF writer turns half into float
// without a word, so TIFF does not offer half.
const Format kFormats[] = {
    {".exr .sxr", "half float", "float", true, true, true},
    {".dpx", "uint8 uint10 uint12 uint16", "uint10", true, false, false},
    {".tif .tiff", "uint8 uint16 float", "uint16", true, true, false},
    {".png", "uint8 uint16", "uint16", true, false, true},
    {".jpg .jpeg .jpe", "uint8", "uint8", false, false, false},
    {".hdr", "float", "float", false, false, false},
};

// Splits at spaces, so ".tif .tiff" gives ".tif" and ".tiff"; repeated spaces give no empty words.
std::vector<std::string> words(const char* s)
{
    std::vector<std::string> out;
    std::string w;
    for (const char* p = s;; ++p) {
        // The terminating zero counts as a separator too, so that the last word is stored before
        // the loop ends.
        if (*p == ' ' || !*p) {
            if (!w.empty())
                out.push_back(w);
            w.clear();
            if (!*p)
                break;
        } else {
            w += *p;
        }
    }
    return out;
}

// Compares whole words, so ".tif" does not match inside ".tiff" and an empty extension finds
// nothing. Expects lower case with the dot, as lowerExtension returns it. The pointer is into the
// static table and is not to be freed.
const Format* formatOf(const std::string& ext)
{
    for (const Format& f : kFormats) {
        const auto exts = words(f.extensions);
        if (std::find(exts.begin(), exts.end(), ext) != exts.end())
            return &f;
    }
    return nullptr;
}

// Expects a name already checked against the format's depths: whatever the first three tests miss
// becomes 16-bit.
void setDepth(ImageSpec& spec, const std::string& depth)
{
    if (depth == "half")
        spec.set_format(TypeDesc::HALF);
    else if (depth == "float")
        spec.set_format(TypeDesc::FLOAT);
    else if (depth == "uint8")
        spec.set_format(TypeDesc::UINT8);
    else
        spec.set_format(TypeDesc::UINT16);
    // 10- and 12-bit samples travel as 16-bit integers, and this attribute alone tells them from
    // real uint16; writeFrame reads it back for its report.
    if (depth == "uint10" || depth == "uint12")
        spec.attribute("oiio:BitsPerSample", depth == "uint10" ? 10 : 12);
}

// Attributes that describe the file's own storage or colour, which the output sets afresh.
bool isStorageOrColour(const std::string& name)
{
    // Names are matched exactly, case included, which is why compression is listed in two
    // spellings. The input's lumbra:look is here so that a run with no changed parameters does not
    // pass on the look of an earlier one.
    static const std::set<std::string> kNames = {"compression",
                                                 "oiio:BitsPerSample",
                                                 "oiio:ColorSpace",
                                                 "oiio:Gamma",
                                                 "oiio:subimages",
                                                 "oiio:Movie",
                                                 "oiio:UnassociatedAlpha",
                                                 "chromaticities",
                                                 "ICCProfile",
                                                 "Exif:ColorSpace",
                                                 "dpx:Transfer",
                                                 "dpx:Colorimetric",
                                                 "dpx:Packing",
                                                 "dpx:ImageDescriptor",
                                                 "dpx:Endian",
                                                 "dpx:DittoKey",
                                                 "dpx:EndOfLinePadding",
                                                 "dpx:EndOfImagePadding",
                                                 "dpx:Version",
                                                 "dpx:HighData",
                                                 "dpx:LowData",
                                                 "dpx:HighQuantity",
                                                 "dpx:LowQuantity",
                                                 "dpx:Signal",
                                                 "dpx:Encoding",
                                                 "planarconfig",
                                                 "tiff:Compression",
                                                 "tiff:PhotometricInterpretation",
                                                 "tiff:PlanarConfiguration",
                                                 "tiff:RowsPerStrip",
                                                 "tiff:ColorSpace",
                                                 "jpeg:subsampling",
                                                 "Compression",
                                                 "openexr:chunkCount",
                                                 "openexr:dwaCompressionLevel",
                                                 "openexr:lineOrder",
                                                 "png:compressionLevel",
                                                 "ffmpeg:codec_name",
                                                 "lumbra:look",
                                                 "lumbra:blended",
                                                 "lumbra:colorSpace",
                                                 "colorInteropID"};
    return kNames.count(name) > 0 || isProvenance(name);
}

}  // namespace

// Takes the last extension alone: "shot.0001.EXR" gives ".exr", and a name without one gives an
// empty string.
std::string lowerExtension(const std::string& path)
{
    std::string e = fs::path(path).extension().string();
    // The unsigned char matters: tolower is undefined for negative values, which a plain char may
    // hold for non-ASCII bytes.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

bool buildOutputSpec(const std::string& path, int width, int height, const ImageSpec* source,
                     const RenderedEncoding& encoding, const std::string& look, const OutputRequest& request,
                     ImageSpec& out, std::string& error)
{
    const std::string ext = lowerExtension(path);
    const Format* format = formatOf(ext);
    if (!format) {
        std::string known;
        for (const Format& f : kFormats)
            known += std::string(known.empty() ? "" : " ") + f.extensions;
        error = "cannot write " + path + ": no image format for \"" + ext + "\" (use one of " + known + ")";
        return false;
    }
    const auto depths = words(format->depths);
    std::string depth = format->defaultDepth;
    // An explicit depth must be in the format's list; it is refused rather than replaced by a near
    // one. Asking for half with a .png fails with "png files hold uint8 uint16".
    if (request.depth) {
        if (std::find(depths.begin(), depths.end(), *request.depth) == depths.end()) {
            error = "--depth " + *request.depth + ": " + ext.substr(1) + " files hold " + format->depths;
            return false;
        }
        // Without a request, a half-float input stays half in EXR instead of growing to the
        // default float.
        depth = *request.depth;
    } else if (source && (ext == ".exr" || ext == ".sxr") && source->format == TypeDesc::HALF) {
        depth = "half";
    }
    if (request.compression && ext != ".exr" && ext != ".sxr") {
        error = "--compression goes with EXR output, not " + path;
        return false;
    }
    ChannelChoice chosen;
    std::string ignored;  // the input's channels were checked when it was read
    // The alpha is looked for with the same --channels mapping as the read, so an alpha the
    // mapping leaves out adds no channel. The chart has no source and so gets three channels.
    const bool sourceAlpha =
        source && chooseChannels("", source->channelnames, source->alpha_channel, request.channels, chosen, ignored) &&
        chosen.a >= 0;
    const int channels = format->alpha && sourceAlpha ? 4 : 3;

    // The float type is a placeholder until setDepth. The constructor also puts the origin at 0,0
    // and makes the full window the image size, which is what formats without data windows keep.
    out = ImageSpec(width, height, channels, TypeDesc::FLOAT);
    if (channels == 4)
        out.alpha_channel = 3;
    if (source) {
        const bool tiff = ext == ".tif" || ext == ".tiff";
        // Copied before anything else is set, because setting an attribute again replaces it: what
        // follows wins over the input's values.
        for (const ParamValue& p : source->extra_attribs)
            if (!isStorageOrColour(p.name().string()) && !(tiff && p.name().string().rfind("Exif:", 0) == 0))
                out.attribute(p.name(), p.type(), p.data());
        // Only the offsets and the full window come from the input; the size stays that of the
        // arguments. A 1940x1100 image at -10,-10 in a 1920x1080 frame keeps that placement in
        // EXR, but starts at 0,0 in PNG.
        if (format->dataWindow) {
            out.x = source->x, out.y = source->y;
            out.full_x = source->full_x, out.full_y = source->full_y;
            out.full_width = source->full_width, out.full_height = source->full_height;
        }
    }
    setDepth(out, depth);
    if (ext == ".exr" || ext == ".sxr")
        setExrCompression(out, source, request.compression);
    setProvenance(out, source, format->customAttributes);
    tagEncoding(out, ext, encoding, source);
    if (!look.empty()) {
        out.attribute("lumbra:look", look);
        // DPX has room for 32 characters in its description (which names the encoding): the
        // look goes into a user-data block of its own.
        if (ext == ".dpx")
            putLookInDpxUserData(out, look);
        // Where arbitrary attributes are lost, the description carries the look.
        else if (!format->customAttributes && !out.find_attribute("ImageDescription")) {
            // Has to follow tagEncoding: the input's own lumbra:colorSpace was filtered out above,
            // so a value found here belongs to this output. A description that is already set is
            // left alone.
            const std::string space = out.get_string_attribute("lumbra:colorSpace");
            out.attribute("ImageDescription", (space.empty() ? std::string() : "lumbra:colorSpace " + space + "; ") +
                                                  "lumbra:look " + look);
        }
    }
    return true;
}

}  // namespace lumbra::cli
