// What one frame costs in memory, and whether it fits, so that a frame too large for the machine
// is refused before anything is allocated for it.
#ifndef LUMBRA_CLI_FRAME_MEMORY_H
#define LUMBRA_CLI_FRAME_MEMORY_H

#include <cstdint>
#include <string>

#include "pipeline/ScratchImages.h"

namespace lumbra::cli {

// RGBA float images of the frame's size that one frame holds at its peak: the source, which the
// effect renders over (Render.cpp, inPlaceEffect), and the plug-in's scratch images (the most any
// look takes is counted). The writer keeps no copy of the frame (it streams the output a strip of
// about 16 MB at a time); that strip and the image libraries' own buffers are not counted.
inline constexpr int kFrameImages = 1 + pipeline::kLumbraCpuScratchImages;
// A sequence renders one frame while it reads the next source and writes up to this many earlier
// outputs.
inline constexpr int kWritesInFlight = 2;
inline constexpr int kSequenceImages = kFrameImages + 1 + kWritesInFlight;

// The bytes of `images` RGBA float images of width×height.
std::uint64_t frameBytes(int width, int height, int images);

// What this process can still allocate: the memory the system has available, and below the
// address-space limit (ulimit -v) what the process does not map already. UINT64_MAX when
// neither can be read.
std::uint64_t availableMemory();

// Whether frameBytes(width, height, images) fits into availableMemory().
bool frameFits(int width, int height, int images);

// "not enough memory for a W×H frame (N MB needed)", N the mebibytes of frameBytes, rounded up.
std::string notEnoughMemory(int width, int height, int images);

}  // namespace lumbra::cli

#endif
