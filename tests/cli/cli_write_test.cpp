// The command line's write path: the checked file an encoder writes into, and images streamed from
// the host's RGBA rows into files of the format's own layout, whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <OpenImageIO/Imath.h>
#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "cli/CheckedFile.h"
#include "cli/ImageFiles.h"
#include "cli/InputChecks.h"
#include "cli/Provenance.h"

namespace fs = std::filesystem;
namespace lc = lumbra::cli;

namespace {

class Folder : public lumbra_test::TestFolder {
protected:
    Folder() : TestFolder("lumbra_write_") { }
};

using lumbra_test::slurp;

// Writes out of order (the way EXR fills in its offset table last) land where they were meant to,
// and what was written reads back.
TEST_F(Folder, ACheckedFileWritesWhereItIsTold)
{
    const fs::path p = dir / "f";
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    {
        lc::CheckedFile file(p.string(), fd);
        EXPECT_EQ(file.write("header....", 10), 10u);
        EXPECT_EQ(file.write("body", 4), 4u);
        EXPECT_TRUE(file.seek(6));
        EXPECT_EQ(file.write("TABL", 4), 4u);
        EXPECT_EQ(file.pwrite("!", 1, 13), 1u);
        EXPECT_EQ(file.tell(), 10);
        EXPECT_EQ(file.size(), 14u);
        EXPECT_FALSE(file.seek(-1));
        char back[4] = {};
        EXPECT_EQ(file.pread(back, 4, 6), 4u);
        EXPECT_EQ(std::string(back, 4), "TABL");
        EXPECT_EQ(file.failed(), 0);
    }
    ::close(fd);
    EXPECT_EQ(slurp(p), "headerTABLbod!");
}

// Bytes inserted at an offset come between what the library writes before it and after it, however
// its writes fall around that offset: one write across it, one ending on it, or none reaching it.
TEST_F(Folder, InsertedBytesSitBetweenTheLibrarysOwn)
{
    struct Case {
        std::vector<std::string> writes;
        std::uint64_t at;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{"abcdef"}, 3, "abcXYdef"}, {{"abc", "def"}, 3, "abcXYdef"}, {{"ab", "cdef"}, 3, "abcXYdef"},
        {{"ab"}, 3, "ab"},           {{"", "abcdef"}, 0, "XYabcdef"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path p = dir / ("insert" + std::to_string(i));
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        {
            lc::CheckedFile file(p.string(), fd);
            file.insertAt(cases[i].at, "XY");
            for (const std::string& w : cases[i].writes)
                EXPECT_EQ(file.write(w.data(), w.size()), w.size());
            EXPECT_EQ(file.failed(), 0);
        }
        ::close(fd);
        EXPECT_EQ(slurp(p), cases[i].file) << i;
    }
}

// A device that refuses every write: the encoder is told the bytes went, so that no library runs
// its own error path, and the first failure is what the file says afterwards.
TEST(CheckedFile, RemembersTheFirstFailedWriteAndTellsTheEncoderNothing)
{
    const int fd = ::open("/dev/full", O_RDWR);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    lc::CheckedFile file("/dev/full", fd);
    const std::string bytes(100000, 'x');
    EXPECT_EQ(file.write(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(file.failed(), ENOSPC);
    EXPECT_EQ(file.pwrite(bytes.data(), 10, 0), 10u);
    EXPECT_EQ(file.failed(), ENOSPC);
    EXPECT_EQ(file.size(), 0u) << "nothing reached the device";
    ::close(fd);
}

// An RGBA host image with offset bounds and padded rows, bottom row first, whose every value
// differs from its neighbours', alpha included; noisy enough that no encoder packs it small.
lumbra::host::Image hostImage(int w, int h)
{
    lumbra::host::Image img;
    img.x1 = 5, img.y1 = -3, img.x2 = 5 + w, img.y2 = -3 + h;
    img.rowFloats = 4 * w + 12;
    img.pixels.assign(size_t(img.rowFloats) * h, -7.0f);
    unsigned state = 12345;
    for (int y = img.y1; y < img.y2; ++y)
        for (int x = img.x1; x < img.x2; ++x)
            for (int c = 0; c < 4; ++c) {
                state = state * 1664525u + 1013904223u;
                img.at(x, y)[c] = 0.02f + 0.96f * float(state >> 8) / float(1u << 24);
            }
    return img;
}

// What the file should hold for host value v: integer depths are rounded to their steps.
float expected(float v, int bits, bool isHalf)
{
    if (isHalf)
        return float(half(v));
    if (bits == 0)
        return v;
    const double steps = double((1 << bits) - 1);
    const double q = std::nearbyint(std::clamp(double(v), 0.0, 1.0) * steps);
    // OpenImageIO reads 10 bits back as 16 by repeating the top bits below them.
    if (bits == 10)
        return float(double((int(q) << 6) | (int(q) >> 4)) / 65535.0);
    return float(q / steps);
}

// RGB files read the first three channels of each RGBA pixel, top row first; RGBA files all four.
// The frame is taller than one strip handed to the writer, so strips join correctly too.
TEST_F(Folder, RgbAndRgbaFilesHoldTheHostsPixels)
{
    struct Case {
        const char* name;
        OIIO::TypeDesc type;
        int bits;  // 0 for float and half
        int channels;
        float tolerance;
    };
    // (An RGBA PNG is not here: OpenImageIO's PNG writer unpremultiplies, which moves the last
    // bits.)
    const Case cases[] = {
        {"rgb.exr", OIIO::TypeDesc::FLOAT, 0, 3, 0.0f},     {"rgba.exr", OIIO::TypeDesc::FLOAT, 0, 4, 0.0f},
        {"half.exr", OIIO::TypeDesc::HALF, 0, 3, 0.0f},     {"rgb.tif", OIIO::TypeDesc::UINT16, 16, 3, 1e-6f},
        {"rgba.tif", OIIO::TypeDesc::UINT16, 16, 4, 1e-6f}, {"rgb.png", OIIO::TypeDesc::UINT8, 8, 3, 1e-6f},
        {"rgb.dpx", OIIO::TypeDesc::UINT16, 10, 3, 1e-6f}};
    // Strips are about 16 MB in the file's layout: this frame takes two or more but at 8 bits.
    const int w = 2048, h = 1450;
    const lumbra::host::Image img = hostImage(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OIIO::ImageSpec spec(w, h, c.channels, c.type);
        if (c.channels == 4)
            spec.alpha_channel = 3;
        if (c.bits == 10)
            spec.attribute("oiio:BitsPerSample", 10);
        const fs::path p = dir / c.name;
        std::string error;
        ASSERT_EQ(lc::writeImage(p.string(), img, spec, error), lc::WriteStatus::Ok) << error;
        auto in = OIIO::ImageInput::open(p.string());
        ASSERT_TRUE(in);
        ASSERT_EQ(in->spec().nchannels, c.channels);
        std::vector<float> back(size_t(w) * h * c.channels);
        ASSERT_TRUE(in->read_image(0, 0, 0, c.channels, OIIO::TypeDesc::FLOAT, back.data()));
        int wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    const float want =
                        expected(img.at(img.x1 + x, img.y2 - 1 - row)[ch], c.bits, c.type == OIIO::TypeDesc::HALF);
                    const float got = back[(size_t(row) * w + x) * c.channels + ch];
                    if (!(std::fabs(got - want) <= c.tolerance) && wrong++ < 3)
                        ADD_FAILURE() << "row " << row << " x " << x << " channel " << ch << ": " << got << " for "
                                      << want;
                }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(files().size(), std::size(cases)) << "a temporary was left behind";
}

// A file-size limit makes the disk refuse a write part-way through the stream: every format ends
// with the reason, no temporary, and the file that was there before untouched.
TEST_F(Folder, AWriteRefusedMidStreamLeavesNothingAndSaysWhy)
{
    const lumbra::host::Image img = hostImage(512, 512);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const char* name : {"out.exr", "out.tif", "out.png", "out.dpx", "out.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path p = dir / name;
        std::ofstream(p) << "the earlier file";
        const std::string ext = fs::path(name).extension().string();
        OIIO::ImageSpec spec(512, 512, 3, ext == ".exr" ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8);
        // Larger than any header, far smaller than the encoded image.
        const rlimit small{32768, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const lc::WriteStatus s = lc::writeImage(p.string(), img, spec, error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(s, lc::WriteStatus::Failed);
        EXPECT_EQ(error, "cannot write " + p.string() + ": File too large");
        EXPECT_EQ(files(), std::vector<std::string>{name});
        EXPECT_TRUE(slurp(p) == "the earlier file") << "the earlier file was replaced";
        fs::remove(p);
    }
    ::signal(SIGXFSZ, SIG_DFL);
}

// The next frame may be encoded before the earlier one is placed, but it is not placed when the
// earlier one failed: its temporary goes and the target stays as it was.
TEST_F(Folder, AFrameRefusedItsTurnLeavesTheTargetAsItWas)
{
    const fs::path p = dir / "f.0002.exr";
    std::ofstream(p) << "frame 2 of an earlier run";
    const lumbra::host::Image img = hostImage(64, 32);
    std::string error;
    bool asked = false;
    const lc::WriteStatus s =
        lc::writeImage(p.string(), img, OIIO::ImageSpec(64, 32, 3, OIIO::TypeDesc::FLOAT), error, [&] {
            asked = true;
            return false;
        });
    EXPECT_TRUE(asked);
    EXPECT_EQ(s, lc::WriteStatus::Failed);
    EXPECT_EQ(error, "cannot write " + p.string() + ": an earlier frame was not written");
    EXPECT_EQ(files(), std::vector<std::string>{"f.0002.exr"});
    EXPECT_TRUE(slurp(p) == "frame 2 of an earlier run") << "the earlier frame was replaced";
}

}  // namespace

// A DPX of ours with the whole look in its user-data block is read back by our own damaged-file
// checks as whole, also where the block is larger than the room before the usual image offset
// (8192): the image data then moves, and its offset and size must still agree with the file's.
TEST_F(Folder, ADpxWithTheLookInItsUserDataPassesOurOwnChecks)
{
    const lumbra::host::Image img = hostImage(64, 36);
    for (size_t lookBytes : {size_t(300), size_t(6100), size_t(20000)}) {
        SCOPED_TRACE(lookBytes);
        const std::string look = "{\"version\": 1, \"params\": {\"x\": \"" + std::string(lookBytes, 'a') + "\"}}";
        OIIO::ImageSpec spec(64, 36, 3, OIIO::TypeDesc::UINT16);
        spec.attribute("oiio:BitsPerSample", 10);
        lc::putLookInDpxUserData(spec, look);
        const fs::path p = dir / ("look" + std::to_string(lookBytes) + ".dpx");
        std::string error;
        ASSERT_EQ(lc::writeImage(p.string(), img, spec, error), lc::WriteStatus::Ok) << error;
        std::string reason;
        EXPECT_TRUE(lc::checkFileStructure(p.string(), reason)) << reason;
        lumbra::host::Image back;
        OIIO::ImageSpec header;
        ASSERT_EQ(lc::readImage(p.string(), 0, 1, back, &header, error), lc::ReadStatus::Ok) << error;
        EXPECT_EQ(lc::lookFromDpxUserData(header), look);
        EXPECT_NEAR(back.at(back.x1 + 5, back.y1 + 7)[1], img.at(img.x1 + 5, img.y1 + 7)[1], 1.0 / 1023);
    }
}
