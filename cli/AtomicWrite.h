// Output files that appear whole or not at all.
//
// An image library encodes straight into a dot-named temporary beside the target, through a
// CheckedFile: the library never holds a file of ours (some end the process on a failed write),
// and every write is checked. Only a temporary complete on the disk is renamed over the target.
#ifndef LUMBRA_CLI_ATOMIC_WRITE_H
#define LUMBRA_CLI_ATOMIC_WRITE_H

#include <OpenImageIO/imageio.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumbra::cli {

enum class WriteStatus {
    Ok,
    UnknownFormat,  // no writer for the file name's extension: a bad argument
    NoMemory,       // the encoder ran out of memory
    Failed,         // the encoder or the file system refused; nothing is left behind
};

// Asked, when set, once the frame is encoded into its temporary and before that is placed: false
// leaves the target untouched (the write then fails). Frames encoded side by side are placed in
// order through it.
using BeforePlacing = std::function<bool()>;

// Hands the pixels to the encoder, opened with the header given to writeImageAtomically; false
// when the encoder refused them (its error says why).
using WritePixels = std::function<bool(OIIO::ImageOutput& encoder)>;

// Bytes put into the encoded file at `offset`, before what the encoder writes from there on (see
// CheckedFile::insertAt); nothing when empty.
struct FileInsertion {
    std::uint64_t offset = 0;
    std::string bytes;
};

// Writes an image with the header `spec` to path in the format of its extension. On failure fills
// error with "cannot write PATH: reason". With `moreParts` the file is opened with those parts'
// headers after `spec`'s, and writePixels writes them all.
WriteStatus writeImageAtomically(const std::string& path, const OIIO::ImageSpec& spec, const WritePixels& writePixels,
                                 std::string& error, const BeforePlacing& beforePlacing = {},
                                 const FileInsertion& insertion = {},
                                 const std::vector<OIIO::ImageSpec>& moreParts = {});

// Writes `bytes` (a look, a LUT) to path the same way: whole or not at all.
WriteStatus writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary file of every frame being written,
// then end the process by the same signal. Finished files are never touched. A file-size limit
// (ulimit -f) fails the write instead of ending the process.
void removePartialFilesOnSignal();

}  // namespace lumbra::cli

#endif
