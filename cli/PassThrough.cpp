/*
 * Carries what is not rendered from the input file to an EXR output in two stages. planPassThrough
 * runs after the output header is complete, lists the extra channels and parts and widens that
 * header; writeWithPassThrough later reopens the input and interleaves graded and extra channels
 * strip by strip, then appends the parts. The PassThrough plan links the two, so its channel and
 * part order must stay as planned in between.
 */
#include "cli/PassThrough.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace OIIO;

namespace lumbra::cli {

bool holdsPassThrough(const std::string& ext) { return ext == ".exr" || ext == ".sxr"; }

// For formats other than EXR the plan stays empty and the input is not reopened. The header in
// `out` must already have its final depth, since the graded channels' types are taken from it
// here.
bool planPassThrough(const std::string& input, const ImageSpec& header, const ChannelChoice& choice,
                     const std::string& ext, ImageSpec& out, PassThrough& pass, std::string& error)
{
    pass = PassThrough();
    pass.input = input;
    if (!holdsPassThrough(ext))
        return true;
    // An absent alpha is a negative index, which matches no channel, so nothing is dropped by
    // mistake.
    for (int c = 0; c < header.nchannels; ++c)
        if (c != choice.r && c != choice.g && c != choice.b && c != choice.a)
            pass.channels.push_back(c);
    if (!pass.channels.empty()) {
        // The graded channels keep the output's depth; the others their own types.
        std::vector<TypeDesc> formats(size_t(out.nchannels), out.format);
        // A copy from before the loop, so that names appended below are not themselves taken for
        // graded ones.
        const std::vector<std::string> graded = out.channelnames;
        for (int c : pass.channels) {
            // A channel named like a graded one (an R not chosen by --channels) keeps its name
            // under the input's.
            const std::string& name = header.channelnames[size_t(c)];
            // If --channels takes red from "diffuse.R", the file's own "R" is an extra and is
            // written as "input.R", beside the graded "R".
            const bool taken = std::find(graded.begin(), graded.end(), name) != graded.end();
            out.channelnames.push_back(taken ? "input." + name : name);
            formats.push_back(header.channelformat(c));
        }
        out.nchannels = int(out.channelnames.size());
        out.channelformats = formats;
    }
    // Opened even when there are no extra channels, because `header` describes the first part
    // alone.
    auto in = ImageInput::open(input);
    if (!in) {
        error = "cannot read " + input + " again: " + OIIO::geterror();
        return false;
    }
    // Part 0 is the rendered one, so the search starts at 1 and ends when the seek fails.
    for (int k = 1; in->seek_subimage(k, 0); ++k) {
        ImageSpec part = in->spec();
        if (part.deep)
            continue;  // named in a note (noteWhatIsLeftOut)
        // Written as scan lines, whatever its tiles: the pixels are the same.
        part.tile_width = part.tile_height = part.tile_depth = 0;
        pass.parts.push_back(part);
        // The input's index is stored because skipped deep parts make the two counts differ: if
        // part 1 is deep, part 2 becomes parts[0] with index 2.
        pass.partIndexes.push_back(k);
    }
    return true;
}

namespace {

// Byte offset of each channel in a pixel of `spec`'s native layout, and the pixel's size.
std::vector<size_t> channelOffsets(const ImageSpec& spec, size_t& pixelBytes)
{
    // Running sums of the channel sizes: three half channels and a float one give offsets 0, 2, 4,
    // 6 and a pixel of 10 bytes.
    std::vector<size_t> offsets;
    pixelBytes = 0;
    for (int c = 0; c < spec.nchannels; ++c) {
        offsets.push_back(pixelBytes);
        pixelBytes += spec.channelformat(c).size();
    }
    return offsets;
}

// Rows of one part of the input in its own types. Scan-line parts are read a strip at a time;
// tiled ones whole, once (OpenImageIO 2.4 cannot read scan lines of a tiled file).
class PartRows {
public:
    PartRows(ImageInput& in, int part, const ImageSpec& spec) : in_(in), part_(part), spec_(spec) { }
    // y0 and y1 count from the top of the part's data window, and spec_.y turns them into the
    // file's own rows. `dst` needs room for y1 - y0 native rows.
    bool read(int y0, int y1, unsigned char* dst)
    {
        const size_t rowBytes = spec_.scanline_bytes(true);
        if (spec_.tile_width <= 0)
            return in_.read_scanlines(part_, 0, spec_.y + y0, spec_.y + y1, 0, 0, spec_.nchannels, TypeUnknown, dst);
        // The first strip loads the whole tiled part, and later strips are copied out of it.
        if (whole_.empty()) {
            whole_.resize(size_t(spec_.image_bytes(true)));
            if (!in_.read_image(part_, 0, 0, spec_.nchannels, TypeUnknown, whole_.data()))
                return false;
        }
        std::memcpy(dst, whole_.data() + size_t(y0) * rowBytes, size_t(y1 - y0) * rowBytes);
        return true;
    }

private:
    ImageInput& in_;
    int part_;
    // A copy, as the reader's own spec changes when it moves to another part.
    ImageSpec spec_;
    std::vector<unsigned char> whole_;
};

// The reader must already stand on `part`, because in.spec() is taken here for the real tile size;
// the planned `spec` has its tiles cleared and would send a tiled part down the scan-line path.
bool copyPart(ImageInput& in, int part, ImageOutput& out, const ImageSpec& spec, int strip, std::string& error)
{
    PartRows source(in, part, in.spec());
    const size_t rowBytes = spec.scanline_bytes(true);
    std::vector<unsigned char> rows(rowBytes * size_t(std::min(strip, spec.height)));
    for (int y0 = 0; y0 < spec.height; y0 += strip) {
        const int y1 = std::min(spec.height, y0 + strip);
        if (!source.read(y0, y1, rows.data())) {
            error = in.geterror();
            return false;
        }
        if (!out.write_scanlines(spec.y + y0, spec.y + y1, 0, TypeUnknown, rows.data())) {
            error = out.geterror();
            return false;
        }
    }
    return true;
}

}  // namespace

// Expects the input's first part to have the width and height of `spec`, and `strip` to be
// positive, or the row loop would not advance.
bool writeWithPassThrough(ImageOutput& out, const std::string& path, const ImageSpec& spec, int baseChannels, int strip,
                          const GradedRows& graded, const PassThrough& pass, std::string& error)
{
    auto in = ImageInput::open(pass.input);
    if (!in) {
        error = "cannot read " + pass.input + " again: " + OIIO::geterror();
        return false;
    }
    const ImageSpec source = in->spec();
    const int h = spec.height, w = spec.width;
    size_t outPixel = 0, inPixel = 0;
    const std::vector<size_t> outOffsets = channelOffsets(spec, outPixel);
    const std::vector<size_t> inOffsets = channelOffsets(source, inPixel);
    // The graded channels come first and share spec.format, so they form one block that is copied
    // whole for each pixel.
    const size_t baseBytes = size_t(baseChannels) * spec.format.size();
    const size_t rows = size_t(std::min(strip, h));
    std::vector<unsigned char> base(size_t(w) * baseBytes * rows), extra(size_t(w) * inPixel * rows),
        file(size_t(w) * outPixel * rows);
    PartRows extras(*in, 0, source);
    for (int y0 = 0; y0 < h; y0 += strip) {
        const int y1 = std::min(h, y0 + strip);
        graded(y0, y1, base.data());
        // With no extra channels the input's pixels are not read, and the output layout equals the
        // graded one.
        if (!pass.channels.empty() && !extras.read(y0, y1, extra.data())) {
            error = "cannot read " + pass.input + " again: " + in->geterror();
            return false;
        }
        const size_t pixels = size_t(w) * size_t(y1 - y0);
        for (size_t p = 0; p < pixels; ++p) {
            unsigned char* dst = file.data() + p * outPixel;
            std::memcpy(dst, base.data() + p * baseBytes, baseBytes);
            for (size_t k = 0; k < pass.channels.size(); ++k) {
                const int c = pass.channels[k];
                // Extra k sits right after the graded channels, in the plan's order. With half RGB
                // output and a float RGBZ input, Z moves from byte 12 of a 16-byte pixel to byte 6
                // of a 10-byte one.
                std::memcpy(dst + outOffsets[size_t(baseChannels) + k],
                            extra.data() + p * inPixel + inOffsets[size_t(c)], source.channelformat(c).size());
            }
        }
        if (!out.write_scanlines(spec.y + y0, spec.y + y1, 0, TypeUnknown, file.data())) {
            error = out.geterror();
            return false;
        }
    }
    // The further parts follow once every row of the first is written, as appending moves the
    // output on to the next part.
    for (size_t k = 0; k < pass.parts.size(); ++k) {
        const ImageSpec& part = pass.parts[k];
        if (!in->seek_subimage(pass.partIndexes[k], 0)) {
            error = "cannot read " + pass.input + " again: " + in->geterror();
            return false;
        }
        if (!out.open(path, part, ImageOutput::AppendSubimage)) {
            error = out.geterror();
            return false;
        }
        if (!copyPart(*in, pass.partIndexes[k], out, part, strip, error))
            return false;
    }
    return true;
}

}  // namespace lumbra::cli
