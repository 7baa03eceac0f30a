// Movies through lumbra-render, against ffmpeg's own decode of the same clips: the colour matrix
// and range the stream is tagged with, frames in presentation order (variable frame rates, and
// clips that reorder frames), the start timecode, and files cut short.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <cstdlib>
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

#define NEEDS_PRODUCT_AND_FFMPEG()                                                                                     \
    NEEDS_PRODUCT();                                                                                                   \
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)                                                         \
    GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)"

// ffmpeg run in the folder; true when it succeeded.
bool ffmpeg(const fs::path& dir, const std::string& args)
{
    return std::system(("cd '" + dir.string() + "' && ffmpeg -nostdin -loglevel error -y " + args).c_str()) == 0;
}

// The largest difference of R, G and B between two images of one size; infinite when their sizes
// differ.
double maxDifference(const std::vector<float>& a, int ca, const std::vector<float>& b, int cb)
{
    if (ca < 3 || cb < 3 || a.size() / ca != b.size() / cb || a.empty())
        return INFINITY;
    double m = 0;
    for (size_t i = 0; i < a.size() / ca; ++i)
        for (int c = 0; c < 3; ++c)
            m = std::max(m, double(std::fabs(a[i * ca + c] - b[i * cb + c])));
    return m;
}

}  // namespace

// A lossless 10-bit 4:4:4 clip of a known RGB picture, in each matrix and range: the tool decodes
// it as ffmpeg does (within 0.002) and close to the picture itself, which only the tagged matrix
// gives (BT.601 in place of BT.709 is 0.086 away).
TEST_F(Tool, MoviesDecodeWithTheirTaggedMatrixAndRange)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, "-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v 1 -pix_fmt rgb48be src.png"));
    int cs = 0;
    const std::vector<float> src = readPixels(dir / "src.png", cs);
    struct Case {
        const char* tag;     // -colorspace
        const char* matrix;  // the scale filter's name for it
        const char* range;
    };
    for (const Case& c :
         {Case{"bt709", "bt709", "tv"}, Case{"bt709", "bt709", "pc"}, Case{"smpte170m", "bt601", "tv"},
          Case{"bt470bg", "bt601", "pc"}, Case{"bt2020nc", "bt2020", "tv"}, Case{"bt2020nc", "bt2020", "pc"}}) {
        const std::string what = std::string(c.tag) + " " + c.range;
        ASSERT_TRUE(ffmpeg(dir, std::string("-i src.png -vf scale=out_color_matrix=") + c.matrix +
                                    ":out_range=" + c.range + " -colorspace " + c.tag + " -color_range " + c.range +
                                    " -pix_fmt yuv444p10le -c:v libx264 -qp 0 clip.mp4"))
            << what;
        ASSERT_TRUE(ffmpeg(dir, "-i clip.mp4 -frames:v 1 -pix_fmt rgb48be theirs.png")) << what;
        const Result r = product({"-q", "--set", "bypass=on", "clip.mp4", "ours.exr"});
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        int co = 0, ct = 0;
        const std::vector<float> ours = readPixels(dir / "ours.exr", co), theirs = readPixels(dir / "theirs.png", ct);
        EXPECT_LT(maxDifference(ours, co, theirs, ct), 0.002) << what << ": against ffmpeg's decode";
        EXPECT_LT(maxDifference(ours, co, src, cs), 0.004) << what << ": against the picture encoded";
    }
}

// A picture that changes every frame, in every channel.
const char* kMovingSource = "-f lavfi -i nullsrc=s=64x36:r=24,geq=r='mod(N*20+X*2\\,256)':g='mod(N*7+Y*3\\,256)'"
                            ":b='mod(N*13\\,256)',format=gbrp";

