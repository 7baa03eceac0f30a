// The film pipeline on the CPU: one frame, the passes of the pass plan (nine units, the last of them
// ColorPrint with GrainComposite), spread over the rows by Exec.
#ifndef LUMBRA_PIPELINE_CPU_PIPELINE_H
#define LUMBRA_PIPELINE_CPU_PIPELINE_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "lut/CubeLut3D.h"
#include "pipeline/RenderResult.h"
#include "pipeline/kernel/LumbraParams.h"

namespace lumbra::pipeline {

// Renders one frame of width x height RGBA float pixels (row after row, no padding) from src into
// dst. Either LUT may be empty; the caller keeps both alive for the call. abortCallback (may be
// null) is polled with abortContext once per chunk of rows, from any of the worker threads, in every
// pass but the last (ColorPrint, which alone writes dst, and is polled for once before it starts).
//
// Done when dst holds the complete frame; InvalidArguments when the size is not positive or an image
// pointer is null, Aborted when the render was aborted (dst untouched either way). A frame too large
// for memory throws std::bad_alloc or
// std::length_error, a worker that cannot be started ExecThreadStartError (a std::system_error);
// the scratch images go back to the pool either way. The scratch images (three a frame, two when
// halation, detail and grain are all off) are kept between frames (at most two idle sets, the
// smallest given up first); the result never depends on what they held.
// Benchmark seam: when set, called on the rendering thread after each pass that ran to its end, with
// the pass name and its wall time in seconds (per-frame setup and every row). Unset in the product.
using LumbraCpuPassTimer = void (*)(const char* pass, double seconds);
inline std::atomic<LumbraCpuPassTimer> g_LumbraCpuPassTimer{nullptr};

// Test seam: when set, frames rendered from then on give each of the four scratch roles an image of
// its own instead of sharing three, for comparing the two. Unset in the product.
inline std::atomic<bool> g_LumbraCpuScratchPerRole{false};

LumbraRenderResult RunLumbraCpuPipeline(int width, int height, const LumbraParams& params,
                                        const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                        const std::shared_ptr<const lut::CubeLut3D>& printLut, const float* src,
                                        float* dst, bool (*abortCallback)(void*), void* abortContext);

// The host's two images as a render action has them: pixel (0, 0) of the frame (the first pixel of
// the bounds' bottom row) and the bytes from one row to the next, at least 16 x width in magnitude
// (more for padded rows, negative for rows stored top down); and the window of dst to write, in
// frame pixels (windowX0 <= x < windowX1, windowY0 <= y < windowY1), clipped to the frame. No pixel
// of dst outside the window is touched, and none inside it when the frame is aborted: the abort is
// polled through every pass but the last, which writes dst and is polled for once before it starts.
struct LumbraCpuImages {
    const float* src = nullptr;
    std::ptrdiff_t srcRowBytes = 0;
    float* dst = nullptr;
    std::ptrdiff_t dstRowBytes = 0;
    int windowX0 = 0, windowY0 = 0, windowX1 = 0, windowY1 = 0;
};

// The same frame rendered on the host's images. InvalidArguments, with dst untouched, also for row
// bytes that would make rows overlap; Done without a pass when the window holds no pixel of the
// frame.
LumbraRenderResult RunLumbraCpuPipelineOnImages(int width, int height, const LumbraParams& params,
                                                const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                                                const std::shared_ptr<const lut::CubeLut3D>& printLut,
                                                const LumbraCpuImages& images, bool (*abortCallback)(void*),
                                                void* abortContext);

// The processor count the host asks effects to use (0: the hardware's); frames rendered from now on
// run on that many threads, at most 64.
void SetLumbraCpuThreadCount(unsigned count);

// Joins the worker threads and frees the scratch images kept between frames (the plug-in's unload);
// the next frame starts them again. Not while a frame renders.
void ReleaseLumbraCpuResources();

// The sizes, in floats an image, of the idle scratch sets kept between frames (for tests).
std::vector<std::size_t> LumbraCpuIdleScratchSizes();

// Each idle scratch set: its size in floats an image and how many images it holds (for tests).
struct LumbraCpuScratchSetInfo {
    std::size_t floats = 0;
    int images = 0;
};
std::vector<LumbraCpuScratchSetInfo> LumbraCpuIdleScratchSets();

}  // namespace lumbra::pipeline

#endif
