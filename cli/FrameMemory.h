// What one frame costs in memory, and whether it fits, so that a frame too large for the machine
// is refused before anything is allocated for it.
#ifndef LUMBRA_CLI_FRAME_MEMORY_H
#define LUMBRA_CLI_FRAME_MEMORY_H

#include <cstdint>
#include <string>

namespace lumbra::cli {

// The bytes of the images a w×h frame needs at its peak, RGBA float each: the source and output
// here, the plug-in's four scratch frames, and two frames more for the writer's copy and the
// encoded file (a sequence also holds the next source and the outputs still being written).
std::uint64_t frameBytes(int width, int height);

// What this process can still allocate: the memory the system has available, and below the
// address-space limit (ulimit -v) what the process does not map already. UINT64_MAX when
// neither can be read.
std::uint64_t availableMemory();

// Whether frameBytes(width, height) fits into availableMemory().
bool frameFits(int width, int height);

// "not enough memory for a W×H frame (N MB needed)", N in whole mebibytes, rounded up.
std::string notEnoughMemory(int width, int height);

}  // namespace lumbra::cli

#endif
