// The film pipeline's passes in their order, with when each runs and what it reads and writes: the
// one list both drivers walk. The CPU driver runs a row function per entry and points the frame's
// roles at its scratch images (CpuFrame.h); the GPU driver encodes the kernel of the same name with
// the entry's roles as its buffers, from argument index 3, in this order.
#ifndef LUMBRA_PIPELINE_PASS_PLAN_H
#define LUMBRA_PIPELINE_PASS_PLAN_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"

namespace lumbra::pipeline {

// What an argument of a pass is: the host's images, a scratch role, a LUT's entries.
enum class PassRole : unsigned char { None, Src, Dst, A, B, C, D, StockLut, PrintLut };

// When a pass runs; the optional ones only then, and never in bypass.
enum class PassWhen : unsigned char { Always, Halation, Detail, Grain };

struct PassPlanRow {
    const char* name;  // the CPU pass unit and, with "Kernel" after it, the GPU kernel
    PassWhen when;
    PassRole roles[6];  // up to the first None
};

inline constexpr int kPassPlanLength = 10;
inline constexpr PassPlanRow kPassPlan[kPassPlanLength] = {
    {"PreHalation", PassWhen::Always, {PassRole::Src, PassRole::A, PassRole::B}},
    {"HalationBlurH", PassWhen::Halation, {PassRole::B, PassRole::C}},
    {"HalationBlurV", PassWhen::Halation, {PassRole::C, PassRole::B}},
    {"FilmStock", PassWhen::Always, {PassRole::A, PassRole::B, PassRole::StockLut, PassRole::C}},
    {"DetailBlurH", PassWhen::Detail, {PassRole::C, PassRole::B, PassRole::D}},
    {"DetailBlurV", PassWhen::Detail, {PassRole::B, PassRole::D, PassRole::C}},
    {"GrainGenerate", PassWhen::Grain, {PassRole::A}},
    {"GrainBlurH", PassWhen::Grain, {PassRole::A, PassRole::D}},
    {"ColorPrint",
     PassWhen::Always,
     {PassRole::Src, PassRole::C, PassRole::PrintLut, PassRole::A, PassRole::B, PassRole::D}},
    {"GrainComposite", PassWhen::Always, {PassRole::Src, PassRole::A, PassRole::D, PassRole::B, PassRole::Dst}},
};

// Whether a pass of the plan runs for a frame of this record.
inline bool passRuns(PassWhen when, const LumbraParams& p)
{
    switch (when) {
    case PassWhen::Always: return true;
    case PassWhen::Halation: return p.bypass == 0 && halation_active(&p);
    case PassWhen::Detail: return p.bypass == 0 && stock_detail_active(&p);
    case PassWhen::Grain: return p.bypass == 0 && grain_running(&p);
    }
    return false;
}

}  // namespace lumbra::pipeline

#endif
