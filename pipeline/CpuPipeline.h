// The film pipeline on the CPU: one frame, ten passes, spread over the rows by Exec.
#ifndef LUMBRA_PIPELINE_CPU_PIPELINE_H
#define LUMBRA_PIPELINE_CPU_PIPELINE_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "lut/CubeLut3D.h"
#include "pipeline/kernel/LumbraParams.h"

// Renders one frame of width x height RGBA float pixels (row after row, no padding) from src into
// dst. Either LUT may be empty; the caller keeps both alive for the call. abortCallback (may be
// null) is polled with abortContext once per chunk of rows, from any of the worker threads.
//
// Returns true when dst holds the complete frame; false, with no message, when the size is not
// positive or an image pointer is null (dst untouched) or when the render was aborted (dst untouched
// or partly written; discard it). A frame too large for memory throws std::bad_alloc or
// std::length_error, a worker that cannot be started ExecThreadStartError (a std::system_error);
// the scratch images go back to the pool either way. The four scratch images are kept between frames
// (at most two idle sets, the smallest given up first); the result never depends on what they held.
// Benchmark seam: when set, called on the rendering thread after each pass that ran to its end, with
// the pass name and its wall time in seconds (per-frame setup and every row). Unset in the product.
using LumbraCpuPassTimer = void (*)(const char* pass, double seconds);
inline std::atomic<LumbraCpuPassTimer> g_LumbraCpuPassTimer{nullptr};

bool RunLumbraCpuPipeline(int width, int height, const LumbraParams& params,
                          const std::shared_ptr<const CubeLut3D>& stockLut,
                          const std::shared_ptr<const CubeLut3D>& printLut, const float* src, float* dst,
                          bool (*abortCallback)(void*), void* abortContext);

// The processor count the host asks effects to use (0: the hardware's); frames rendered from now on
// run on that many threads, at most 64.
void SetLumbraCpuThreadCount(unsigned count);

// Joins the worker threads and frees the scratch images kept between frames (the plug-in's unload);
// the next frame starts them again. Not while a frame renders.
void ReleaseLumbraCpuResources();

// The sizes, in floats an image, of the idle scratch sets kept between frames (for tests).
std::vector<std::size_t> LumbraCpuIdleScratchSizes();

#endif
