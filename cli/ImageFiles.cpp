#include "cli/ImageFiles.h"

#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace OIIO;

namespace lumbra::cli {

bool canReadImage(const std::string& path, ImageInfo& info, std::string& error)
{
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return false;
    }
    info.movie = in->spec().get_int_attribute("oiio:Movie") != 0;
    info.frames = std::max(1, in->spec().get_int_attribute("oiio:subimages", 1));
    return true;
}

bool readImage(const std::string& path, int frame, host::Image& out, ImageSpec* header, std::string& error)
{
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return false;
    }
    if (frame != 0 && !in->seek_subimage(frame, 0)) {
        error = "cannot read frame " + std::to_string(frame + 1) + " of " + path + ": " + in->geterror();
        return false;
    }
    const ImageSpec spec = in->spec();
    const int w = spec.width, h = spec.height, n = spec.nchannels;
    if (w <= 0 || h <= 0 || n <= 0 || size_t(w) * size_t(h) > (size_t(1) << 30)) {
        error = "cannot read " + path + ": unusable image size";
        return false;
    }
    std::vector<float> file(size_t(w) * h * n);
    if (!in->read_image(frame, 0, 0, n, TypeDesc::FLOAT, file.data())) {
        error = "cannot read " + path + ": " + in->geterror();
        return false;
    }
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (n == 2 ? 1 : n >= 4 ? 3 : -1);
    out = host::Image::make(w, h);
    for (int row = 0; row < h; ++row) {
        const float* src = file.data() + size_t(row) * w * n;
        float* dst = out.at(0, h - 1 - row);
        for (int x = 0; x < w; ++x, src += n, dst += 4) {
            if (n < 3) {
                dst[0] = dst[1] = dst[2] = src[0];
            } else {
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
            }
            dst[3] = alpha >= 0 ? src[alpha] : 1.0f;
        }
    }
    if (header)
        *header = spec;
    return true;
}

bool writeImage(const std::string& path, const host::Image& img, const ImageSpec& spec, std::string& error)
{
    const TypeDesc type = spec.format;
    const int channels = spec.nchannels;
    const int w = img.width(), h = img.height();
    const int bits = type == TypeDesc::UINT8    ? 8
                     : type == TypeDesc::UINT16 ? spec.get_int_attribute("oiio:BitsPerSample", 16)
                                                : 0;

    // Quantise here, with rounding, so the result does not depend on the writer's own conversion.
    // Integer depths are handed over as 8 or 16 bits; 10 and 12 bits are quantised to their own
    // steps and scaled to 16, which the writer narrows exactly.
    std::vector<float> floats;
    std::vector<unsigned short> shorts;
    std::vector<unsigned char> bytes;
    const size_t count = size_t(w) * h * channels;
    const bool integral = bits > 0;
    if (!integral)
        floats.resize(count);
    else if (bits == 8)
        bytes.resize(count);
    else
        shorts.resize(count);
    const double steps = integral ? double((1 << bits) - 1) : 0.0;
    for (int row = 0; row < h; ++row) {
        const float* src = img.at(img.x1, img.y2 - 1 - row);
        for (int x = 0; x < w; ++x, src += 4)
            for (int c = 0; c < channels; ++c) {
                const size_t i = (size_t(row) * w + x) * channels + c;
                const float v = src[c];
                if (!integral) {
                    floats[i] = v;
                    continue;
                }
                const double q = std::nearbyint(std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0) * steps);
                if (bits == 8)
                    bytes[i] = (unsigned char)q;
                else
                    shorts[i] = (unsigned short)std::nearbyint(q * 65535.0 / steps);
            }
    }
    const TypeDesc dataType = !integral ? TypeDesc::FLOAT : bits == 8 ? TypeDesc::UINT8 : TypeDesc::UINT16;
    const void* data = !integral   ? (const void*)floats.data()
                       : bits == 8 ? (const void*)bytes.data()
                                   : (const void*)shorts.data();

    const fs::path target(path);
    std::string tmpName(1, '.');
    tmpName += target.stem().string();
    tmpName += ".partial-";
    tmpName += std::to_string(::getpid());
    tmpName += target.extension().string();
    const fs::path tmp = target.parent_path() / tmpName;
    auto out = ImageOutput::create(tmp.string());
    bool ok = out && out->open(tmp.string(), spec) && out->write_image(dataType, data);
    if (out) {
        if (!ok && error.empty())
            error = "cannot write " + path + ": " + out->geterror();
        ok = out->close() && ok;
    }
    if (!ok) {
        if (error.empty())
            error = "cannot write " + path + ": " + OIIO::geterror();
        std::error_code ec;
        fs::remove(tmp, ec);
        return false;
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace lumbra::cli