// Frame N is the clip's Nth frame in presentation order, as ffmpeg counts them: a variable frame
// rate clip (frames 5 on twice as far apart, with a gap), lossless, so the frames match within
// 0.002; a clip whose encoder reorders frames, read from the middle (the reader seeks); and that
// clip cut without decoding, whose edit list hides the frames before the cut, where the scalers
// upsample the chroma differently, so each frame must be nearer its own than its neighbours; and
// lossless clips in containers that do not index every frame.
TEST_F(Tool, MovieFramesComeInPresentationOrder)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, std::string(kMovingSource) +
                                " -frames:v 12 -vf \"setpts='if(lt(N,4),N,N*2+1)/24/TB'\" -fps_mode passthrough "
                                "-pix_fmt yuv444p10le -c:v libx264 -qp 0 vfr.mp4"));
    ASSERT_TRUE(ffmpeg(dir, std::string(kMovingSource) +
                                " -frames:v 40 -pix_fmt yuv420p -c:v libx264 -bf 3 -g 12 -crf 20 bframes.mp4"));
    // Cut without decoding, so that an edit list hides the frames before the cut's keyframe.
    ASSERT_TRUE(ffmpeg(dir, "-ss 0.3 -i bframes.mp4 -c copy trimmed.mp4"));
    // Containers without an index of every frame: Matroska's lists keyframes, MPEG-TS has none.
    for (const char* name : {"lossless.mkv", "lossless.ts"})
        ASSERT_TRUE(ffmpeg(dir, std::string(kMovingSource) +
                                    " -frames:v 20 -pix_fmt yuv444p10le -c:v libx264 -qp 0 -g 8 " + name));
    struct Case {
        const char* clip;
        int first, last, frames;
        double tolerance;  // against ffmpeg's frame, or 0 where only nearest counts
    };
    for (const Case& c : {Case{"vfr.mp4", 1, 12, 12, 0.002}, Case{"bframes.mp4", 30, 34, 40, 0.0},
                          Case{"trimmed.mp4", 1, 3, 4, 0.0}, Case{"trimmed.mp4", 20, 21, 22, 0.0},
                          Case{"lossless.mkv", 17, 20, 20, 0.002}, Case{"lossless.ts", 1, 3, 4, 0.002}}) {
        const Result r = product({"-q", "--set", "bypass=on", "--frames",
                                  std::to_string(c.first) + "-" + std::to_string(c.last), c.clip, "f.####.exr"});
        ASSERT_EQ(r.status, 0) << c.clip << ": " << r.err;
        std::vector<std::vector<float>> theirs(size_t(c.frames) + 2);
        int ct = 0;
        for (int n = std::max(1, c.first - 1); n <= std::min(c.frames, c.last + 1); ++n) {
            ASSERT_TRUE(ffmpeg(dir, std::string("-i ") + c.clip + " -vf 'select=eq(n\\," + std::to_string(n - 1) +
                                        ")' -fps_mode passthrough -frames:v 1 -pix_fmt rgb48be ref.png"));
            theirs[size_t(n)] = readPixels(dir / "ref.png", ct);
        }
        for (int n = c.first; n <= c.last; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "f.%04d.exr", n);
            int co = 0;
            const std::vector<float> ours = readPixels(dir / name, co);
            const double own = maxDifference(ours, co, theirs[size_t(n)], ct);
            if (c.tolerance > 0) {
                EXPECT_LT(own, c.tolerance) << c.clip << " frame " << n;
            }
            for (int k : {n - 1, n + 1}) {
                if (!theirs[size_t(k)].empty()) {
                    EXPECT_LT(own, maxDifference(ours, co, theirs[size_t(k)], ct))
                        << c.clip << " frame " << n << " is nearer ffmpeg's frame " << k;
                }
            }
        }
        for (const auto& f : files())
            if (f.rfind("f.", 0) == 0)
                fs::remove(dir / f);
    }
}

// The movie's start timecode plus the frame's number becomes each frame's timecode, beside the
// movie's frame rate.
TEST_F(Tool, MovieFramesCarryTheirTimecode)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, "-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v 6 -pix_fmt yuv422p10le -c:v prores_ks "
                            "-timecode 01:00:00:22 tc.mov"));
    const Result r = product({"-q", "--frames", "1-4", "tc.mov", "t.####.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* expected[] = {"01:00:00:22", "01:00:00:23", "01:00:01:00", "01:00:01:01"};
    for (int n = 1; n <= 4; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "t.%04d.exr", n);
        auto in = OIIO::ImageInput::open((dir / name).string());
        ASSERT_TRUE(in) << name;
        const OIIO::ParamValue* tc = in->spec().find_attribute("smpte:TimeCode");
        ASSERT_TRUE(tc) << name << " has no timecode";
        EXPECT_EQ(in->spec().metadata_val(*tc), expected[n - 1]) << name;
        const OIIO::ParamValue* fps = in->spec().find_attribute("FramesPerSecond");
        ASSERT_TRUE(fps) << name;
        EXPECT_EQ(in->spec().metadata_val(*fps), "24/1") << name;
    }
}

