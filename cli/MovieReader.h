// Movies read frame by frame through libavformat, libavcodec and libswscale, with every result
// checked: a damaged file ends in a message that names the frame, never inside a library.
//
// Frame N is the Nth frame in presentation order (so a variable frame rate clip gives its frames
// in the order they are shown), found through an index of the stream's timestamps. YUV becomes
// RGB with the matrix and range the stream is tagged with (BT.601 where it says nothing). The
// header handed on carries the frame rate and, where the movie has one, the frame's timecode:
// the movie's start timecode plus the frame's number.
#ifndef LUMBRA_CLI_MOVIE_READER_H
#define LUMBRA_CLI_MOVIE_READER_H

#include <string>

#include <OpenImageIO/imageio.h>

#include "host/Host.h"

namespace lumbra::cli {

enum class ReadStatus;
struct ImageInfo;

// Whether path names a movie (by its extension, as the image readers choose their format).
bool isMovieFile(const std::string& path);

// The movie's frame count, and its frame size checked against memory for `images` images.
ReadStatus probeMovie(const std::string& path, int images, ImageInfo& info, std::string& error);

// Frame `frame` (0 is the first) as RGBA, bottom row first; `header` receives its size, frame
// rate and timecode. Errors read "cannot read frame N of PATH: reason".
ReadStatus readMovieFrame(const std::string& path, int frame, int images, host::Image& out, OIIO::ImageSpec* header,
                          std::string& error);

}  // namespace lumbra::cli

#endif
