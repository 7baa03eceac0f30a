// The tags that name an output's encoding where downstream tools read them: display Rec.709
// (BT.1886, gamma 2.4) with the print on, ARRI LogC3 EI800 / AWG3 with it off.
//
//   every format  oiio:ColorSpace (OpenImageIO's name), lumbra:colorSpace (an OpenColorIO-style
//                 name) where the format keeps named attributes
//   EXR           chromaticities and colorInteropID (a Color Interop Forum identifier)
//   PNG           cICP (display) or none (no code names LogC3), cHRM and, for display, gAMA
//   DPX           transfer and colorimetric codes: BT.709 for display, "User defined" for LogC3
//                 (whose "Logarithmic" readers take as Cineon), the name in the description
//   JPEG          Exif colour space "uncalibrated": neither encoding is sRGB
// TIFF and JPEG carry the name in their image description (see OutputSpec.cpp).
#ifndef LUMBRA_CLI_ENCODING_TAGS_H
#define LUMBRA_CLI_ENCODING_TAGS_H

#include <string>

#include <OpenImageIO/imageio.h>

#include "cli/Encoding.h"

namespace lumbra::cli {

// The names of the two encodings.
struct EncodingNames {
    const char* oiio;     // oiio:ColorSpace
    const char* ocio;     // lumbra:colorSpace, the DPX description
    const char* interop;  // colorInteropID
};
inline constexpr EncodingNames kDisplay709Names = {"Rec709", "Rec.1886 Rec.709 - Display", "g24_rec709_display"};
// No Color Interop Forum identifier names a camera log encoding: ours carries our namespace.
inline constexpr EncodingNames kLogC3Names = {"ARRI LogC3 (EI800)", "ARRI LogC3 (EI800)",
                                              "lumbra:logc3ei800_awg3_scene"};

// Sets the encoding's tags for a file of extension `ext` (lower case, with the dot). `source` is
// the input's header, whose own tags a bypassed render keeps (null for the chart).
void tagEncoding(OIIO::ImageSpec& spec, const std::string& ext, const RenderedEncoding& e,
                 const OIIO::ImageSpec* source);

// The PNG chunks (length, type, data, CRC) that name the encoding of `spec`, to follow IHDR;
// empty when the header names neither encoding.
std::string pngEncodingChunks(const OIIO::ImageSpec& spec);

}  // namespace lumbra::cli

#endif
