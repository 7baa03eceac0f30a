// lumbra-render on inputs a plate should never hold but sometimes does: values far beyond any
// camera's range, and damaged files.
#include <gtest/gtest.h>

#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imageio.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace fs = std::filesystem;
using lumbra_test::contains;
using lumbra_test::Result;
using lumbra_test::Tool;

namespace {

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

namespace {

// A small picture with some detail, in any format, depth and compression OpenImageIO writes.
void writeGood(const fs::path& p, int w, int h, OIIO::TypeDesc type, const std::string& compression = "", int bits = 0)
{
    std::vector<float> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0.5f + 0.4f * std::sin(float(i) * 0.37f);
    OIIO::ImageSpec spec(w, h, 3, type);
    if (!compression.empty())
        spec.attribute("compression", compression);
    if (bits)
        spec.attribute("oiio:BitsPerSample", bits);
    auto out = OIIO::ImageOutput::create(p.string());
    ASSERT_TRUE(out) << p;
    ASSERT_TRUE(out->open(p.string(), spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

std::string bytesOf(const fs::path& p) { return lumbra_test::slurp(p); }

void writeBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A 10-bit DPX of 64x36 (little-endian: OpenImageIO writes the machine's order) with one header
// field rewritten: `size` bytes at `at`.
std::string dpxWith(const std::string& good, size_t at, std::uint32_t value, int size)
{
    std::string b = good;
    for (int k = 0; k < size; ++k)
        b[at + size_t(k)] = char((value >> (8 * k)) & 0xff);
    return b;
}

// A deep EXR of 2x2 pixels, one sample each.
bool writeDeep(const fs::path& p)
{
    OIIO::ImageSpec spec(2, 2, 2, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"Z", "A"};
    spec.deep = true;
    OIIO::DeepData deep;
    deep.init(spec);
    for (int i = 0; i < 4; ++i)
        deep.set_samples(i, 1);
    auto out = OIIO::ImageOutput::create(p.string());
    return out && out->supports("deepdata") && out->open(p.string(), spec) && out->write_deep_image(deep) &&
           out->close();
}

}  // namespace

// Damaged files that the libraries read as success (a wrong picture, exit 0) or refused with no
// reason: each is now refused with what is wrong, exit 2, nothing written. Every damage is made
// from a small good file, and every good file of each kind still renders.
TEST_F(Tool, DamagedInputsAreRefusedWithTheirFault)
{
    NEEDS_PRODUCT();
    writeGood(dir / "good.dpx", 64, 36, OIIO::TypeDesc::UINT16, "", 10);
    writeGood(dir / "good.tif", 64, 36, OIIO::TypeDesc::UINT16, "lzw");
    writeGood(dir / "good.jpg", 64, 36, OIIO::TypeDesc::UINT8);
    writeGood(dir / "half.exr", 4, 3, OIIO::TypeDesc::HALF, "none");
    const std::string dpx = bytesOf(dir / "good.dpx"), tif = bytesOf(dir / "good.tif"), jpg = bytesOf(dir / "good.jpg"),
                      exr = bytesOf(dir / "half.exr");
    ASSERT_EQ(dpx.substr(0, 4), "XPDS") << "the DPX fixture expects a little-endian file";
    ASSERT_EQ((unsigned char)dpx[803], 10);

    // The half channels declared UINT: every block is half as long as its channels need, and the
    // reader used to fill the rest from its own uninitialised line buffer.
    std::string uintExr = exr;
    const size_t channels = uintExr.find("chlist");
    ASSERT_NE(channels, std::string::npos);
    // Past "chlist\0" and the attribute's size, each entry is a name, its terminator and 16 bytes
    // that start with the pixel type.
    for (size_t p = channels + 7 + 4; uintExr[p] != '\0'; p += 17) {
        p = uintExr.find('\0', p);
        uintExr[p + 1] = 0;  // UINT
    }
    // The second half of the TIFF's LZW strip overwritten with bytes that are no LZW code.
    std::string lzw = tif;
    for (size_t i = 3000; i < 3400; ++i)
        lzw[i] = char((i * 7) & 0xff);

    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"uint.exr", uintExr, "the EXR block of lines 0 to 0 holds 24 bytes where its channels need 48"},
        {"cut.dpx", dpx.substr(0, dpx.size() / 2),
         "DPX image of 64x36 needs 8640 bytes from offset 8192, where the file holds 512"},
        {"offset.dpx", dpxWith(dpx, 808, 1u << 20, 4),
         "DPX image data offset 1048576 is past the end of the file (17408 bytes)"},
        {"bits0.dpx", dpxWith(dpx, 803, 0, 1), "DPX bit depth 0 is not supported"},
        {"bits7.dpx", dpxWith(dpx, 803, 7, 1), "DPX bit depth 7 is not supported"},
        {"bits255.dpx", dpxWith(dpx, 803, 255, 1), "DPX bit depth 255 is not supported"},
        {"bits64.dpx", dpxWith(dpx, 803, 64, 1), "DPX bit depth 64 is not supported"},
        {"packing7.dpx", dpxWith(dpx, 804, 7, 2), "DPX packing 7 is not 0, 1 or 2"},
        {"descriptor200.dpx", dpxWith(dpx, 800, 200, 1), "DPX descriptor 200 is not one SMPTE 268 defines"},
        {"width.dpx", dpxWith(dpx, 772, 1024, 4),
         "DPX image of 1024x36 needs 138240 bytes from offset 8192, where the file holds 9216"},
        {"lzw.tif", lzw, "TIFFReadEncodedStrip failed"},
        {"cut.jpg", jpg.substr(0, jpg.size() / 2), "Premature end of JPEG file"},
    };
    for (const Case& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        const Result r = product({c.name, "out.exr"});
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_TRUE(r.err.find(std::string("cannot read ") + c.name + ": " + c.reason) != std::string::npos ||
                    (r.err.find(std::string("cannot read ") + c.name + ": ") != std::string::npos &&
                     r.err.find(c.reason) != std::string::npos))
            << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.exr")) << c.name;
    }
    if (writeDeep(dir / "deep.exr")) {
        const Result r = product({"deep.exr", "out.exr"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(r.err.find("cannot read deep.exr: deep images are not supported") != std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.exr"));
    } else {
        ADD_FAILURE() << "OpenImageIO could not write the deep EXR fixture";
    }

    struct Good {
        const char* name;
        OIIO::TypeDesc type;
        const char* compression;
        int bits;
    };
    for (const Good& g : std::vector<Good>{{"h.exr", OIIO::TypeDesc::HALF, "none", 0},
                                           {"f.exr", OIIO::TypeDesc::FLOAT, "zip", 0},
                                           {"u.exr", OIIO::TypeDesc::UINT32, "none", 0},
                                           {"p.exr", OIIO::TypeDesc::HALF, "piz", 0},
                                           {"d.exr", OIIO::TypeDesc::HALF, "dwaa", 0},
                                           {"r.exr", OIIO::TypeDesc::FLOAT, "rle", 0},
                                           {"8.dpx", OIIO::TypeDesc::UINT8, "", 8},
                                           {"10.dpx", OIIO::TypeDesc::UINT16, "", 10},
                                           {"12.dpx", OIIO::TypeDesc::UINT16, "", 12},
                                           {"16.dpx", OIIO::TypeDesc::UINT16, "", 16},
                                           {"z.tif", OIIO::TypeDesc::UINT16, "zip", 0},
                                           {"g.png", OIIO::TypeDesc::UINT16, "", 0},
                                           {"g.jpg", OIIO::TypeDesc::UINT8, "", 0}}) {
        writeGood(dir / g.name, 67, 41, g.type, g.compression, g.bits);
        const Result r = product({g.name, "good-out.exr"});
        EXPECT_EQ(r.status, 0) << g.name << ": " << r.err;
        fs::remove(dir / "good-out.exr");
    }
}
