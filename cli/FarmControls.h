// What a render farm needs of a run besides the frames: a limit on the threads, frames already
// rendered left alone, and a refusal to write over the plates being read.
#ifndef LUMBRA_CLI_FARM_CONTROLS_H
#define LUMBRA_CLI_FARM_CONTROLS_H

#include <string>
#include <vector>

#include "cli/Options.h"

namespace lumbra::cli {

// The threads of the run: --threads, else the CPUs the process may use. Handed to the effect as
// the host's processor count and to the image libraries as their pool size.
int applyThreadLimit(const Options& o);
// The part of the limit that starts no thread, for the file readers, before the first file is
// opened (applyThreadLimit repeats it).
void limitReaderThreads(const Options& o);

// The file each of `frames` reads (INPUT, a frame of a numbered INPUT) and writes (OUTPUT, a frame
// of a numbered OUTPUT, renumbered by --start-number); `frames` is {0} for a single image.
std::string inputOfFrame(const Options& o, int frame);
std::string outputOfFrame(const Options& o, int frame);

// False with `error` when an OUTPUT file of the run is one of its input files: the same file
// (device and inode, whatever the name), or a name the output pattern gives a frame that the input
// pattern gives another. Nothing is read but the files' status.
bool outputSparesInputs(const Options& o, const std::vector<int>& frames, std::string& error);

// The frames whose OUTPUT does not exist yet; each one left is named in a note.
std::vector<int> framesToRender(const Options& o, const std::vector<int>& frames);

}  // namespace lumbra::cli

#endif
