// lumbra-render on inputs a plate should never hold but sometimes does: values far beyond any
// camera's range.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace fs = std::filesystem;
using lumbra_test::Result;
using lumbra_test::Tool;

namespace {

#define NEEDS_PRODUCT()                                                                                                \
    if (!productBuilt())                                                                                               \
    GTEST_SKIP() << "the product bundle is not built"

// One row of grey pixels: 0, then 10^-3 up to 3e38 in even steps of the exponent.
void writeRamp(const fs::path& p, int n)
{
    std::vector<float> px(size_t(n) * 3);
    for (int i = 1; i < n; ++i) {
        const double v = std::min(std::pow(10.0, -3.0 + 41.5 * (i - 1) / (n - 2)), 3e38);
        px[size_t(i) * 3] = px[size_t(i) * 3 + 1] = px[size_t(i) * 3 + 2] = float(v);
    }
    auto out = OIIO::ImageOutput::create(p.string());
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(p.string(), OIIO::ImageSpec(n, 1, 3, OIIO::TypeDesc::FLOAT)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    out->close();
}

}  // namespace

// Every input space, through the default look with halation and grain (the stages that mix
// neighbouring pixels) off: a brighter input never renders darker. Before the decodes were held
// at their limit, codes past the top of a curve overflowed to infinity and rendered 0.029 where a
// dimmer one rendered 0.968. The tolerance is the float rounding of the LUT lattice in its flat
// toe and shoulder, where neighbours differ in the sixth digit.
TEST_F(Tool, ABrighterInputNeverRendersDarkerInAnyInputSpace)
{
    NEEDS_PRODUCT();
    const int n = 200;
    writeRamp(dir / "ramp.exr", n);
    for (int space = 0; space <= 15; ++space) {
        const std::string out = "out" + std::to_string(space) + ".exr";
        const Result r = product({"-q", "--set", "inputSpace=" + std::to_string(space), "--set", "enableHalation=off",
                                  "--set", "enableFilmGrain=off", "ramp.exr", out});
        ASSERT_EQ(r.status, 0) << "space " << space << ": " << r.err;
        int channels = 0;
        const std::vector<float> px = readPixels(dir / out, channels);
        ASSERT_EQ(px.size(), size_t(n) * channels);
        float previous = -1.0f;
        for (int i = 0; i < n; ++i) {
            const float* p = &px[size_t(i) * channels];
            const float y = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            ASSERT_TRUE(std::isfinite(y)) << "space " << space << " pixel " << i;
            EXPECT_GE(y, previous - 1e-5f) << "space " << space << " pixel " << i << " of the ramp";
            previous = std::max(previous, y);
        }
        EXPECT_GT(previous, 0.9f) << "space " << space << ": the top of the ramp renders white";
    }
}
