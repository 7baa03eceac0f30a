// Reading and writing image files with OpenImageIO. Files store the top row
// first and OFX images the bottom row first, so rows are flipped both ways:
// the picture keeps its orientation.
#ifndef LUMBRA_CLI_IMAGE_FILES_H
#define LUMBRA_CLI_IMAGE_FILES_H

#include <string>

#include "host/Host.h"

namespace lumbra::cli {

// Any format OpenImageIO reads; grey becomes RGB, a missing alpha becomes 1. `pixelAspect`, when
// given, receives the file's pixel aspect ratio (EXR pixelAspectRatio, DPX and TIFF where they
// carry one), 1 when it has none or none that is usable.
bool readImage(const std::string& path, host::Image& out, std::string& error, double* pixelAspect = nullptr);
// Checks that the file opens as an image, without reading the pixels.
bool canReadImage(const std::string& path, std::string& error);
// Writes in the format of the extension: EXR keeps 32-bit float, 8- and
// 16-bit formats are quantised with rounding. The file appears whole or not
// at all: it is written beside the target under a temporary name and renamed.
// A pixel aspect other than 1 is recorded in the file where the format has a place for it.
bool writeImage(const std::string& path, const host::Image& img, std::string& error, double pixelAspect = 1.0);

}  // namespace lumbra::cli

#endif
