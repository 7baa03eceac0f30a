// The most frame-sized scratch images the CPU driver holds for one frame: three for any look that
// runs halation, detail or grain, two otherwise (ScratchPlan.h, which checks this count against the
// pass plan at compile time). Whatever budgets a frame's memory ahead of the render counts these.
#ifndef LUMBRA_PIPELINE_SCRATCH_IMAGES_H
#define LUMBRA_PIPELINE_SCRATCH_IMAGES_H

namespace lumbra::pipeline {

inline constexpr int kLumbraCpuScratchImages = 3;

}  // namespace lumbra::pipeline

#endif
