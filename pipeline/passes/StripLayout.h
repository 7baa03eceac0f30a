// Column strips: the layout in which a horizontal blur pass hands its result to the vertical one.
//
// The vertical blurs walk down strips of a few columns (Exec::items over the strips), keeping the
// window of rows of a strip in cache as it moves. Down the columns of a row-major frame the rows of
// that window sit one row pitch apart, which for common widths falls onto a handful of cache sets;
// so the horizontal pass stores its result strip by strip instead: strip s holds the columns
// stripWidth * s .. stripWidth * s + n - 1 (n = stripWidth, fewer in the last strip), all rows of it
// one after the other, `channels` floats a pixel. A strip row is 128 bytes (two cache lines) when
// whole, whatever the channel count. The buffer keeps its size.
#ifndef LUMBRA_PIPELINE_PASSES_STRIP_LAYOUT_H
#define LUMBRA_PIPELINE_PASSES_STRIP_LAYOUT_H

#include <algorithm>
#include <cstddef>

namespace lumbra::pipeline {

struct StripLayout {
    int width = 0;
    int height = 0;
    int channels = 4;
    int stripWidth = 8;

    StripLayout(int w, int h, int c) : width(w), height(h), channels(c), stripWidth(32 / c) { }

    int count() const { return (width + stripWidth - 1) / stripWidth; }
    int widthOf(int strip) const { return std::min(stripWidth, width - stripWidth * strip); }

    // First float of row y of a strip.
    std::size_t offset(int strip, int y) const
    {
        return std::size_t(channels) * (std::size_t(stripWidth) * std::size_t(strip) * std::size_t(height) +
                                        std::size_t(y) * std::size_t(widthOf(strip)));
    }

    // First float of pixel (x, y).
    std::size_t pixelOffset(int x, int y) const
    {
        const int strip = x / stripWidth;
        return offset(strip, y) + std::size_t(channels) * std::size_t(x - stripWidth * strip);
    }
};

}  // namespace lumbra::pipeline

#endif
