// Reading and writing image files with OpenImageIO. Files store the top row
// first and OFX images the bottom row first, so rows are flipped both ways:
// the picture keeps its orientation.
#ifndef LUMBRA_CLI_IMAGE_FILES_H
#define LUMBRA_CLI_IMAGE_FILES_H

#include <optional>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "cli/AtomicWrite.h"
#include "cli/Channels.h"
#include "cli/PassThrough.h"
#include "host/Host.h"

namespace lumbra::cli {

enum class ReadStatus {
    Ok,
    Unreadable,  // missing, damaged or not an image
    NoMemory,    // the frame its header claims does not fit in memory
};

// What a file holds, from its header: a still image or a movie of `frames` frames.
struct ImageInfo {
    bool movie = false;
    int frames = 1;
    std::vector<std::string> unusedChannels;  // channels the effect does not render
    int parts = 1;                            // an EXR's parts, of which the first is rendered
    int deepParts = 0;                        // of them, deep ones, which no output keeps
    size_t dpxUserData = 0;                   // bytes of a DPX user-data block of another writer's
    int wholeFrames = 1;                      // of a movie cut short, the frames from the first that are in the file
};

// Any format OpenImageIO reads; channels are chosen as Channels.h says (`channels` from
// --channels); grey becomes RGB, a missing alpha becomes 1. The size the
// header claims is checked against memory for `images` images of that size (see FrameMemory.h)
// before anything is allocated. `frame` picks a movie's frame (0 is the first; see MovieReader.h);
// `header` receives the file's header, and `chosen` which of its channels were read (an image
// file's only: a movie's frames are R, G, B and A as decoded).
ReadStatus readImage(const std::string& path, int frame, int images, host::Image& out, OIIO::ImageSpec* header,
                     std::string& error, const std::optional<ChannelMap>& channels = std::nullopt,
                     ChannelChoice* chosen = nullptr);
// Checks that the file opens as an image whose frame fits in memory and whose channels can be
// chosen, without reading the pixels.
ReadStatus canReadImage(const std::string& path, int images, ImageInfo& info, std::string& error,
                        const std::optional<ChannelMap>& channels = std::nullopt);
// Writes with the header `spec` (see OutputSpec.h): integer depths are quantised here with
// rounding, half and float are kept. The file appears whole or not at all (see AtomicWrite.h).
// What of the input passes through (PassThrough.h) goes beside the image.
WriteStatus writeImage(const std::string& path, const host::Image& img, const OIIO::ImageSpec& spec, std::string& error,
                       const BeforePlacing& beforePlacing = {}, const PassThrough& pass = {});

}  // namespace lumbra::cli

#endif
