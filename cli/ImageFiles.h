// Reading and writing image files with OpenImageIO. Files store the top row
// first and OFX images the bottom row first, so rows are flipped both ways:
// the picture keeps its orientation.
#pragma once

#include <string>

#include "cli/AtomicWrite.h"
#include "host/Host.h"

namespace lumbra::cli {

enum class ReadStatus {
    Ok,
    Unreadable,  // missing, damaged or not an image
    NoMemory,    // the frame its header claims does not fit in memory
};

// Any format OpenImageIO reads; grey becomes RGB, a missing alpha becomes 1. The size the
// header claims is checked against memory before anything is allocated.
ReadStatus readImage(const std::string& path, host::Image& out, std::string& error);
// Checks that the file opens as an image whose frame fits in memory, without reading the pixels.
ReadStatus canReadImage(const std::string& path, std::string& error);
// Writes in the format of the extension: EXR keeps 32-bit float, 8- and
// 16-bit formats are quantised with rounding. The file appears whole or not
// at all (see AtomicWrite.h).
WriteStatus writeImage(const std::string& path, const host::Image& img, std::string& error);

}  // namespace lumbra::cli
