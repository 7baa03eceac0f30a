// lumbra-render under faults: a full file system, a signal in the middle of a sequence, and
// frames too large for the memory there is. Outputs appear whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace fs = std::filesystem;

namespace {

using lumbra_test::Result;
using lumbra_test::RunSetup;
using lumbra_test::slurp;
using lumbra_test::Tool;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::vector<std::string> listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A 1 MB tmpfs in the test's folder, nearly filled, so that every output runs out of room.
class FullDisk : public Tool {
protected:
    void SetUp() override
    {
        Tool::SetUp();
        full = dir / "full";
        fs::create_directories(full);
        if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") != 0) {
            why = std::strerror(errno);
            return;
        }
        mounted = true;
        struct statvfs st { };
        ASSERT_EQ(::statvfs(full.c_str(), &st), 0);
        const size_t free = size_t(st.f_bavail) * st.f_frsize;
        ASSERT_GT(free, kRoom);
        std::ofstream(full / "filler", std::ios::binary) << std::string(free - kRoom, 'x');
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(full.c_str(), MNT_DETACH);
        Tool::TearDown();
    }

    static constexpr size_t kRoom = 4096;
    fs::path full;
    bool mounted = false;
    std::string why;
};

TEST_F(FullDisk, EveryFormatExitsThreeAndLeavesNoFile)
{
    if (!mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << why << "); the full-disk writes are not tested";
    for (const std::string ext : {"exr", "png", "tif", "jpg", "dpx"}) {
        SCOPED_TRACE(ext);
        // The same frame on a disk with room is larger than the room left, so its write must fail.
        const Result control = run({"--chart", "--size", "1024x576", "control." + ext});
        ASSERT_EQ(control.status, 0) << control.err;
        EXPECT_GT(fs::file_size(dir / ("control." + ext)), kRoom);
        fs::remove(dir / ("control." + ext));

        const Result r = run({"--chart", "--size", "1024x576", "full/out." + ext});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "lumbra-render: cannot write full/out." + ext + ": No space left on device\n");
        EXPECT_EQ(listing(full), std::vector<std::string>{"filler"});
    }
}

// A file-size limit (ulimit -f) refuses the write part-way through the stream, where the kernel
// would otherwise end the tool by SIGXFSZ with its temporary left behind.
TEST_F(Tool, AFileSizeLimitExitsThreeAndLeavesNoFile)
{
    for (const std::string ext : {"exr", "png", "tif", "jpg", "dpx"}) {
        SCOPED_TRACE(ext);
        const Result r = run({"--chart", "--size", "1024x576", "out." + ext}, true, RunSetup{{}, RLIM_INFINITY, 4096});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "lumbra-render: cannot write out." + ext + ": File too large\n");
        EXPECT_TRUE(files().empty());
    }
}

// The test hook raises the signal when the second frame is complete in its temporary file, not yet
// placed, while the third may be streaming into its own.
TEST_F(Tool, ASignalDuringASequenceRemovesTheTemporaryAndKeepsFinishedFrames)
{
    const std::vector<std::string> frames = {"--chart", "--size", "48x27", "--frames", "1-3"};
    auto with = [&](const std::string& output) {
        std::vector<std::string> args = frames;
        args.push_back(output);
        return args;
    };
    ASSERT_EQ(run(with("ref.%04d.exr")).status, 0);
    int channels = 0;
    const std::vector<float> ref1 = readPixels(dir / "ref.0001.exr", channels);
    ASSERT_FALSE(ref1.empty());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir / "seq.0001.exr");
        // Frames of an earlier run: the one being replaced and the one not reached stay as they were.
        std::ofstream(dir / "seq.0002.exr") << "earlier frame 2";
        std::ofstream(dir / "seq.0003.exr") << "earlier frame 3";
        const Result r =
            run(with("seq.%04d.exr"), true, RunSetup{{{"LUMBRA_RENDER_TEST_SIGNAL", std::to_string(sig) + "@2"}}});
        EXPECT_EQ(r.signal, sig) << "exit " << r.status << "\n" << r.err;
        EXPECT_EQ(files(), (std::vector<std::string>{"ref.0001.exr", "ref.0002.exr", "ref.0003.exr", "seq.0001.exr",
                                                     "seq.0002.exr", "seq.0003.exr"}));
        EXPECT_TRUE(readPixels(dir / "seq.0001.exr", channels) == ref1) << "frame 1 is not the finished frame";
        EXPECT_EQ(slurp(dir / "seq.0002.exr"), "earlier frame 2");
        EXPECT_EQ(slurp(dir / "seq.0003.exr"), "earlier frame 3");
    }
    // A saved look goes the same way as a frame.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Result r = run({"--save-look", "look.json"}, true, RunSetup{{{"LUMBRA_RENDER_TEST_SIGNAL", "15@1"}}});
    EXPECT_EQ(r.signal, SIGTERM) << "exit " << r.status << "\n" << r.err;
    EXPECT_TRUE(files().empty());
}

