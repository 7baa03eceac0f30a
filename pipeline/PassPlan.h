// The film pipeline's passes in their order, with when each runs and what it reads and writes: the
// one list both drivers walk. The CPU driver runs a unit per entry, or one for an entry and those
// that join it, and points the frame's roles at the scratch images its plan derives from this list
// (ScratchPlan.h, CpuFrame.h); the GPU driver encodes the kernel of the same name with the entry's
// roles as its buffers, from argument index 3, in this order, a buffer for each of A to D.
#ifndef LUMBRA_PIPELINE_PASS_PLAN_H
#define LUMBRA_PIPELINE_PASS_PLAN_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"

namespace lumbra::pipeline {

// What an argument of a pass is: the host's images, a scratch role, a LUT's entries.
enum class PassRole : unsigned char { None, Src, Dst, A, B, C, D, StockLut, PrintLut };

// What a pass does with an argument: reads it, reads it only when halation is active, or writes it.
enum class PassUse : unsigned char { Read, ReadWithHalation, Write };

// When a pass runs; the optional ones only then, and never in bypass.
enum class PassWhen : unsigned char { Always, Halation, Detail, Grain };

struct PassPlanRow {
    const char* name;  // the CPU pass unit and, with "Kernel" after it, the GPU kernel
    PassWhen when;
    PassRole roles[6];  // up to the first None
    PassUse uses[6];    // one for each role
    // The CPU driver runs this entry inside the unit of the entry before it, which hands it what
    // that one writes a few pixels at a time: those roles reach no scratch image on the CPU.
    bool cpuJoinsPrevious = false;
};

inline constexpr int kPassPlanLength = 10;
inline constexpr PassPlanRow kPassPlan[kPassPlanLength] = {
    {"PreHalation",
     PassWhen::Always,
     {PassRole::Src, PassRole::A, PassRole::B},
     {PassUse::Read, PassUse::Write, PassUse::Write}},
    {"HalationBlurH", PassWhen::Halation, {PassRole::B, PassRole::C}, {PassUse::Read, PassUse::Write}},
    {"HalationBlurV", PassWhen::Halation, {PassRole::C, PassRole::B}, {PassUse::Read, PassUse::Write}},
    {"FilmStock",
     PassWhen::Always,
     {PassRole::A, PassRole::B, PassRole::StockLut, PassRole::C},
     {PassUse::Read, PassUse::ReadWithHalation, PassUse::Read, PassUse::Write}},
    {"DetailBlurH",
     PassWhen::Detail,
     {PassRole::C, PassRole::B, PassRole::D},
     {PassUse::Read, PassUse::Write, PassUse::Write}},
    // The GPU kernel also reads the alpha of C, which the CPU takes from B.
    {"DetailBlurV",
     PassWhen::Detail,
     {PassRole::B, PassRole::D, PassRole::C},
     {PassUse::Read, PassUse::Read, PassUse::Write}},
    {"GrainGenerate", PassWhen::Grain, {PassRole::A}, {PassUse::Write}},
    {"GrainBlurH", PassWhen::Grain, {PassRole::A, PassRole::D}, {PassUse::Read, PassUse::Write}},
    {"ColorPrint",
     PassWhen::Always,
     {PassRole::Src, PassRole::C, PassRole::PrintLut, PassRole::A, PassRole::B, PassRole::D},
     {PassUse::Read, PassUse::Read, PassUse::Read, PassUse::Write, PassUse::Write, PassUse::Read}},
    {"GrainComposite",
     PassWhen::Always,
     {PassRole::Src, PassRole::A, PassRole::D, PassRole::B, PassRole::Dst},
     {PassUse::Read, PassUse::Read, PassUse::Read, PassUse::Read, PassUse::Write},
     true},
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
