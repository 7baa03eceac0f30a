#include "cli/ImageFiles.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "cli/EncodingTags.h"
#include "cli/FrameMemory.h"
#include "cli/InputChecks.h"
#include "cli/MovieReader.h"
#include "cli/Provenance.h"

using namespace OIIO;

namespace lumbra::cli {

namespace {

// The 8-byte PNG signature and the IHDR chunk (length, type, 13 bytes, CRC).
constexpr std::uint64_t kPngSignatureAndHeaderBytes = 8 + 4 + 4 + 13 + 4;

// The header's size, checked against what a frame of that size needs, before any pixel is read.
ReadStatus checkHeader(const std::string& path, const ImageSpec& spec, int images, std::string& error)
{
    const int w = spec.width, h = spec.height, n = spec.nchannels;
    if (spec.deep) {
        error = "cannot read " + path + ": deep images are not supported";
        return ReadStatus::Unreadable;
    }
    // A volume (OpenVDB's, say) would be read whole, all its planes, into the room of one.
    if (spec.depth > 1) {
        error = "cannot read " + path + ": volume images are not supported";
        return ReadStatus::Unreadable;
    }
    if (w <= 0 || h <= 0 || n <= 0) {
        error = "cannot read " + path + ": unusable image size";
        return ReadStatus::Unreadable;
    }
    if (!frameFits(w, h, images)) {
        error = notEnoughMemory(w, h, images);
        return ReadStatus::NoMemory;
    }
    if (size_t(w) * size_t(h) > (size_t(1) << 30)) {
        error = "cannot read " + path + ": unusable image size";
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Ok;
}

// Rows of a strip handed to a writer: about 16 MB in the file's layout, which keeps a frame's
// strips few enough for the writers that compress a strip's blocks in parallel, in multiples of 64
// rows, which every compressor's block size divides.
int stripRows(size_t rowBytes)
{
    const size_t rows = (size_t(16) << 20) / std::max<size_t>(rowBytes, 1);
    return int(std::clamp<size_t>((rows + 63) / 64 * 64, 64, size_t(1) << 20));
}

// The file's structure, as far as the libraries leave it unchecked (see InputChecks.h).
ReadStatus checkStructure(const std::string& path, std::string& error)
{
    std::string reason;
    if (checkFileStructure(path, reason))
        return ReadStatus::Ok;
    error = "cannot read " + path + ": " + reason;
    return ReadStatus::Unreadable;
}

// A reader may finish a read it could not complete and only leave its error behind: a damaged
// strip or a file cut short then comes back as success with the rest of the picture made up.
bool readerFailed(ImageInput& in, const std::string& path, std::string& error)
{
    const std::string why = in.geterror();
    if (why.empty())
        return false;
    error = "cannot read " + path + ": " + why;
    return true;
}

}  // namespace

ReadStatus canReadImage(const std::string& path, int images, ImageInfo& info, std::string& error,
                        const std::optional<ChannelMap>& channels)
{
    if (isMovieFile(path)) {
        // A movie's frames are decoded to RGB(A) whatever the stream held: a map given for them
        // would be ignored, and a swap or a misspelt name would pass unnoticed.
        if (channels) {
            error = "--channels chooses among an image file's channels; the frames of the movie " + path +
                    " are always R, G, B (and A where it has alpha)";
            return ReadStatus::Unreadable;
        }
        return probeMovie(path, images, info, error);
    }
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return ReadStatus::Unreadable;
    }
    info.movie = in->spec().get_int_attribute("oiio:Movie") != 0;
    info.frames = std::max(1, in->spec().get_int_attribute("oiio:subimages", 1));
    const ImageSpec first = in->spec();
    if (!info.movie)
        for (info.parts = 1; in->seek_subimage(info.parts, 0); ++info.parts)
            info.deepParts += in->spec().deep ? 1 : 0;
    // What the frame is (deep, its size) is told before which of its channels would be rendered.
    if (const ReadStatus s = checkHeader(path, first, images, error); s != ReadStatus::Ok)
        return s;
    ChannelChoice choice;
    if (!chooseChannels(path, first.channelnames, first.alpha_channel, channels, choice, error))
        return ReadStatus::Unreadable;
    info.unusedChannels = choice.unused;
    if (const ParamValue* user = first.find_attribute("dpx:UserData"); user && !lookFromDpxUserData(first))
        info.dpxUserData = size_t(user->datasize());
    return checkStructure(path, error);
}

ReadStatus readImage(const std::string& path, int frame, int images, host::Image& out, ImageSpec* header,
                     std::string& error, const std::optional<ChannelMap>& channels, ChannelChoice* chosen)
{
    if (isMovieFile(path))
        return readMovieFrame(path, frame, images, out, header, error);
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return ReadStatus::Unreadable;
    }
    if (frame != 0 && !in->seek_subimage(frame, 0)) {
        error = "cannot read frame " + std::to_string(frame + 1) + " of " + path + ": " + in->geterror();
        return ReadStatus::Unreadable;
    }
    const ImageSpec spec = in->spec();
    if (const ReadStatus s = checkHeader(path, spec, images, error); s != ReadStatus::Ok)
        return s;
    ChannelChoice choice;
    if (!chooseChannels(path, spec.channelnames, spec.alpha_channel, channels, choice, error))
        return ReadStatus::Unreadable;
    if (const ReadStatus s = checkStructure(path, error); s != ReadStatus::Ok)
        return s;
    const int w = spec.width, h = spec.height, n = spec.nchannels;
    const int alpha = choice.a;
    // Rows [y0, y1) of the file, top first, into the image, bottom first.
    auto convert = [&](const std::vector<float>& rows, int y0, int y1) {
        for (int row = y0; row < y1; ++row) {
            const float* src = rows.data() + size_t(row - y0) * w * n;
            float* dst = out.at(0, h - 1 - row);
            for (int x = 0; x < w; ++x, src += n, dst += 4) {
                dst[0] = src[choice.r], dst[1] = src[choice.g], dst[2] = src[choice.b];
                dst[3] = alpha >= 0 ? src[alpha] : 1.0f;
            }
        }
    };
    // Files are read a strip at a time (a tiled file a row of tiles or more), and the frame is
    // allocated only once the first strip has come: a small file whose header claims a large size
    // fails before the tool holds that size, and no second copy of the whole file is needed.
    // After the first strip, RGB and RGBA scanline files are read straight into the host's image,
    // bottom row first, the file's channels into the first ones of each pixel (alpha filled with 1).
    const bool tiled = spec.tile_width > 0;
    const long long tileRows = std::max(spec.tile_height, 1);
    const int strip = int(std::min<long long>(h, tiled ? (64 + tileRows - 1) / tileRows * tileRows : 64));
    const bool inOrder = choice.r == 0 && choice.g == 1 && choice.b == 2;
    const bool direct = inOrder && ((n == 3 && alpha < 0) || (n == 4 && alpha == 3));
    std::vector<float> rows;
    try {
        rows.resize(size_t(w) * strip * n);
    } catch (const std::bad_alloc&) {
        error = notEnoughMemory(w, h, images);
        return ReadStatus::NoMemory;
    }
    for (int y0 = 0; y0 < h; y0 += strip) {
        const int y1 = std::min(h, y0 + strip);
        const bool straight = direct && y0 > 0 && !tiled;
        const OIIO::stride_t pixel = 4 * sizeof(float), row = -OIIO::stride_t(out.stride() * sizeof(float));
        const bool read =
            tiled ? in->read_tiles(frame, 0, spec.x, spec.x + w, spec.y + y0, spec.y + y1, spec.z, spec.z + 1, 0, n,
                                   TypeDesc::FLOAT, rows.data())
            : straight ? in->read_scanlines(frame, 0, spec.y + y0, spec.y + y1, 0, 0, n, TypeDesc::FLOAT,
                                            out.at(0, h - 1 - y0), pixel, row)
                       : in->read_scanlines(frame, 0, spec.y + y0, spec.y + y1, 0, 0, n, TypeDesc::FLOAT, rows.data());
        if (!read || readerFailed(*in, path, error)) {
            if (!read)
                error = "cannot read " + path + ": " + in->geterror();
            out = host::Image();
            return ReadStatus::Unreadable;
        }
        if (y0 == 0) {
            try {
                out = host::Image::make(w, h, 1.0f);
            } catch (const std::bad_alloc&) {
                error = notEnoughMemory(w, h, images);
                return ReadStatus::NoMemory;
            }
        }
        if (!straight)
            convert(rows, y0, y1);
    }
    if (header)
        *header = spec;
    if (chosen)
        *chosen = choice;
    return ReadStatus::Ok;
}

