// lumbra-render on a render farm, run as a farm task runs it: frame lists and steps, frames already
// rendered left alone, outputs that would destroy an input refused, and the threads kept to the
// CPUs the task was given.
#include <fstream>

#include "ToolFixture.h"

namespace lumbra_test {
namespace {

class Farm : public Tool {
protected:
    // Counting threads. Where the system's BLAS is OpenBLAS (which OpenCV, under OpenImageIO,
    // loads), it starts one thread per CPU as it loads, before the tool runs; the tool then runs
    // itself again with one, but the count would catch them in the moment before. Told so from the
    // start, the tool runs once.
    static RunSetup idleLibraryPoolsKeptSmall()
    {
        RunSetup setup;
        setup.countThreads = true;
        setup.env = {{"OPENBLAS_NUM_THREADS", "1"}};
        return setup;
    }
    void writeFrames(std::initializer_list<int> frames)
    {
        for (int f : frames)
            writeInput(dir / ("in." + std::to_string(f) + ".exr"), 0.1f * float(f));
    }
    std::vector<std::string> outputs()
    {
        std::vector<std::string> names;
        for (const std::string& n : files())
            if (n.rfind("out.", 0) == 0)
                names.push_back(n);
        return names;
    }
};

TEST_F(Farm, FrameListsAndStepsRenderEachNamedFrameOnce)
{
    writeFrames({1, 2, 3, 4, 5, 7, 8, 1001});
    const Result r = run({"--frames", "1001,3-5,1-8x3,4", "in.%d.exr", "out.%04d.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"out.0001.exr", "out.0003.exr", "out.0004.exr", "out.0005.exr",
                                                   "out.0007.exr", "out.1001.exr"}));
    EXPECT_NE(r.err.find("6/6"), std::string::npos) << r.err;
    // Each output is its own frame's, at its own time.
    int n = 0;
    EXPECT_FLOAT_EQ(readPixels(dir / "out.1001.exr", n)[5 * 3], readPixels(dir / "in.1001.exr", n)[5 * 3]);

