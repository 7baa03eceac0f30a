// The CPU driver's scratch plan, for every choice of the optional stages: walked unit by unit with
// what each image holds, every read finds the value its role was last given, no unit writes over an
// image it reads or one whose value a later unit still reads, and the image counts are the ones the
// frame budgets count on.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/PassPlan.h"
#include "pipeline/ScratchImages.h"
#include "pipeline/ScratchPlan.h"

using namespace lumbra::pipeline;

namespace {

std::string stagesName(FrameStages s)
{
    return std::string(s.halation ? "halation " : "") + (s.detail ? "detail " : "") + (s.grain ? "grain" : "") +
           (!s.halation && !s.detail && !s.grain ? "none" : "");
}

// What an image holds: the role and the unit (its first entry) that wrote it; -1 for nothing.
struct Held {
    int role = -1;
    int unit = -1;
};

TEST(ScratchPlan, EveryReadFindsTheValueItsRoleWasLastWritten)
{
    for (int choice = 0; choice < 8; ++choice) {
        const FrameStages stages = frameStagesOf(choice);
        const ScratchPlan& plan = scratchPlanFor(stages);
        const std::string what = stagesName(stages);
        Held held[kScratchRoles];
        int lastWriter[kScratchRoles] = {-1, -1, -1, -1};
        int readsFound = 0;
        for (int i = 0; i < kPassPlanLength; ++i) {
            const bool runs = stageRuns(kPassPlan[i].when, stages);
            EXPECT_EQ(plan.unitStarts[i], runs && !kPassPlan[i].cpuJoinsPrevious) << what << ", entry " << i;
            if (!plan.unitStarts[i])
                continue;
            // The roles the unit reads from earlier units, and the ones it writes.
            bool reads[kScratchRoles] = {}, writes[kScratchRoles] = {};
            for (int j = i; j < kPassPlanLength && (j == i || kPassPlan[j].cpuJoinsPrevious); ++j)
                for (int k = 0; k < 6 && kPassPlan[j].roles[k] != PassRole::None; ++k) {
                    const int r = scratchRoleIndex(kPassPlan[j].roles[k]);
                    if (r < 0)
                        continue;
                    const PassUse use = kPassPlan[j].uses[k];
                    if (use == PassUse::Write)
                        writes[r] = true;
                    else if ((use == PassUse::Read || stages.halation) && !writes[r])
                        reads[r] = true;
                }
            for (int r = 0; r < kScratchRoles; ++r) {
                const int image = plan.image[i][r];
                if (!reads[r])
                    continue;
                if (lastWriter[r] < 0) {
                    EXPECT_EQ(image, -1) << what << ": entry " << i << " reads role " << r << ", never written";
                    continue;
                }
                ASSERT_GE(image, 0) << what << ": entry " << i << " reads role " << r << " without an image";
                ASSERT_LT(image, plan.images);
                EXPECT_EQ(held[image].role, r) << what << ": entry " << i << ", role " << r;
                EXPECT_EQ(held[image].unit, lastWriter[r]) << what << ": entry " << i << ", role " << r;
                ++readsFound;
            }
            for (int r = 0; r < kScratchRoles; ++r) {
                if (!writes[r])
                    continue;
                lastWriter[r] = i;
                const int image = plan.image[i][r];
                if (image < 0)
                    continue;
                ASSERT_LT(image, plan.images);
                for (int q = 0; q < kScratchRoles; ++q) {
                    if (reads[q]) {
                        EXPECT_NE(plan.image[i][q], image) << what << ": entry " << i << " writes over its input";
                    }
                }
                held[image] = {r, i};
            }
        }
        EXPECT_GT(readsFound, 0) << what;
    }
}

TEST(ScratchPlan, TwoImagesWithoutHalationDetailOrGrainAndAtMostTheBudgetedCount)
{
    EXPECT_EQ(scratchPlanFor({}).images, 2);
    for (int choice = 1; choice < 8; ++choice)
        EXPECT_EQ(scratchPlanFor(frameStagesOf(choice)).images, kLumbraCpuScratchImages) << choice;
    // With halation off nothing reads the mask, so PreHalation is given no image for it.
    EXPECT_EQ(scratchPlanFor({}).image[0][scratchRoleIndex(PassRole::B)], -1);
    EXPECT_GE(scratchPlanFor({true, false, false}).image[0][scratchRoleIndex(PassRole::B)], 0);
    // What ColorPrint hands the last step joined to it stays off the images.
    for (PassRole handed : {PassRole::A, PassRole::B})
        EXPECT_EQ(scratchPlanFor({true, true, true}).image[8][scratchRoleIndex(handed)], -1);
}

}  // namespace