WriteStatus writeImage(const std::string& path, const host::Image& img, const ImageSpec& spec, std::string& error,
                       const BeforePlacing& beforePlacing, const PassThrough& pass)
{
    const TypeDesc type = spec.format;
    const int channels = spec.nchannels - int(pass.channels.size());
    const int w = img.width(), h = img.height();
    const int bits = type == TypeDesc::UINT8    ? 8
                     : type == TypeDesc::UINT16 ? spec.get_int_attribute("oiio:BitsPerSample", 16)
                                                : 0;
    // The image goes to the writer a strip of rows at a time, each in the file's own layout, so
    // that at most one strip is ever copied. (Strided rows would be no cheaper: OpenImageIO 2.4
    // then zero-fills a buffer of three times the strip before converting.)
    const size_t rowValues = size_t(w) * channels;
    const int strip = stripRows(rowValues * type.size());
    const double steps = bits > 0 ? double((1 << bits) - 1) : 0.0;
    // Host rows bottom first, file rows top first: row `row` of the file into `dst`.
    auto convertRow = [&](int row, unsigned char* dst) {
        const float* src = img.at(img.x1, img.y2 - 1 - row);
        if (bits == 0) {
            // Float is copied; half is rounded by OpenImageIO's conversion.
            convert_image(channels, w, 1, 1, src, TypeDesc::FLOAT, 4 * sizeof(float), AutoStride, AutoStride, dst, type,
                          AutoStride, AutoStride, AutoStride);
            return;
        }
        // Integer depths are quantised here, with rounding, so that the result does not depend on
        // the writer's own conversion. They are handed over as 8 or 16 bits; 10 and 12 bits are
        // quantised to their own steps and scaled to 16, which the writer narrows exactly.
        for (int x = 0; x < w; ++x, src += 4)
            for (int c = 0; c < channels; ++c) {
                const float v = src[c];
                const double q = std::nearbyint(std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0) * steps);
                const size_t i = size_t(x) * channels + c;
                if (bits == 8)
                    dst[i] = (unsigned char)q;
                else
                    reinterpret_cast<unsigned short*>(dst)[i] = (unsigned short)std::nearbyint(q * 65535.0 / steps);
            }
    };
    auto writeStrips = [&](ImageOutput& out) {
        if (!pass.empty()) {
            auto graded = [&](int y0, int y1, unsigned char* dst) {
                for (int row = y0; row < y1; ++row)
                    convertRow(row, dst + size_t(row - y0) * rowValues * type.size());
            };
            std::string why;
            // Further parts are appended to the file the writer has open, whatever the name given.
            if (writeWithPassThrough(out, path, spec, channels, strip, graded, pass, why))
                return true;
            out.errorf("%s", why);
            return false;
        }
        std::vector<unsigned char> buffer(rowValues * type.size() * size_t(std::min(strip, h)));
        for (int y0 = 0; y0 < h; y0 += strip) {
            const int y1 = std::min(h, y0 + strip);
            for (int row = y0; row < y1; ++row)
                convertRow(row, buffer.data() + size_t(row - y0) * rowValues * type.size());
            if (!out.write_scanlines(spec.y + y0, spec.y + y1, 0, type, buffer.data()))
                return false;
        }
        return true;
    };
    // PNG's encoding chunks, which OpenImageIO 2.4 does not write, go right after the signature
    // and the header chunk, ahead of the text and image data as the format asks.
    FileInsertion chunks;
    if (OIIO::Strutil::iequals(OIIO::Filesystem::extension(path), ".png"))
        chunks = {kPngSignatureAndHeaderBytes, pngEncodingChunks(spec)};
    return writeImageAtomically(path, spec, writeStrips, error, beforePlacing, chunks, pass.parts);
}

}  // namespace lumbra::cli
