// The .cube that --export-cube bakes, applied through OpenColorIO, against
// lumbra-render's own render of the same frame with the spatial stages off.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/imageio.h>
#include <cmath>
#include <fstream>

#include "ToolFixture.h"

namespace OCIO = OCIO_NAMESPACE;

namespace fs = std::filesystem;
using lumbra_test::Result;
using lumbra_test::Tool;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A cube maps one colour to one colour and knows nothing of a pixel's neighbours, so the reference
// render can only agree with it once these stages are off.
std::vector<std::string> spatialOff()
{
    return {"--set", "enableHalation=off", "--set", "enableFilmGrain=off",
            "--set", "stockSharpen=0",     "--set", "stockMtf=0"};
}

}  // namespace

// For each case the same edits go two ways: baked into a cube that OpenColorIO applies to the raw
// chart, and rendered by the tool from that chart. The two results are then compared sample by
// sample.
TEST_F(Tool, ExportedCubeMatchesTheRenderThroughOpenColorIO)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    // The chart's code values serve as the camera's for every encoding.
    ASSERT_EQ(product({"--chart", "--size", "192x108", "--set", "bypass=on", "raw.exr"}).status, 0);
    // The count must be 3, because the image description handed to OpenColorIO below states three
    // packed channels over this same buffer.
    int n = 0;
    const std::vector<float> raw = readPixels(dir / "raw.exr", n);
    ASSERT_EQ(n, 3);
    struct Case {
        const char* name;
        std::vector<std::string> edits;
        const char* output;
    };
    // With the print stage on, the cube's header names a Rec.709 display output; with it off it
    // names ARRI LogC3, even where the input space is 1.
    const std::vector<Case> cases = {
        {"logc3-print", {"--set", "inputSpace=0"}, "# output: Rec.709 display"},
        {"slog3-print", {"--set", "inputSpace=1"}, "# output: Rec.709 display"},
        {"logc3-noprint", {"--set", "inputSpace=0", "--set", "enablePrintOdt=off"}, "# output: ARRI LogC3"},
        {"slog3-noprint",
         {"--set", "inputSpace=1", "--set", "enablePrintOdt=off", "--set", "exposureStops=0.5"},
         "# output: ARRI LogC3"},
    };
    for (const Case& c : cases) {
        const std::string cube = std::string(c.name) + ".cube", ref = std::string(c.name) + ".exr";
        // Both commands start from the same edits, but only the render gets the spatial switches:
        // the bake leaves those stages out itself and says so on stderr, which is checked below.
        std::vector<std::string> bake = c.edits, render = c.edits;
        bake.insert(bake.end(), {"--export-cube", cube});
        const Result baked = product(bake);
        ASSERT_EQ(baked.status, 0) << c.name << "\n" << baked.err;
        EXPECT_TRUE(contains(baked.err, "halation, grain, stock detail and overlays are spatial")) << baked.err;
        const auto off = spatialOff();
        render.insert(render.end(), off.begin(), off.end());
        render.insert(render.end(), {"raw.exr", ref});
        ASSERT_EQ(product(render).status, 0) << c.name;

        std::ifstream f(dir / cube);
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // No --cube-size is passed, so 65 is the tool's default. The newline in each string keeps
        // a longer number from matching.
        for (const char* line : {"LUT_3D_SIZE 65\n", "DOMAIN_MIN 0 0 0\n", "DOMAIN_MAX 1 1 1\n"})
            EXPECT_TRUE(contains(text, line)) << c.name << ": " << line;
        EXPECT_TRUE(contains(text, c.output)) << c.name;

        const auto transform = OCIO::FileTransform::Create();
        transform->setSrc((dir / cube).c_str());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        // A raw config brings no colour management of its own, so the processor holds the cube and
        // nothing else.
        const auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
        // The processor writes over the buffer it is given, so each case works on a copy and
        // leaves the raw chart intact for the next.
        std::vector<float> applied = raw;
        OCIO::PackedImageDesc image(applied.data(), 192, 108, 3);
        cpu->apply(image);

        // Equal sizes are asserted first, since the loop indexes both buffers with one counter.
        const std::vector<float> expected = readPixels(dir / ref, n);
        ASSERT_EQ(expected.size(), applied.size());
        double sum = 0, worst = 0;
        for (size_t i = 0; i < applied.size(); ++i) {
            const double e = std::fabs(double(applied[i]) - double(expected[i]));
            sum += e;
            worst = std::max(worst, e);
        }
        EXPECT_LT(sum / double(applied.size()), 2e-3) << c.name;
        // The stock's colour enhancement bends the look most in saturated blues (the chart's
        // purplish blue), where one lattice of 65 points falls a few hundredths short.
        EXPECT_LT(worst, 4e-2) << c.name;
    }
}

TEST_F(Tool, CubeSizeAndRefusals)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    ASSERT_EQ(product({"--export-cube", "small.cube", "--cube-size", "2"}).status, 0);
    std::ifstream f(dir / "small.cube");
    std::string line;
    int entries = 0;
    // Data rows start with a digit or a minus sign, while keywords and # comments do not, so only
    // lattice points are counted: 2 x 2 x 2 = 8.
    while (std::getline(f, line))
        entries += !line.empty() && (std::isdigit((unsigned char)line[0]) || line[0] == '-');
    EXPECT_EQ(entries, 8);
    // Sizes of 1 and 130 are refused, and so is a size given without an export. Each list has at
    // least three arguments, which the failure message relies on.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--export-cube", "x.cube", "--cube-size", "1"},
                                                                  {"--export-cube", "x.cube", "--cube-size", "130"},
                                                                  {"--cube-size", "17", "--dump-instance"}})
        EXPECT_EQ(product(args).status, 2) << args[1] << " " << args[2];
    EXPECT_FALSE(fs::exists(dir / "x.cube"));
    // Another host's plug-in has none of the film stages to switch off: a clear refusal.
    const Result other = run({"--export-cube", "x.cube"});
    EXPECT_EQ(other.status, 2);
    EXPECT_TRUE(contains(other.err, "--export-cube needs the film plug-in")) << other.err;
    // Without ffmpeg on the path this last check is passed over and the test still succeeds. It
    // reads the two-point cube written at the start.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
        const std::string apply = "cd '" + dir.string() +
                                  "' && ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x18 -frames:v 1 -vf "
                                  "lut3d=file=small.cube graded.png";
        EXPECT_EQ(std::system(apply.c_str()), 0) << "ffmpeg's lut3d refused the file";
    }
}
