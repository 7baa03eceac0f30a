// Which scratch image each role of the pass plan (PassPlan.h) lies on in the CPU driver, derived
// from the plan itself: what each CPU unit reads and writes, and how long what it writes is read.
//
// A unit is an entry of the plan that runs, with the entries after it that join it. What a unit
// writes is a value of its role, read by the units after it up to the next one that writes the role
// again; a value nothing reads (a role written for a stage that is off, or handed between the
// entries of one unit) gets no image, and the unit leaves it out. Each value is given the lowest
// image that no value still to be read holds, and never one that the unit itself reads: a unit may
// read any pixel of its inputs while it writes, so it never writes over them. Images are not
// cleared: every value is written whole before it is read.
#ifndef LUMBRA_PIPELINE_SCRATCH_PLAN_H
#define LUMBRA_PIPELINE_SCRATCH_PLAN_H

#include "pipeline/PassPlan.h"
#include "pipeline/ScratchImages.h"

namespace lumbra::pipeline {

// The optional stages a frame runs (passRuns of their PassWhen).
struct FrameStages {
    bool halation = false;
    bool detail = false;
    bool grain = false;
};

constexpr bool stageRuns(PassWhen when, FrameStages stages)
{
    switch (when) {
    case PassWhen::Always: return true;
    case PassWhen::Halation: return stages.halation;
    case PassWhen::Detail: return stages.detail;
    case PassWhen::Grain: return stages.grain;
    }
    return false;
}

// The scratch roles A to D as 0 to 3; -1 for the other arguments.
inline constexpr int kScratchRoles = 4;
constexpr int scratchRoleIndex(PassRole role)
{
    switch (role) {
    case PassRole::A: return 0;
    case PassRole::B: return 1;
    case PassRole::C: return 2;
    case PassRole::D: return 3;
    default: return -1;
    }
}

struct ScratchPlan {
    int images = 0;
    // For the unit that starts at entry i of the plan, the image of each role (A to D), -1 where it
    // has none: a role the unit does not use, reads with nothing written, or writes for no reader.
    int image[kPassPlanLength][kScratchRoles] = {};
    // Whether entry i starts a unit that runs.
    bool unitStarts[kPassPlanLength] = {};
};

constexpr ScratchPlan planScratch(FrameStages stages)
{
    ScratchPlan plan;
    bool reads[kPassPlanLength][kScratchRoles] = {};
    bool writes[kPassPlanLength][kScratchRoles] = {};
    // What each unit reads from earlier units and writes, over the entries it covers.
    for (int i = 0; i < kPassPlanLength; ++i) {
        if (kPassPlan[i].cpuJoinsPrevious || !stageRuns(kPassPlan[i].when, stages))
            continue;
        plan.unitStarts[i] = true;
        bool handedOn[kScratchRoles] = {};
        for (int j = i; j < kPassPlanLength && (j == i || kPassPlan[j].cpuJoinsPrevious); ++j) {
            if (!stageRuns(kPassPlan[j].when, stages))
                continue;
            for (int k = 0; k < 6 && kPassPlan[j].roles[k] != PassRole::None; ++k) {
                const int r = scratchRoleIndex(kPassPlan[j].roles[k]);
                const PassUse use = kPassPlan[j].uses[k];
                if (r < 0)
                    continue;
                if (use == PassUse::Write)
                    handedOn[r] = writes[i][r] = true;
                else if ((use == PassUse::Read || stages.halation) && !handedOn[r])
                    reads[i][r] = true;
            }
        }
    }
    // The last unit that reads each value: a unit that reads a role before writing it again ends
    // the value there.
    int lastRead[kPassPlanLength][kScratchRoles] = {};
    for (int i = 0; i < kPassPlanLength; ++i)
        for (int r = 0; r < kScratchRoles; ++r) {
            lastRead[i][r] = -1;
            if (!writes[i][r])
                continue;
            for (int j = i + 1; j < kPassPlanLength; ++j) {
                if (reads[j][r])
                    lastRead[i][r] = j;
                if (writes[j][r])
                    break;
            }
        }
    // Images in the units' order: an image is free for a unit once the last read of what it holds
    // came before it.
    int busyUntil[kScratchRoles] = {-1, -1, -1, -1};
    int current[kScratchRoles] = {-1, -1, -1, -1};
    for (int i = 0; i < kPassPlanLength; ++i) {
        for (int r = 0; r < kScratchRoles; ++r)
            plan.image[i][r] = -1;
        if (!plan.unitStarts[i])
            continue;
        for (int r = 0; r < kScratchRoles; ++r)
            if (reads[i][r])
                plan.image[i][r] = current[r];
        for (int r = 0; r < kScratchRoles; ++r) {
            if (!writes[i][r])
                continue;
            if (lastRead[i][r] < 0) {
                current[r] = -1;
                continue;
            }
            int m = 0;
            while (busyUntil[m] >= i)
                ++m;
            busyUntil[m] = lastRead[i][r];
            current[r] = plan.image[i][r] = m;
            plan.images = plan.images > m + 1 ? plan.images : m + 1;
        }
    }
    return plan;
}

// The plans of the eight choices of the optional stages, made by the compiler: index halation + 2
// detail + 4 grain.
constexpr FrameStages frameStagesOf(int choice) { return {(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0}; }
inline constexpr ScratchPlan kScratchPlans[8] = {
    planScratch(frameStagesOf(0)), planScratch(frameStagesOf(1)), planScratch(frameStagesOf(2)),
    planScratch(frameStagesOf(3)), planScratch(frameStagesOf(4)), planScratch(frameStagesOf(5)),
    planScratch(frameStagesOf(6)), planScratch(frameStagesOf(7)),
};
constexpr const ScratchPlan& scratchPlanFor(FrameStages s)
{
    return kScratchPlans[(s.halation ? 1 : 0) + (s.detail ? 2 : 0) + (s.grain ? 4 : 0)];
}

// The most images any frame takes.
constexpr int mostScratchImages()
{
    int most = 0;
    for (const ScratchPlan& plan : kScratchPlans)
        most = most > plan.images ? most : plan.images;
    return most;
}

static_assert(mostScratchImages() == kLumbraCpuScratchImages,
              "the count that frame budgets read must be the most images the plan gives a frame");

}  // namespace lumbra::pipeline

#endif
