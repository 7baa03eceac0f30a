// The driver's pass-timing seam, which the pipeline benchmark reads: every pass that ran, in order,
// once per frame (passes run as one named by all of theirs), and nothing once it is unset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/CpuPipeline.h"
#include "tests/color/pass_frame.h"

using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

// Runs the CPU pipeline on small flat frames with a global timer hook installed and compares the
// pass names it reports with the expected list. The callback is a free function, so it collects
// the names in this global, which has to be cleared before each run.
std::vector<std::string> g_passes;

void record(const char* pass, double seconds)
{
    EXPECT_GE(seconds, 0.0);
    g_passes.push_back(pass);
}

std::vector<std::string> timedPasses(const LumbraParams& p)
{
    std::vector<float> src(4 * 16 * 8, 0.4f), dst(src.size());
    g_passes.clear();
    g_LumbraCpuPassTimer = record;
    EXPECT_TRUE(RunLumbraCpuPipeline(16, 8, p, nullptr, nullptr, src.data(), dst.data(), nullptr, nullptr));
    // Unset again at once, so later runs are not recorded; the last check of the test depends on
    // it.
    g_LumbraCpuPassTimer = nullptr;
    return g_passes;
}

TEST(PassTimer, ReportsEveryPassThatRanInOrder)
{
    LumbraParams p = offParams();
    p.wbKelvin = 6500.0f;
    using V = std::vector<std::string>;
    EXPECT_EQ(timedPasses(p), (V{"PreHalation", "FilmStock", "ColorPrint + GrainComposite"}));

    p.enableHalation = 1;
    p.halationMix = 0.5f;
    p.halationBlurAmt = 3.0f;
    p.enableFilmStock = 1;
    p.stockSharpen = 1.0f;
    p.enableFilmGrain = 1;
    p.grainStrength = 0.5f;
    p.grainSize = 1.0f;
    EXPECT_EQ(timedPasses(p), (V{"PreHalation", "HalationBlurH", "HalationBlurV", "FilmStock", "DetailBlurH",
                                 "DetailBlurV", "GrainGenerate", "GrainBlurH", "ColorPrint + GrainComposite"}));

    std::vector<float> src(4 * 4 * 4, 0.4f), dst(src.size());
    g_passes.clear();
    ASSERT_TRUE(RunLumbraCpuPipeline(4, 4, p, nullptr, nullptr, src.data(), dst.data(), nullptr, nullptr));
    EXPECT_TRUE(g_passes.empty());
}

}  // namespace
