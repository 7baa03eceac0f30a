// Where a file's pixels sit in its picture. A file's data window (the pixels it holds) may be
// larger than its display window (the picture: overscan) or smaller (a region of it); the effect
// is handed the display window as the project's format and the data window as the images' bounds,
// so both keep their place. Files count rows from the top, OFX from the bottom: the rows are
// mirrored about the display window, which keeps it where it is.
#ifndef LUMBRA_CLI_DATA_WINDOW_H
#define LUMBRA_CLI_DATA_WINDOW_H

#include <OpenImageIO/imageio.h>

#include "host/Host.h"

namespace lumbra::cli {

// Moves the image (as read, bounds from 0) to the file's data window in OFX pixel coordinates. A
// window the coordinates cannot hold leaves it where it is.
void placeDataWindow(const OIIO::ImageSpec& spec, host::Image& img);
// The file's display window as the request's project format; none when the file has no usable one.
void setProjectFormat(const OIIO::ImageSpec& spec, host::RenderRequest& request);

}  // namespace lumbra::cli

#endif
