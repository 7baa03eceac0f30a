// Output files that appear whole or not at all.
//
// A frame is encoded completely in memory first, so no image library ever holds a file of ours
// (some end the process on a failed write). Only then do the bytes go, in checked writes, to a
// dot-named temporary beside the target, which is flushed to the disk and renamed over it.
#ifndef LUMBRA_CLI_ATOMIC_WRITE_H
#define LUMBRA_CLI_ATOMIC_WRITE_H

#include <OpenImageIO/imageio.h>
#include <functional>
#include <string>

namespace lumbra::cli {

enum class WriteStatus {
    Ok,
    UnknownFormat,  // no writer for the file name's extension: a bad argument
    NoMemory,       // the encoded frame did not fit in memory
    Failed,         // the encoder or the file system refused; nothing is left behind
};

// Asked, when set, once the frame is encoded and before its file is placed: false leaves the file
// unwritten (the write then fails). Frames encoded side by side are placed in order through it.
using BeforePlacing = std::function<bool()>;

// Writes pixels (spec.format, spec's size and channels, top row first) to path in the format of
// its extension. On failure fills error with "cannot write PATH: reason".
WriteStatus writeImageAtomically(const std::string& path, const OIIO::ImageSpec& spec, const void* pixels,
                                 std::string& error, const BeforePlacing& beforePlacing = {});

// Writes `bytes` (a look, a LUT) to path the same way: whole or not at all.
WriteStatus writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary file of every frame being written,
// then end the process by the same signal. Finished files are never touched.
void removePartialFilesOnSignal();

}  // namespace lumbra::cli

#endif