// A fast-start QuickTime movie (its index before its frames) cut short: the frames past the cut
// are refused with their number before anything is written, as one image and as a range, where a
// library used to end the tool by an assertion.
TEST_F(Tool, AMovieCutShortIsRefusedWithTheFrameNumber)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, "-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v 24 -pix_fmt yuv420p -c:v libx264 "
                            "-movflags +faststart whole.mov"));
    const std::string whole = lumbra_test::slurp(dir / "whole.mov");
    for (int percent : {50, 60, 70, 90}) {
        const std::string name = "cut" + std::to_string(percent) + ".mov";
        std::ofstream(dir / name, std::ios::binary) << whole.substr(0, whole.size() * size_t(percent) / 100);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name, "one.exr"},
              std::vector<std::string>{"--frames", "1-24", name, "s.####.exr"}}) {
            const std::vector<std::string> before = files();
            const Result r = product(args);
            EXPECT_EQ(r.signal, 0) << name;
            if (args.size() == 2 && r.status == 0)
                continue;  // its first frame is whole
            EXPECT_EQ(r.status, 2) << name << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "lumbra-render: cannot read frame ") && contains(r.err, " of " + name + ": "))
                << name << ": " << r.err;
            EXPECT_EQ(files(), before) << name;
        }
        fs::remove(dir / "one.exr");
    }
    // The whole movie renders, every frame of it.
    const Result r = product({"-q", "--frames", "1-24", "whole.mov", "s.####.exr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "s.0024.exr"));
}

// --start-number renumbers a movie's frames on the way out, the same whichever frames a run
// renders, so that farm chunks fit together; what each frame is (its pixels, its timecode) stays
// that of its place in the movie, and the renumbered names are the ones --skip-existing and the
// output-is-input check look at.
TEST_F(Tool, StartNumberRenumbersAMoviesFramesAndNothingElse)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, "-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v 8 -pix_fmt yuv420p -c:v libx264 -bf 2 "
                            "-timecode 01:00:00:00 clip.mov"));
    auto outputs = [&](const std::string& prefix) {
        std::vector<std::string> names;
        for (const std::string& n : files())
            if (n.rfind(prefix, 0) == 0)
                names.push_back(n);
        return names;
    };
    // Two farm chunks, a step among them, against one run of the same frames unnumbered.
    for (const char* chunk : {"1-3", "4-8x2"}) {
        const Result r = product({"-q", "--frames", chunk, "--start-number", "1001", "clip.mov", "n.%04d.exr"});
        ASSERT_EQ(r.status, 0) << chunk << ": " << r.err;
    }
    ASSERT_EQ(product({"-q", "--frames", "1-3,4-8x2", "clip.mov", "p.%04d.exr"}).status, 0);
    EXPECT_EQ(outputs("n."), (std::vector<std::string>{"n.1001.exr", "n.1002.exr", "n.1003.exr", "n.1004.exr",
                                                       "n.1006.exr", "n.1008.exr"}));
    for (int f : {1, 2, 3, 4, 6, 8}) {
        char renumbered[32], plain[32];
        std::snprintf(renumbered, sizeof renumbered, "n.%04d.exr", 1000 + f);
        std::snprintf(plain, sizeof plain, "p.%04d.exr", f);
        int cn = 0, cp = 0;
        EXPECT_EQ(readPixels(dir / renumbered, cn), readPixels(dir / plain, cp)) << renumbered;
        auto a = OIIO::ImageInput::open((dir / renumbered).string()),
             b = OIIO::ImageInput::open((dir / plain).string());
        ASSERT_TRUE(a && b) << renumbered;
        EXPECT_EQ(a->spec().get_string_attribute("smpte:TimeCode"), b->spec().get_string_attribute("smpte:TimeCode"))
            << renumbered;
    }
    // A task run again after frame 1002 was lost renders that one alone.
    fs::remove(dir / "n.1002.exr");
    const Result again =
        product({"--skip-existing", "--frames", "1-3", "--start-number", "1001", "clip.mov", "n.%04d.exr"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(contains(again.err, "n.1001.exr exists: left as it is") && contains(again.err, "n.1003.exr exists"))
        << again.err;
    EXPECT_TRUE(fs::exists(dir / "n.1002.exr"));

    struct Bad {
        std::vector<std::string> args;
        const char* reason;
    };
    fs::copy_file(dir / "p.0001.exr", dir / "q.0001.exr");
    const std::vector<Bad> bad = {
        {{"--start-number", "1001", "clip.mov", "one.exr"}, "--start-number numbers the frames of --frames"},
        {{"--frames", "1-2", "--start-number", "1001", "q.%04d.exr", "r.%04d.exr"},
         "the numbered INPUT q.%04d.exr gives its frames their own numbers"},
        {{"--frames", "1-2", "--start-number", "-1", "clip.mov", "r.%04d.exr"}, "from 0 to 1000000000, not \"-1\""},
        {{"--frames", "1-2", "--start-number", "1e3", "clip.mov", "r.%04d.exr"}, "not \"1e3\""},
        {{"--frames", "1-2", "--start-number", "1000000001", "clip.mov", "r.%04d.exr"}, "not \"1000000001\""},
    };
    for (const Bad& b : bad) {
        const auto before = files();
        const Result r = product(b.args);
        EXPECT_EQ(r.status, 2) << b.args[1];
        EXPECT_TRUE(contains(r.err, b.reason)) << r.err;
        EXPECT_EQ(files(), before);
    }
}

// A movie's frames come decoded to RGB: --channels, which would be ignored there (a swap or a
// misspelt name passing unnoticed), is refused before anything is written, as one image and as a
// range.
TEST_F(Tool, ChannelsAreRefusedForAMovie)
{
    NEEDS_PRODUCT_AND_FFMPEG();
    ASSERT_TRUE(ffmpeg(dir, "-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v 2 -pix_fmt yuv420p -c:v libx264 c.mov"));
    for (const char* map : {"R=B,G=G,B=R", "R=foo,G=G,B=B"})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--channels", map, "c.mov", "one.exr"},
              std::vector<std::string>{"--channels", map, "--frames", "1-2", "c.mov", "s.%04d.exr"}}) {
            const auto before = files();
            const Result r = run(args);
            EXPECT_EQ(r.status, 2) << map << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "the frames of the movie c.mov are always R, G, B")) << r.err;
            EXPECT_EQ(files(), before) << map;
        }
}