    struct Bad {
        const char* frames;
        const char* named;  // the item the message quotes
    };
    for (const Bad& b :
         {Bad{"5-3", "\"5-3\""}, Bad{"1,,3", "\"\" in"}, Bad{"1-8x0", "\"1-8x0\""}, Bad{"1-8x", "\"1-8x\""},
          Bad{"a", "\"a\""}, Bad{"1-2,3-", "\"3-\""}, Bad{"1x2", "\"1x2\""}, Bad{"1-99999999", "more than"}}) {
        const Result bad = run({"--frames", b.frames, "in.%d.exr", "bad.%04d.exr"});
        EXPECT_EQ(bad.status, 2) << b.frames;
        EXPECT_NE(bad.err.find(b.named), std::string::npos) << b.frames << ": " << bad.err;
    }
    EXPECT_EQ(outputs().size(), 6u) << "a bad list writes nothing";
}

TEST_F(Farm, SkipExistingLeavesRenderedFramesAndSaysSo)
{
    writeFrames({1, 2, 3});
    ASSERT_EQ(run({"--frames", "1-3", "in.%d.exr", "out.%04d.exr"}).status, 0);
    // A task that died after frame 1: frame 2 is gone, frame 3 is someone else's file now.
    fs::remove(dir / "out.0002.exr");
    std::ofstream(dir / "out.0003.exr", std::ios::trunc) << "kept";
    const std::string first = slurp(dir / "out.0001.exr");
    const Result r = run({"--skip-existing", "--set", "gain=2", "--frames", "1-3", "in.%d.exr", "out.%04d.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("out.0001.exr exists: left as it is"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("out.0003.exr exists: left as it is"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "out.0001.exr"), first);
    EXPECT_EQ(slurp(dir / "out.0003.exr"), "kept");
    int n = 0;
    EXPECT_FLOAT_EQ(readPixels(dir / "out.0002.exr", n)[5 * 3], 2 * readPixels(dir / "in.2.exr", n)[5 * 3]);
    // Every frame there: nothing to do, and that is no failure. Without the switch frames are rendered again.
    EXPECT_EQ(run({"--skip-existing", "--frames", "1-3", "in.%d.exr", "out.%04d.exr"}).status, 0);
    EXPECT_EQ(slurp(dir / "out.0003.exr"), "kept");
    ASSERT_EQ(run({"--frames", "1-3", "in.%d.exr", "out.%04d.exr"}).status, 0);
    EXPECT_NE(slurp(dir / "out.0003.exr"), "kept");
}

TEST_F(Farm, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsRead)
{
    writeFrames({1, 2});
    writeInput(dir / "c.0002.exr");
    std::ofstream(dir / "damaged.exr") << "not an image";  // read, it would fail differently
    fs::create_hard_link(dir / "in.1.exr", dir / "linked.exr");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "alias");
    writeInput(dir / "sub" / "s.exr");
    struct Case {
        std::vector<std::string> args;
        const char* plate;  // a file that must come out untouched
    };
    const std::vector<Case> cases = {
        {{"in.1.exr", "in.1.exr"}, "in.1.exr"},
        {{"damaged.exr", "./damaged.exr"}, "damaged.exr"},
        {{"in.1.exr", "linked.exr"}, "in.1.exr"},
        {{"sub/s.exr", "alias/s.exr"}, "sub/s.exr"},
        {{"--frames", "1-8", "c.0002.exr", "c.%04d.exr"}, "c.0002.exr"},
        // Renumbered, frame 2 would be written as 2 again, frame 1 as the plate's number.
        {{"--frames", "1-4", "--start-number", "2", "c.0002.exr", "c.%04d.exr"}, "c.0002.exr"},
        {{"--frames", "1-2", "in.%d.exr", "in.#.exr"}, "in.2.exr"},
        {{"--skip-existing", "--frames", "1-2", "in.%d.exr", "in.#.exr"}, "in.2.exr"},
    };
    for (const Case& c : cases) {
        const std::string before = slurp(dir / c.plate);
        const auto filesBefore = files();
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find("would destroy what it is rendered from"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("cannot read"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(dir / c.plate), before) << c.plate;
        EXPECT_EQ(files(), filesBefore) << c.args.back();
    }
    // Output names that are not inputs of this run are fine, next to the plate as they are.
    const Result ok = run({"--frames", "3-4", "c.0002.exr", "c.%04d.exr"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::exists(dir / "c.0003.exr") && fs::exists(dir / "c.0004.exr"));
}

TEST_F(Farm, ThreadsFollowTheOptionOrTheCpusTheTaskMayUse)
{
    writeFrames({1});
    struct Case {
        std::vector<std::string> extra;
        int cpus;
        const char* said;
    };
    for (const Case& c :
         {Case{{"--threads", "3"}, 0, "rendering with 3 threads"}, Case{{}, 1, "rendering with 1 thread\n"},
          Case{{"--threads", "2"}, 1, "rendering with 2 threads"}}) {
        std::vector<std::string> args = {"-v"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"in.1.exr", "out.exr"});
        RunSetup setup;
        setup.cpus = c.cpus;
        const Result r = run(args, true, setup);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    for (const char* bad : {"0", "-1", "x", "4097"}) {
        const Result r = run({"--threads", bad, "in.1.exr", "out.exr"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--threads takes a whole number"), std::string::npos) << r.err;
    }
}

TEST_F(Farm, TheFilmEffectKeepsToTheThreadsItIsGiven)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    // The film look with every spatial stage on, over a short sequence: the effect's workers, the
    // reader, the writers and the image libraries' pools all count.
    const std::vector<std::string> common = {
        "--bundle", LUMBRA_PRODUCT_BUNDLE, "--chart", "--size", "960x540", "--frames", "1-4", "--preset",
        "1",        "chart.%04d.exr"};
    RunSetup counting = idleLibraryPoolsKeptSmall();
    std::vector<std::string> two = common;
    two.insert(two.begin(), {"--threads", "2"});
    const Result r = run(two, false, counting);
    ASSERT_EQ(r.status, 0) << r.err;
    // On one CPU, by default.
    counting.cpus = 1;
    const Result one = run(common, false, counting);
    ASSERT_EQ(one.status, 0) << one.err;
    const int peakTwo = r.peakThreads, peakOne = one.peakThreads;
    ASSERT_GT(peakOne, 0) << "the thread count was never seen";
    // The main thread, one reader, two writers, four that a library of OpenImageIO's starts when it
    // loads, and per allowed CPU up to two more (the effect's workers and the image libraries'
    // pools): without a limit, a pool the size of the machine was started.
    EXPECT_LE(peakTwo, 8 + 2 * 2) << "threads at once with --threads 2";
    EXPECT_LE(peakOne, 8 + 2 * 1) << "threads at once on one CPU";
}

// The same bound where the frames come from EXR files: the checks before the render open every
// input, and the first EXR opened makes OpenEXR's pool, which took the machine's processor count
// when the limit was only set after them.
TEST_F(Farm, ExrInputsKeepToTheThreadsToo)
{
    for (int f = 1; f <= 4; ++f)
        writeInput(dir / ("in." + std::to_string(f) + ".exr"), 0.1f * float(f));
    struct Case {
        std::vector<std::string> args;
        int cpus;  // 0: all of them
        int most;
    };
    for (const Case& c : {Case{{"--threads", "2", "--frames", "1-4", "in.%d.exr", "out.%04d.exr"}, 0, 8 + 2 * 2},
                          Case{{"--frames", "1-4", "in.%d.exr", "one.%04d.exr"}, 1, 8 + 2 * 1},
                          Case{{"--threads", "1", "in.1.exr", "single.exr"}, 0, 8 + 2 * 1}}) {
        RunSetup counting = idleLibraryPoolsKeptSmall();
        counting.cpus = c.cpus;
        const Result r = run(c.args, true, counting);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GT(r.peakThreads, 0) << "the thread count was never seen";
        EXPECT_LE(r.peakThreads, c.most) << c.args.back();
    }
}

}  // namespace
}  // namespace lumbra_test