// A small EXR whose header claims width × height: a real 4×3 file with both windows rewritten,
// padded with zeros so that the line offset table of the claimed size lies inside the file.
void writeClaimingExr(const fs::path& p, int width, int height)
{
    const fs::path small = p.string() + ".small.exr";
    std::vector<float> px(4 * 3 * 3, 0.5f);
    OIIO::ImageSpec spec(4, 3, 3, OIIO::TypeDesc::HALF);
    spec.attribute("compression", "zip");
    auto out = OIIO::ImageOutput::create(small.string());
    ASSERT_TRUE(out && out->open(small.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    out->close();
    std::string bytes = slurp(small);
    fs::remove(small);
    for (const char* key : {"dataWindow", "displayWindow"}) {
        const std::string attribute = std::string(key) + '\0' + "box2i" + '\0';
        const size_t at = bytes.find(attribute);
        ASSERT_NE(at, std::string::npos) << key;
        const int box[4] = {0, 0, width - 1, height - 1};
        std::memcpy(&bytes[at + attribute.size() + 4], box, sizeof box);
    }
    bytes.resize(bytes.size() + 75000, '\0');
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST_F(Tool, FramesBeyondMemoryExitOneWithTheirSizeAndWriteNothing)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit defeats AddressSanitizer's shadow memory";
    writeClaimingExr(dir / "claims20000.exr", 20000, 20000);
    writeClaimingExr(dir / "claims32768.exr", 32768, 32768);
    auto in = OIIO::ImageInput::open((dir / "claims20000.exr").string());
    ASSERT_TRUE(in) << "the damaged header must still open for the test to mean anything";
    EXPECT_EQ(in->spec().width, 20000);
    in.reset();

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // RGBA float images of the frame's size, in whole mebibytes rounded up: four for one frame
    // (the source, which the effect renders over, and three scratch images; the writer streams the
    // output and holds no copy of it), three more for a sequence, which reads the next source while
    // two outputs are written.
    const std::vector<Case> cases = {
        {{"claims20000.exr", "out.exr"}, "not enough memory for a 20000\u00d720000 frame (24415 MB needed)"},
        {{"claims32768.exr", "out.png"}, "not enough memory for a 32768\u00d732768 frame (65536 MB needed)"},
        {{"--chart", "--size", "32768x32768", "out.exr"},
         "not enough memory for a 32768\u00d732768 frame (65536 MB needed)"},
        {{"--chart", "--size", "32768x32768", "--frames", "1-2", "out.%04d.exr"},
         "not enough memory for a 32768\u00d732768 frame (114688 MB needed)"},
        {{"--frames", "1-3", "claims20000.exr", "out.%04d.exr"},
         "not enough memory for a 20000\u00d720000 frame (42725 MB needed)"},
    };
    const std::vector<std::string> before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Result r = run(c.args, true, RunSetup{{}, rlim_t(4) << 30});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("lumbra-render: ") + c.message + "\n");
        EXPECT_EQ(files(), before);
    }
}

// A header that claims a frame the memory can hold, over a file that holds a few pixels: the
// read fails on the first rows, before the tool has allocated anything of the claimed size.
TEST_F(Tool, ASmallFileClaimingALargeFrameFailsBeforeAllocatingIt)
{
    writeClaimingExr(dir / "claims8000.exr", 8000, 8000);
    const Result r = run({"claims8000.exr", "out.exr"});
    if (r.status == 1 && r.err.find("not enough memory") != std::string::npos)
        GTEST_SKIP() << "this machine has not the memory for an 8000x8000 frame, which the test needs";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("lumbra-render: cannot read claims8000.exr: ", 0), 0u) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{"claims8000.exr"});
    // The frame's RGBA image alone is 1000 MB and a float copy of the file's three channels 750.
    if (!kAddressSanitizer) {  // whose shadow and quarantine hold memory of their own
        EXPECT_LT(r.maxRssKb, 375 * 1024) << "the claimed size was allocated before reading";
    }
}

