#include "cli/ImageFiles.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

#include "cli/FrameMemory.h"

namespace fs = std::filesystem;
using namespace OIIO;

namespace lumbra::cli {

namespace {

// The header's size, checked against what a frame of that size needs, before any pixel is read.
ReadStatus checkHeader(const std::string& path, const ImageSpec& spec, std::string& error)
{
    const int w = spec.width, h = spec.height, n = spec.nchannels;
    if (w <= 0 || h <= 0 || n <= 0) {
        error = "cannot read " + path + ": unusable image size";
        return ReadStatus::Unreadable;
    }
    if (!frameFits(w, h)) {
        error = notEnoughMemory(w, h);
        return ReadStatus::NoMemory;
    }
    if (size_t(w) * size_t(h) > (size_t(1) << 30)) {
        error = "cannot read " + path + ": unusable image size";
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Ok;
}

}  // namespace

ReadStatus canReadImage(const std::string& path, std::string& error)
{
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return ReadStatus::Unreadable;
    }
    return checkHeader(path, in->spec(), error);
}

ReadStatus readImage(const std::string& path, host::Image& out, std::string& error)
{
    auto in = ImageInput::open(path);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return ReadStatus::Unreadable;
    }
    const ImageSpec spec = in->spec();
    if (const ReadStatus s = checkHeader(path, spec, error); s != ReadStatus::Ok)
        return s;
    const int w = spec.width, h = spec.height, n = spec.nchannels;
    std::vector<float> file;
    try {
        file.resize(size_t(w) * h * n);
        out = host::Image::make(w, h);
    } catch (const std::bad_alloc&) {
        error = notEnoughMemory(w, h);
        return ReadStatus::NoMemory;
    }
    if (!in->read_image(0, 0, 0, n, TypeDesc::FLOAT, file.data())) {
        error = "cannot read " + path + ": " + in->geterror();
        out = host::Image();
        return ReadStatus::Unreadable;
    }
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (n == 2 ? 1 : n >= 4 ? 3 : -1);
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
    return ReadStatus::Ok;
}

namespace {

std::string lowerExtension(const std::string& path)
{
    std::string e = fs::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

}  // namespace

WriteStatus writeImage(const std::string& path, const host::Image& img, std::string& error)
{
    const std::string ext = lowerExtension(path);
    auto probe = ImageOutput::create(path);
    if (!probe) {
        error = "cannot write " + path + ": no image format for \"" + ext + "\"";
        return WriteStatus::UnknownFormat;
    }
    TypeDesc type = TypeDesc::UINT8;
    if (ext == ".exr" || ext == ".hdr") {
        type = TypeDesc::FLOAT;
    } else if (ext == ".png" || ext == ".tif" || ext == ".tiff" || ext == ".dpx") {
        type = TypeDesc::UINT16;
    }
    const bool keepAlpha = probe->supports("alpha") && ext != ".jpg" && ext != ".jpeg";
    const int channels = keepAlpha ? 4 : 3;
    const int w = img.width(), h = img.height();
    ImageSpec spec(w, h, channels, type);
    if (keepAlpha)
        spec.alpha_channel = 3;

    // Quantise here, with rounding, so the result does not depend on the writer's own conversion.
    std::vector<float> floats;
    std::vector<unsigned short> shorts;
    std::vector<unsigned char> bytes;
    const size_t count = size_t(w) * h * channels;
    try {
        if (type == TypeDesc::FLOAT)
            floats.resize(count);
        if (type == TypeDesc::UINT16)
            shorts.resize(count);
        if (type == TypeDesc::UINT8)
            bytes.resize(count);
    } catch (const std::bad_alloc&) {
        return WriteStatus::NoMemory;
    }
    for (int row = 0; row < h; ++row) {
        const float* src = img.at(img.x1, img.y2 - 1 - row);
        for (int x = 0; x < w; ++x, src += 4)
            for (int c = 0; c < channels; ++c) {
                const size_t i = (size_t(row) * w + x) * channels + c;
                const float v = src[c];
                if (type == TypeDesc::FLOAT) {
                    floats[i] = v;
                } else {
                    const double max = type == TypeDesc::UINT16 ? 65535.0 : 255.0;
                    const double q = std::nearbyint(std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0) * max);
                    if (type == TypeDesc::UINT16)
                        shorts[i] = (unsigned short)q;
                    else
                        bytes[i] = (unsigned char)q;
                }
            }
    }
    const void* data = type == TypeDesc::FLOAT    ? (const void*)floats.data()
                       : type == TypeDesc::UINT16 ? (const void*)shorts.data()
                                                  : (const void*)bytes.data();

    return writeImageAtomically(path, spec, data, error);
}

}  // namespace lumbra::cli
