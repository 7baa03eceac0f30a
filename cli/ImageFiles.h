// Reading and writing image files with OpenImageIO. Files store the top row
// first and OFX images the bottom row first, so rows are flipped both ways:
// the picture keeps its orientation.
#ifndef LUMBRA_CLI_IMAGE_FILES_H
#define LUMBRA_CLI_IMAGE_FILES_H

#include <string>

#include <OpenImageIO/imageio.h>

#include "cli/AtomicWrite.h"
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
    int wholeFrames = 1;  // of a movie cut short, the frames from the first that are in the file
};

// Any format OpenImageIO reads; grey becomes RGB, a missing alpha becomes 1. The size the
// header claims is checked against memory for `images` images of that size (see FrameMemory.h)
// before anything is allocated. `frame` picks a movie's frame (0 is the first; see MovieReader.h);
// `header` receives the file's header.
ReadStatus readImage(const std::string& path, int frame, int images, host::Image& out, OIIO::ImageSpec* header,
                     std::string& error);
// Checks that the file opens as an image whose frame fits in memory, without reading the pixels.
ReadStatus canReadImage(const std::string& path, int images, ImageInfo& info, std::string& error);
// Writes with the header `spec` (see OutputSpec.h): integer depths are quantised here with
// rounding, half and float are kept. The file appears whole or not at all (see AtomicWrite.h).
WriteStatus writeImage(const std::string& path, const host::Image& img, const OIIO::ImageSpec& spec, std::string& error,
                       const BeforePlacing& beforePlacing = {});

}  // namespace lumbra::cli

#endif
