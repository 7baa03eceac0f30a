// Column strips: the layout in which a horizontal blur pass hands its result to the vertical one.
//
// The vertical blurs walk down strips of a few columns (Exec::items over the strips), keeping the
// window of rows of a strip in cache as it moves. Down the columns of a row-major frame the rows of
// that window sit one row pitch apart, which for common widths falls onto a handful of cache sets;
// so the horizontal pass stores its result strip by strip instead: the columns
// kStripWidth * s .. kStripWidth * s + n - 1 of strip s (n = kStripWidth, fewer in the last strip),
// all rows of it one after the other, four floats a pixel. The buffer keeps its size.
#ifndef LUMBRA_PIPELINE_PASSES_STRIP_LAYOUT_H
#define LUMBRA_PIPELINE_PASSES_STRIP_LAYOUT_H

#include <algorithm>
#include <cstddef>

constexpr int kStripWidth = 8;

inline int stripCount(int width) { return (width + kStripWidth - 1) / kStripWidth; }

inline int stripWidth(int width, int strip) { return std::min(kStripWidth, width - kStripWidth * strip); }

// First float of row y of strip s.
inline std::size_t stripOffset(int width, int height, int strip, int y)
{
    return 4 * (std::size_t(kStripWidth) * std::size_t(strip) * std::size_t(height) +
                std::size_t(y) * std::size_t(stripWidth(width, strip)));
}

// First float of pixel (x, y).
inline std::size_t stripPixelOffset(int width, int height, int x, int y)
{
    const int strip = x / kStripWidth;
    return stripOffset(width, height, strip, y) + 4 * std::size_t(x - kStripWidth * strip);
}

#endif
