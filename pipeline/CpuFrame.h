/* One frame of the CPU film pipeline, as every pass sees it.
 *
 * The driver (CpuPipeline.cpp) builds one CpuFrame per render and runs the passes of the pass plan
 * (PassPlan.h) in order, each over every row of the frame, each only after the previous one has
 * finished every row; an entry that joins the one before it runs inside that one's unit (ColorPrint
 * runs GrainComposite on its print, a few pixels at a time). A pass is one unit in
 * pipeline/passes/<Pass>.h/.cpp with exactly this shape:
 *
 *     struct <Pass>Setup { ... };                       // what the pass takes from the prepared frame
 *     <Pass>Setup prepare<Pass>(const CpuFrame&);        // once per frame, before any row
 *     void run<Pass>Row(const CpuFrame&, const <Pass>Setup&, int y);   // the whole row y, x = 0..width-1
 *
 * A row function writes only row y of its output buffers, reads only buffers that earlier passes
 * finished (or other pixels of its own inputs), keeps no state between rows and allocates nothing;
 * then the frame is bit-identical whatever the number of threads and however rows are handed out.
 * The per-pixel maths it calls lives in pipeline/kernel/<stage>.h, shared with the GPU kernels; the
 * per-frame constants (blur taps, grain geometry, glow, colour-stage rotations) come from the
 * frame's PreparedFrame, the same that the GPU driver uploads.
 *
 * Images: width x height pixels, four floats R, G, B, A, row after row from the first row of the
 * frame (the bottom row of the host image). The scratch images have no padding: pixel (x, y) starts
 * at 4 * (y * width + x). src and dst are the host's images, each row srcRowBytes / dstRowBytes
 * after the one before (padded, or negative for rows stored top down; 0 means unpadded), and dst
 * is written only inside the window.
 *
 * Buffer roles a to d: the pass plan (PassPlan.h) lists the roles each pass reads and writes, in
 * the order of its GPU kernel's arguments (whose names, in gpu_kernels.h, say what each holds). A
 * role is a pointer the driver sets before each unit; roles whose contents are no longer needed
 * share a scratch image, never one the unit reads (ScratchPlan.h derives which from the plan), and
 * a role the unit has no image for is null: one it does not use, or writes for no later reader (the
 * unit then leaves it out, as PreHalation its mask with halation off).
 *
 * Which passes run is the plan's; the flags below say it for the frame. FilmStock reads b only when
 * halation is active; ColorPrint reads d only when negativeGrain, GrainComposite only when
 * finalGrain.
 */
#ifndef LUMBRA_PIPELINE_CPU_FRAME_H
#define LUMBRA_PIPELINE_CPU_FRAME_H

#include <climits>
#include <cstddef>

#include "lut/CubeLut3D.h"
#include "pipeline/PreparedFrame.h"
#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

namespace lumbra::pipeline {

// The two halves of a separable blur. Horizontal sizes differ from vertical ones on frames whose
// pixels are not square (see pipeline/kernel/frame_scale.h).
enum class BlurAxis { Horizontal, Vertical };

struct CpuFrame {
    int width = 0;
    int height = 0;
    const LumbraParams& params;

    // Present only when the stage that samples them is on with a strength above 0 and the record's
    // LUT size is at least 2; the passes still check the table before sampling.
    const lut::CubeLut3D* stockLut = nullptr;
    const lut::CubeLut3D* printLut = nullptr;

    const float* src = nullptr;  // pixel (0, 0)
    float* dst = nullptr;        // pixel (0, 0), which may lie outside the window
    std::ptrdiff_t srcRowBytes = 0;
    std::ptrdiff_t dstRowBytes = 0;
    // The pixels of dst to write: x in [windowX0, windowX1), y in [windowY0, windowY1), inside the frame.
    int windowX0 = 0, windowY0 = 0;
    int windowX1 = INT_MAX, windowY1 = INT_MAX;
    float* a = nullptr;
    float* b = nullptr;
    float* c = nullptr;
    float* d = nullptr;

    // Floats a pixel of the halation mask and of the glow in b: 4 (the value in every channel, the
    // layout of the GPU kernels' buffers, in which the passes are checked one by one against them)
    // or 1, which the CPU driver uses: a quarter of the traffic, the same values.
    int maskChannels = 4;

    bool halationActive = false;  // halation_active()
    bool detailActive = false;    // stock_detail_active()
    bool grainRunning = false;    // grain_running()
    bool negativeGrain = false;   // grain running, placed in the negative (ColorPrint)
    bool finalGrain = false;      // grain running, placed on the final image (GrainComposite)

    // The frame's constants (prepareFrame of the record at this width and height).
    const PreparedFrame* prepared = nullptr;

    explicit CpuFrame(const LumbraParams& p) : params(p) { }

    const LBPreparedFrame& constants() const { return prepared->head; }
    const LBGrainGeometry& grain() const { return prepared->head.grain; }
    const float* taps(const LBBlurTaps& k) const { return prepared->tapsOf(k); }

    // First float of row y of a frame-sized image.
    std::size_t rowOffset(int y) const { return std::size_t(4) * std::size_t(y) * std::size_t(width); }
    const float* row(const float* image, int y) const { return image + rowOffset(y); }
    float* row(float* image, int y) const { return image + rowOffset(y); }
    // Pixel 0 of row y of the halation mask or glow in b, maskChannels floats a pixel.
    float* maskRow(int y) const { return b + std::size_t(maskChannels) * std::size_t(y) * std::size_t(width); }
    // Row y of the host's images.
    const float* srcRow(int y) const { return hostRow(src, srcRowBytes, y); }
    float* dstRow(int y) const { return const_cast<float*>(hostRow(dst, dstRowBytes, y)); }

private:
    const float* hostRow(const float* image, std::ptrdiff_t rowBytes, int y) const
    {
        if (rowBytes == 0)
            return row(image, y);
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(image) + std::ptrdiff_t(y) * rowBytes);
    }
};

inline float3 lbLoadRgb(const float* px) { return make_float3(px[0], px[1], px[2]); }
inline void lbStoreRgb(float* px, float3 v)
{
    px[0] = v.x;
    px[1] = v.y;
    px[2] = v.z;
}
inline void lbStoreRgba(float* px, float3 v, float alpha)
{
    lbStoreRgb(px, v);
    px[3] = alpha;
}

}  // namespace lumbra::pipeline

#endif
