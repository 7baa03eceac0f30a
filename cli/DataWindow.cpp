/*
 * Converts a file's windows, given as origin and size with rows counted downwards, into the corner
 * coordinates of images and render requests. Sums are formed in long long and checked before they
 * are narrowed to int.
 */
#include "cli/DataWindow.h"

#include <climits>

namespace lumbra::cli {

namespace {

bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

bool usableDisplayWindow(const OIIO::ImageSpec& spec)
{
    const long long x2 = static_cast<long long>(spec.full_x) + spec.full_width;
    const long long y2 = static_cast<long long>(spec.full_y) + spec.full_height;
    return spec.full_width > 0 && spec.full_height > 0 && fitsInt(x2) && fitsInt(y2);
}

}  // namespace

void placeDataWindow(const OIIO::ImageSpec& spec, host::Image& img)
{
    const long long w = img.width(), h = img.height();
    // Without a display window the data window is the picture, mirrored about itself.
    const long long x1 = spec.x;
    // For a display window from row 10 with height 1080 and data rows 100 up to 300, y1 is 20 +
    // 1080 - 300 = 800 and y2 is 1000: 90 rows from the top edge either way.
    const long long y1 = usableDisplayWindow(spec)
                             ? 2LL * spec.full_y + spec.full_height - (static_cast<long long>(spec.y) + h)
                             : static_cast<long long>(spec.y);
    // All four corners are checked before any is stored, so the bounds are never half moved.
    if (!fitsInt(x1) || !fitsInt(y1) || !fitsInt(x1 + w) || !fitsInt(y1 + h))
        return;
    img.x1 = static_cast<int>(x1), img.y1 = static_cast<int>(y1);
    img.x2 = static_cast<int>(x1 + w), img.y2 = static_cast<int>(y1 + h);
}

void setProjectFormat(const OIIO::ImageSpec& spec, host::RenderRequest& request)
{
    if (!usableDisplayWindow(spec))
        return;
    request.formatX1 = spec.full_x, request.formatY1 = spec.full_y;
    request.formatX2 = spec.full_x + spec.full_width, request.formatY2 = spec.full_y + spec.full_height;
}

}  // namespace lumbra::cli