// The product's own render of a UHD frame, under address-space limits around what it needs: it
// either completes or ends with the memory message, never with a crash or a partial file.
TEST_F(Tool, AUhdRenderUnderAMemoryLimitEndsWithTheMessage)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit defeats AddressSanitizer's shadow memory";
    if (!fs::is_directory(LUMBRA_PRODUCT_BUNDLE))
        GTEST_SKIP() << "the product bundle is not built";
    // Four images of the frame's size (see FramesBeyondMemoryExitOneWithTheirSizeAndWriteNothing).
    const std::string message = "lumbra-render: not enough memory for a 3840\u00d72160 frame (507 MB needed)\n";
    int failures = 0;
    for (rlim_t mb : {600, 1000, 1250, 1500}) {
        SCOPED_TRACE(mb);
        // Where OpenBLAS is the machine's BLAS it starts a thread per CPU while the tool loads, and
        // under this limit one of them cannot start and ends the process before the tool runs: a user
        // who limits address space there tells it to start none, as the README says.
        const Result r = run({"--bundle", LUMBRA_PRODUCT_BUNDLE, "--chart", "--size", "3840x2160", "uhd.exr"}, false,
                             RunSetup{{{"OPENBLAS_NUM_THREADS", "1"}}, mb << 20});
        if (r.status == 0) {
            EXPECT_EQ(files(), std::vector<std::string>{"uhd.exr"});
            fs::remove(dir / "uhd.exr");
            continue;
        }
        ++failures;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_TRUE(files().empty());
    }
    EXPECT_GT(failures, 0) << "no limit was tight enough to test anything";
}

// One UHD frame through the product holds its four images (the source, which the effect renders
// over, and three scratch images; two with the spatial stages off) and little more: the file is
// read into the image the effect renders, the writer streams the output into its file a strip at a
// time, and the effect is let go before the last frame is encoded. Measured above a tiny frame's
// run, which holds the libraries and the plug-in's tables. OpenEXR's own buffers grow with its
// thread count, so it is given four threads, whatever the machine. (Before the writer streamed,
// its copy of the pixels and the encoded file took this to about 7.3 images; with four scratch
// images a frame it was about 6.2, with a separate output and the effect kept through the write
// 5.2.)
TEST_F(Tool, OneUhdFrameHoldsLittleMoreThanItsFourImages)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's shadow and quarantine hold memory of their own";
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    const RunSetup fourThreads{{{"OPENIMAGEIO_OPTIONS", "exr_threads=4"}}};
    const Result tiny = product({"--chart", "--size", "64x36", "--depth", "half", "tiny.exr"}, fourThreads);
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    const std::vector<std::string> spatialOff = {"--set", "enableHalation=off", "--set", "enableFilmGrain=off",
                                                 "--set", "stockSharpen=0",     "--set", "stockMtf=0"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool spatialOff;
        double images;  // the most images over the tiny frame's run
    };
    const std::vector<Case> cases = {
        {"the chart", {"--chart", "--size", "3840x2160", "--depth", "half", "uhd.exr"}, false, 4.5},
        {"a UHD EXR file", {"uhd.exr", "--depth", "half", "again.exr"}, false, 4.5},
        {"the chart, spatial stages off", {"--chart", "--size", "3840x2160", "--depth", "half", "off.exr"}, true, 3.5},
    };
    const double imageKb = 3840.0 * 2160.0 * 16.0 / 1024.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        if (c.spatialOff)
            args.insert(args.begin(), spatialOff.begin(), spatialOff.end());
        const Result uhd = product(args, fourThreads);
        ASSERT_EQ(uhd.status, 0) << uhd.err;
        const double images = double(uhd.maxRssKb - tiny.maxRssKb) / imageKb;
        EXPECT_LT(images, c.images) << "peak " << uhd.maxRssKb << " kB, " << tiny.maxRssKb << " kB for a tiny frame";
    }
}

}  // namespace
