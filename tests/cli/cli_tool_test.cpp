// lumbra-render run as a program, against the host's test bundle (and the
// product bundle for --describe when it has been built).
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MiniJson.h"
#include "ToolFixture.h"
#include "cli/Chart.h"
#include "host/OpenCLDevice.h"

namespace fs = std::filesystem;

namespace {

using lumbra_test::Result;
using lumbra_test::Tool;

}  // namespace

// The picture has 12 pixels, 4 by 3, and every colour sample must come out exactly doubled at its
// own position, so a flip or a swap of channels would show as a wrong value.
TEST_F(Tool, RendersAFileKeepingOrientationAndAlpha)
{
    writeInput(dir / "in.exr");
    // The names are relative and the results are then looked for in dir, so the tool has to
    // resolve both files there.
    const Result r = run({"--set", "gain=2", "in.exr", "out.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    int nIn = 0, nOut = 0;
    const auto in = readPixels(dir / "in.exr", nIn), out = readPixels(dir / "out.exr", nOut);
    ASSERT_EQ(nOut, 3) << "RGB input gives RGB output";
    for (size_t p = 0; p < 12; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(out[p * 3 + c], 2 * in[p * 3 + c]) << p;
    // The whole folder listing is compared, so a temporary file left beside the output would fail
    // the test as well.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.exr", "out.exr"}));

    // RGBA input keeps its alpha.
    std::vector<float> rgba(4 * 3 * 4);
    // All 48 values differ. The alpha of pixel p is 0.01 * (4p + 3), so 0.03 for the first pixel
    // and 0.47 for the last; a gain of 2 wrongly applied to alpha would turn 0.03 into 0.06.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = 0.01f * float(i);
    auto o = OIIO::ImageOutput::create((dir / "alpha.exr").string());
    OIIO::ImageSpec spec(4, 3, 4, OIIO::TypeDesc::FLOAT);
    // OpenImageIO counts channels from 0, so 3 marks the fourth one as alpha in the file's
    // metadata.
    spec.alpha_channel = 3;
    ASSERT_TRUE(o->open((dir / "alpha.exr").string(), spec));
    ASSERT_TRUE(o->write_image(OIIO::TypeDesc::FLOAT, rgba.data()));
    // The file has to be finished on disk before the tool, a separate process, opens it.
    o->close();
    ASSERT_EQ(run({"--set", "gain=2", "alpha.exr", "alpha-out.exr"}).status, 0);
    const auto withAlpha = readPixels(dir / "alpha-out.exr", nOut);
    ASSERT_EQ(nOut, 4);
    for (size_t p = 0; p < 12; ++p)
        EXPECT_FLOAT_EQ(withAlpha[p * 4 + 3], rgba[p * 4 + 3]) << p;
}

// No option chooses a bit depth here: the extension alone gives 16 bits for PNG and 8 bits for
// JPEG. Only the PNG samples are compared by value, since JPEG compression is lossy.
TEST_F(Tool, QuantisesEightAndSixteenBitOutputsWithRounding)
{
    writeInput(dir / "in.exr");
    ASSERT_EQ(run({"--set", "gain=1.5", "in.exr", "out.png"}).status, 0);
    ASSERT_EQ(run({"--set", "gain=1.5", "in.exr", "out.jpg"}).status, 0);
    auto png = OIIO::ImageInput::open((dir / "out.png").string());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->spec().format, OIIO::TypeDesc::UINT16);
    ASSERT_EQ(png->spec().nchannels, 3);
    std::vector<unsigned short> px(4 * 3 * 3);
    // The arguments ask for subimage 0, mip level 0 and channels 0 up to but not including 3, in
    // the file's own sample type, so no conversion blurs the comparison.
    png->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT16, px.data());
    int n = 0;
    const auto in = readPixels(dir / "in.exr", n);
    for (size_t p = 0; p < 12; ++p)
        for (int c = 0; c < 3; ++c) {
            // The product is narrowed to float first, to match a render that works in floats, and
            // then capped at 1 because an integer file cannot hold more. An input of 0.8 gives 1.2
            // and so the full 65535.
            const double v = std::min(1.0, double(float(in[p * 3 + c] * 1.5)));
            // nearbyint rounds where a plain cast would truncate: 0.3 * 65535 is 19660.5, or a
            // hair off it in floats, and 0.7 of a step must go up to the next code, not down.
            EXPECT_EQ(px[p * 3 + c], (unsigned short)std::nearbyint(v * 65535)) << p << " " << c;
        }
    auto jpg = OIIO::ImageInput::open((dir / "out.jpg").string());
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->spec().format, OIIO::TypeDesc::UINT8);
}

TEST_F(Tool, FailedRenderPrintsThePluginsMessageAndWritesNothing)
{
    writeInput(dir / "in.exr");
    // The choice is set by its label here. A render that fails exits with 1, which keeps it apart
    // from the 2 given for bad arguments and unreadable files.
    const Result r = run({"--set", "gain=2", "--set", "mode=Fail", "in.exr", "out.exr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Host Test: asked to fail"), std::string::npos) << r.err;
    // The input alone may remain, so neither a partial nor an empty out.exr is accepted.
    EXPECT_EQ(files(), std::vector<std::string>{"in.exr"});
}

TEST_F(Tool, ShowsThePluginsPassingMessages)
{
    writeInput(dir / "in.exr");
    // A warning does not stop the render: the status stays 0 and the text goes to the error stream
    // behind a "Warning: " prefix.
    const Result r = run({"--set", "gain=2", "--set", "mode=Warn", "in.exr", "out.exr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: Host Test: a passing warning"), std::string::npos) << r.err;
}

TEST_F(Tool, BadArgumentsAndUnreadableFilesExitTwoAndWriteNothing)
{
    writeInput(dir / "in.exr");
    // The extension is right but the content is not, so this fails on reading the file, where
    // missing.exr fails on finding it.
    std::ofstream(dir / "junk.exr") << "not an image";
    // Each case breaks one rule: an input that is absent or no image, an unknown parameter, a
    // value that is no number, a label in the wrong case (Fail exists, fail does not), a press on
    // something that is not a button, an undo with nothing done, a frame range with names that
    // carry no number field, a number field without a frame range, an unknown output format, and
    // an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"missing.exr", "out.exr"},
        {"junk.exr", "out.exr"},
        {"--set", "nothing=1", "in.exr", "out.exr"},
        {"--set", "gain=lots", "in.exr", "out.exr"},
        {"--set", "mode=fail", "in.exr", "out.exr"},
        {"--press", "gain", "in.exr", "out.exr"},
        {"--undo", "in.exr", "out.exr"},
        {"--frames", "1-2", "in.exr", "out.exr"},
        {"in.exr", "out.%02d.exr"},
        {"in.exr", "out.unknownformat"},
        {"--wibble"},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1] << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
        // Checked after every case, so a stray output is pinned to the arguments that made it and
        // cannot spill over into the next case.
        EXPECT_EQ(files(), (std::vector<std::string>{"in.exr", "junk.exr"})) << args[0];
    }
    // Calls that name their own --bundle pass false as the second argument of run. A bundle that
    // does not exist counts as a bad argument too.
    const Result noBundle = run({"--bundle", (dir / "None.ofx.bundle").string(), "in.exr", "out.exr"}, false);
    EXPECT_EQ(noBundle.status, 2);
}

TEST_F(Tool, RendersANumberedSequenceWithProgress)
{
    for (int f = 1; f <= 3; ++f)
        writeInput(dir / ("in." + std::to_string(f) + ".exr"), float(f));
    // The two patterns are filled separately and may pad differently: frame 1 reads in.1.exr and
    // writes out.0001.exr.
    const Result r = run({"--frames", "1-3", "--set", "gain=2", "in.%d.exr", "out.%04d.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Progress is written to the error stream as done/total, so the last of three frames shows
    // 3/3.
    EXPECT_NE(r.err.find("3/3"), std::string::npos) << r.err;
    for (int f = 1; f <= 3; ++f) {
        int n = 0;
        const auto in = readPixels(dir / ("in." + std::to_string(f) + ".exr"), n);
        char name[32];
        std::snprintf(name, sizeof name, "out.%04d.exr", f);
        const auto out = readPixels(dir / name, n);
        // 36 floats are 4 * 3 pixels of 3 channels; the size is asserted first because the next
        // check indexes into the data.
        ASSERT_EQ(out.size(), 36u) << name;
        // One sample stands for the frame: index 16 is channel 1 of pixel 5, which is the second
        // pixel of the second row.
        EXPECT_FLOAT_EQ(out[3 * 5 + 1], 2 * in[3 * 5 + 1]) << name;
    }
    // A missing frame is found before anything is written.
    fs::remove(dir / "in.2.exr");
    // The outputs of the good run are cleared away, so that the listing below shows only what the
    // failing run leaves.
    for (int f = 1; f <= 3; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "out.%04d.exr", f);
        fs::remove(dir / name);
    }
    // The gap is in the middle on purpose. A tool that checked each frame only on reaching it
    // would already have written out.0001.exr.
    EXPECT_EQ(run({"--frames", "1-3", "in.%d.exr", "out.%04d.exr"}).status, 2);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.1.exr", "in.3.exr"}));
}

TEST_F(Tool, ChartRendersAtTheRequestedSize)
{
    // The chart takes the place of the input, so the single file name is the output. The size
    // reads width by height.
    const Result r = run({"--chart", "--size", "96x54", "--set", "gain=1", "chart.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto in = OIIO::ImageInput::open((dir / "chart.exr").string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, 96);
    EXPECT_EQ(in->spec().height, 54);
    EXPECT_EQ(in->spec().format, OIIO::TypeDesc::FLOAT);
}

TEST_F(Tool, EditsApplyInOrderAsUserActions)
{
    // Runs the edits, then turns the JSON dump into a map from parameter name to the first element
    // of its value. Parameters whose value is not an array are left out. The argument list is
    // taken by copy because two options are appended to it.
    auto dump = [&](std::vector<std::string> args) {
        args.push_back("--dump-instance");
        args.push_back("--json");
        const Result r = run(args);
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and so do not
        // compile in a lambda that returns one.
        EXPECT_EQ(r.status, 0) << r.err;
        minijson::Value v;
        EXPECT_TRUE(minijson::parse(r.out, v)) << r.out;
        std::map<std::string, double> values;
        if (const auto* ps = v.get("params"))
            for (const auto& p : ps->items)
                if (p.get("value")->kind == minijson::Value::Array)
                    values[p.get("name")->s] = p.get("value")->items[0].n;
        return values;
    };
    // gain above 3 makes the plug-in switch invert on: one step, undone and redone whole.
    auto v = dump({"--set", "gain=3.5"});
    EXPECT_EQ(v["gain"], 3.5);
    EXPECT_EQ(v["invert"], 1);
    // A single undo must bring back both values, which shows that the plug-in's own change to
    // invert was recorded in the same step as the user's change to gain.
    v = dump({"--set", "gain=3.5", "--undo"});
    EXPECT_EQ(v["gain"], 1);
    EXPECT_EQ(v["invert"], 0);
    v = dump({"--set", "gain=3.5", "--undo", "--redo"});
    EXPECT_EQ(v["gain"], 3.5);
    EXPECT_EQ(v["invert"], 1);
    // Order decides the result: the button resets the gain of 3.5 and the invert that came with
    // it, while mode is set after the press and keeps its value. The choice is given by index
    // here, not by label.
    v = dump({"--set", "gain=3.5", "--press", "btnReset", "--set", "mode=1"});
    EXPECT_EQ(v["gain"], 1);
    EXPECT_EQ(v["invert"], 0);
    EXPECT_EQ(v["mode"], 1);
}

TEST_F(Tool, DescribesAsOneJsonObject)
{
    const Result r = run({"--describe", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    minijson::Value v;
    ASSERT_TRUE(minijson::parse(r.out, v)) << r.out;
    const auto* label = v.get("plugin")->get("properties")->get("OfxPropLabel");
    ASSERT_TRUE(label);
    ASSERT_EQ(label->items.size(), 1u);
    EXPECT_EQ(label->items[0].s, "Host Test");
    // The identifier and version, as the text form's first line names them.
    ASSERT_TRUE(v.get("plugin")->get("identifier"));
    EXPECT_EQ(v.get("plugin")->get("identifier")->s, "com.lumbra.HostTest");
    ASSERT_TRUE(v.get("plugin")->get("version"));
    EXPECT_EQ(v.get("plugin")->get("version")->get("major")->n, 1.0);
    EXPECT_EQ(v.get("plugin")->get("version")->get("minor")->n, 2.0);
    // The text form joins the same two numbers as major.minor, hence 1.2.
    EXPECT_NE(run({"--describe"}).out.find("Plug-in com.lumbra.HostTest 1.2\n"), std::string::npos);
    const auto* contexts = v.get("contexts");
    // The members are read by position, so this also fixes the order in which the contexts are
    // written.
    ASSERT_EQ(contexts->members.size(), 2u);
    EXPECT_EQ(contexts->members[0].first, "filter");
    EXPECT_EQ(contexts->members[1].first, "general");
    const auto* filter = contexts->get("filter");
    ASSERT_EQ(filter->get("clips")->items.size(), 2u);
    EXPECT_EQ(filter->get("clips")->items[0].get("name")->s, "Source");
    std::vector<std::string> names;
    for (const auto& p : filter->get("params")->items)
        names.push_back(p.get("name")->s);
    // The list holds groups and buttons as well as values, in a fixed order. The checks below
    // reach gain as items[2] and rely on that order.
    EXPECT_EQ(names, (std::vector<std::string>{"Controls", "grpMain", "gain", "invert", "mode", "btnReset"}));
    const auto* gain = filter->get("params")->items[2].get("properties");
    EXPECT_EQ(filter->get("params")->items[2].get("type")->s, "OfxParamTypeDouble");
    // The default of 1 is the value the undo test returns to, and the maximum of 4 leaves room for
    // its 3.5.
    EXPECT_EQ(gain->get("OfxParamPropDefault")->items[0].n, 1.0);
    EXPECT_EQ(gain->get("OfxParamPropMax")->items[0].n, 4.0);
    EXPECT_EQ(gain->get("OfxParamPropParent")->items[0].s, "grpMain");
    // Beside every property object, the names of the properties the effect left to the host.
    auto defaulted = [](const minijson::Value* owner) {
        std::set<std::string> names;
        const auto* list = owner->get("hostDefaulted");
        EXPECT_TRUE(list) << "no hostDefaulted array";
        // The failed expectation above does not leave the lambda, so this return is what keeps a
        // null list from being read.
        if (!list)
            return names;
        for (const auto& item : list->items) {
            EXPECT_TRUE(owner->get("properties")->get(item.s)) << item.s << " is not a property";
            names.insert(item.s);
        }
        return names;
    };
    const auto pluginDefaults = defaulted(v.get("plugin"));
    // The label was given by the effect and must not be listed, while the type was left to the
    // host and must be. Testing both ways catches a list that is empty as well as one that names
    // everything.
    EXPECT_TRUE(pluginDefaults.count("OfxPropType"));
    EXPECT_FALSE(pluginDefaults.count("OfxPropLabel"));
    const auto gainDefaults = defaulted(&filter->get("params")->items[2]);
    EXPECT_FALSE(gainDefaults.count("OfxParamPropDefault"));
    EXPECT_FALSE(gainDefaults.count("OfxParamPropMax"));
    EXPECT_TRUE(gainDefaults.count("OfxParamPropSecret"));
    EXPECT_TRUE(defaulted(&filter->get("clips")->items[0]).count("OfxPropType"));

    // Naming a context narrows the output to that one, where the run without it gave both.
    const Result one = run({"--describe", "--json", "--context", "general"});
    ASSERT_EQ(one.status, 0);
    minijson::Value g;
    ASSERT_TRUE(minijson::parse(one.out, g));
    ASSERT_EQ(g.get("contexts")->members.size(), 1u);
    EXPECT_EQ(g.get("contexts")->members[0].first, "general");
}

TEST_F(Tool, DescribesTheProductBundleCompletely)
{
    // An OFX bundle is a folder, so its presence is tested as one; without it the test is skipped
    // and does not fail.
    if (!fs::is_directory(LUMBRA_PRODUCT_BUNDLE))
        GTEST_SKIP() << "the product bundle is not built";
    const Result r = run({"--bundle", LUMBRA_PRODUCT_BUNDLE, "--describe", "--json"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    minijson::Value v;
    ASSERT_TRUE(minijson::parse(r.out, v));
    const auto* params = v.get("contexts")->get("filter")->get("params");
    ASSERT_TRUE(params);
    // A loose lower bound, so that adding or removing a few parameters does not break the test.
    EXPECT_GT(params->items.size(), 50u);
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
}

// The pixel aspect of the input reaches the host, which gives the output the same, and the output
// file records it, in every format that has a place for it; square pixels stay unrecorded.
TEST_F(Tool, KeepsTheInputPixelAspectInFormatsThatRecordIt)
{
    struct Case {
        const char* name;
        float aspect;
    } cases[] = {
        {"wide.exr", 2.0f}, {"narrow.exr", 0.9f}, {"wide.tif", 2.0f}, {"wide.dpx", 2.0f}, {"square.exr", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = (dir / c.name).string(), out = (dir / ("out_" + std::string(c.name))).string();
        OIIO::ImageSpec spec(8, 4, 3, OIIO::TypeDesc::UINT16);
        // The square case carries no attribute at all, so the tool has to take a missing aspect as
        // 1.
        if (c.aspect != 1.0f)
            spec.attribute("PixelAspectRatio", c.aspect);
        std::vector<unsigned short> px(8 * 4 * 3, 20000);
        auto file = OIIO::ImageOutput::create(in);
        // The chain stops at the first failure, so a null file is not used, and close is part of
        // it because the tool needs the completed file.
        ASSERT_TRUE(file && file->open(in, spec) && file->write_image(OIIO::TypeDesc::UINT16, px.data()) &&
                    file->close());
        const Result r = run({"--set", "gain=1", in, out});
        ASSERT_EQ(r.status, 0) << r.err;
        auto result = OIIO::ImageInput::open(out);
        ASSERT_TRUE(result);
        // The fallback of 1 stands in when the output has no record, which is what the square case
        // expects. The small tolerance allows for formats that store the ratio in another form.
        EXPECT_NEAR(result->spec().get_float_attribute("PixelAspectRatio", 1.0f), c.aspect, 1e-6);
    }
}

// The file's pixel aspect reaches the effect: a light that is round in the picture of an
// anamorphic EXR (pixel aspect 2) gets a glow half as wide in pixels as the same pixels read as
// square, as tall as theirs, and the output file keeps the aspect.
TEST_F(Tool, PassesTheFilesPixelAspectToTheEffect)
{
    if (!fs::is_directory(LUMBRA_PRODUCT_BUNDLE))
        GTEST_SKIP() << "the product bundle is not built";
    const int w = 480, h = 160, cx = 240, cy = 80;
    std::vector<float> px(size_t(w) * h * 4, 0.15f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Columns count double, so the light reaches 3 columns and 6 rows from the centre: 7
            // by 13 pixels, round at an aspect of 2 and a tall ellipse at 1.
            const double dx = (x - cx) * 2.0, dy = y - cy;
            if (dx * dx + dy * dy <= 36.0)
                std::fill_n(&px[(size_t(y) * w + x) * 4], 3, 0.95f);
        }
    // The grey fill above also went into alpha, and the light left it alone, so alpha is made
    // opaque here for every pixel.
    for (size_t i = 3; i < px.size(); i += 4)
        px[i] = 1.0f;
    // Both files hold the same pixels and differ only in the recorded aspect, so any difference in
    // the glow comes from that.
    for (float par : {1.0f, 2.0f}) {
        OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::FLOAT);
        spec.attribute("PixelAspectRatio", par);
        auto out = OIIO::ImageOutput::create("exr");
        const std::string name = (dir / ("par" + std::to_string(int(par)) + ".exr")).string();
        ASSERT_TRUE(out && out->open(name, spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close());
    }
    // Per aspect: the farthest column and row from the light where the glow adds at least 0.01.
    struct Extent {
        int columns = 0, rows = 0;
    };
    // Renders the input with and without halation and measures where the two results differ. Each
    // call overwrites on.exr and off.exr.
    auto glow = [&](const std::string& input) {
        // Grain is off in both renders, so that what remains between them is the halation alone.
        const std::vector<std::string> common = {"--bundle", LUMBRA_PRODUCT_BUNDLE, "--set", "enableFilmGrain=off",
                                                 "--set",    "halationBlurAmt=30"};
        std::vector<std::string> on = common, off = common;
        on.insert(on.end(), {input, "on.exr"});
        off.insert(off.end(), {"--set", "enableHalation=off", input, "off.exr"});
        EXPECT_EQ(run(on, false).status, 0);
        EXPECT_EQ(run(off, false).status, 0);
        int n = 0;
        const auto a = readPixels(dir / "on.exr", n), b = readPixels(dir / "off.exr", n);
        Extent e;
        // After a failed render the lookups below could run past the end. The zero extents
        // returned here then fail the check on square.rows.
        if (a.size() != px.size() || b.size() != px.size())
            return e;
        // Only the first channel is compared, which is enough to find the reach of the glow.
        auto diff = [&](int x, int row) {
            return std::fabs(a[(size_t(row) * w + x) * 4] - b[(size_t(row) * w + x) * 4]);
        };
        // Only the row through the light's centre is scanned, and below it the column through the
        // centre. The farthest hit counts, on either side.
        for (int x = 0; x < w; ++x)
            if (diff(x, cy) > 0.01f)
                e.columns = std::max(e.columns, std::abs(x - cx));
        for (int row = 0; row < h; ++row)
            if (diff(cx, row) > 0.01f)
                e.rows = std::max(e.rows, std::abs(row - cy));
        return e;
    };
    const Extent square = glow("par1.exr");
    // The aspect has to be read now, because the next call to glow replaces on.exr.
    auto in = OIIO::ImageInput::open((dir / "on.exr").string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_float_attribute("PixelAspectRatio", 1.0f), 1.0f);
    const Extent wide = glow("par2.exr");
    in = OIIO::ImageInput::open((dir / "on.exr").string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_float_attribute("PixelAspectRatio", 1.0f), 2.0f);
    // The light itself reaches 6 rows, so this demands a glow that goes clearly beyond it; without
    // one the comparisons below would prove little.
    ASSERT_GT(square.rows, 12);
    // Height must not depend on the aspect. For the width, a square reach of 23 columns has 20
    // beyond the light, so the wide one should be about 3 + 10 = 13.
    EXPECT_NEAR(wide.rows, square.rows, 1);
    // The light spans 3 columns either way; only the glow beyond it narrows.
    EXPECT_NEAR(wide.columns - 3, (square.columns - 3) / 2.0, 1.5) << wide.columns << " against " << square.columns;
}

TEST_F(Tool, RendersTheChartThroughTheProductBundle)
{
    if (!fs::is_directory(LUMBRA_PRODUCT_BUNDLE))
        GTEST_SKIP() << "the product bundle is not built";
    const std::string bundle = LUMBRA_PRODUCT_BUNDLE;
    // Bypassed, the output is the chart itself, bit for bit and the right way up.
    Result r = run({"--bundle", bundle, "--chart", "--size", "64x36", "--set", "bypass=on", "raw.exr"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
    int n = 0;
    const auto raw = readPixels(dir / "raw.exr", n);
    // The expected pixels are made in this process by the chart function itself, not read back
    // from a file.
    const auto chart = lumbra::cli::makeChart(64, 36);
    ASSERT_EQ(n, 3) << "the chart has no alpha";
    ASSERT_EQ(raw.size(), size_t(64) * 36 * 3);
    // The file's rows run from the top and the chart's from the bottom, so row 0 is compared with
    // y = 35. ASSERT stops at the first mismatch, where EXPECT could print thousands.
    for (int row = 0; row < 36; ++row)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(raw[(size_t(row) * 64 + x) * 3 + c], chart.at(x, 35 - row)[c]) << x << "," << row;
    // With the default look every pixel comes out finite and the tool reports no refused call.
    r = run({"--bundle", bundle, "--chart", "--size", "64x36", "look.exr"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
    const auto look = readPixels(dir / "look.exr", n);
    ASSERT_EQ(look.size(), raw.size());
    for (float v : look)
        ASSERT_TRUE(std::isfinite(v));
    // An effect that did nothing would pass the checks above, so the look also has to change the
    // picture.
    EXPECT_NE(look, raw);
}

TEST_F(Tool, GpuRendersOnTheChosenOpenCLDeviceAndABadChoiceIsABadArgument)
{
    // The OpenCL loader reads its drivers from this folder: an empty one is a machine without OpenCL.
    const std::vector<std::pair<std::string, std::string>> noOpenCL = {{"OCL_ICD_VENDORS", (dir / "none").string()}};
    // This folder is why the listing below expects "none", and nothing else, to be there.
    fs::create_directories(dir / "none");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--gpu", "--chart", "--size", "8x8", "a.exr"},
                                                 std::vector<std::string>{"--list", "gpus"}}) {
        // The third argument gives the environment variables for this run. Rendering and listing
        // must both report the lack of OpenCL as a bad request, with status 2.
        const Result r = run(args, true, {noOpenCL});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("no OpenCL platform"), std::string::npos) << r.err;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"none"});
    // A device is chosen by a whole number from 0 up, so a word, a negative number and a fraction
    // are turned down.
    for (const char* bad : {"x", "-1", "1.5"})
        EXPECT_EQ(run({"--gpu-device", bad, "--chart", "a.exr"}).status, 2) << bad;

    std::string why;
    // The names come straight from the host's own class, as the reference for what the tool
    // prints. The checks from here on need a real device.
    const std::vector<std::string> devices = lumbra::host::OpenCLDevice::list(why);
    if (devices.empty())
        GTEST_SKIP() << "no OpenCL here: " << why;
    const Result list = run({"--list", "gpus"});
    EXPECT_EQ(list.status, 0) << list.err;
    // rfind with position 0 matches only at the very start, so this tests that the output begins
    // with device 0 on a line of its own.
    EXPECT_EQ(list.out.rfind("0: " + devices[0] + "\n", 0), 0u) << list.out;
    // With --gpu and no --gpu-device, the tool is expected to take device 0 and say so.
    const Result r = run({"--gpu", "--chart", "--size", "16x8", "--set", "gain=1", "chart.exr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("rendering on OpenCL device 0: " + devices[0]), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "chart.exr"));
    // Devices count from 0, so the number of devices is the first index that does not exist: with
    // two devices, 0 and 1 are valid and 2 is refused.
    const Result missing = run({"--gpu-device", std::to_string(devices.size()), "--chart", "b.exr"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no OpenCL device " + std::to_string(devices.size())), std::string::npos) << missing.err;
}

TEST_F(Tool, GpuRendersTheChartAndEveryLookPresetAsTheCpuDoes)
{
    if (!fs::is_directory(LUMBRA_PRODUCT_BUNDLE))
        GTEST_SKIP() << "the product bundle is not built";
    std::string why;
    if (lumbra::host::OpenCLDevice::list(why).empty())
        GTEST_SKIP() << "no OpenCL here: " << why;
    const std::string bundle = LUMBRA_PRODUCT_BUNDLE;
    for (const char* preset : {"0", "1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string("preset ") + preset);
        // Both names are reused for every preset. The status is asserted after each run, so a
        // failed render cannot leave the previous preset's file to be compared.
        for (const char* out : {"cpu.exr", "gpu.exr"}) {
            std::vector<std::string> args = {"--bundle", bundle, "--chart", "--size", "96x54", "--preset", preset, out};
            if (std::string(out) == "gpu.exr")
                args.insert(args.begin(), "--gpu");
            const Result r = run(args, false);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        int n = 0, m = 0;
        const auto cpu = readPixels(dir / "cpu.exr", n), gpu = readPixels(dir / "gpu.exr", m);
        ASSERT_EQ(n, m);
        ASSERT_EQ(cpu.size(), gpu.size());
        // The tolerance is absolute up to a value of 1 and relative above it: 2e-4 at 0.5, but
        // 8e-4 at 4.
        for (size_t i = 0; i < cpu.size(); ++i)
            ASSERT_NEAR(gpu[i], cpu[i], 2e-4 * std::max(1.0f, std::fabs(cpu[i]))) << "float " << i;
    }
}

// A tiled file is read a row of tiles at a time: one whose picture spans several strips, ends in a
// part row of tiles and sits at an offset data window renders as the same pixels in scan lines.
TEST_F(Tool, TiledFilesRenderAsTheirScanLines)
{
    // Neither side is a multiple of the 16-pixel tile: 37 columns take three tiles with 5 columns
    // in the last, and 150 rows take nine full rows of tiles and a part row of 6.
    const int w = 37, h = 150;
    std::vector<float> px(size_t(w) * h * 3);
    // Neighbouring samples differ widely and the pattern repeats only after 1000 floats, so a tile
    // or strip put in the wrong place changes the result.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0.05f + 0.9f * float((i * 7919) % 1000) / 1000.0f;
    for (const char* name : {"lines.exr", "tiles.exr"}) {
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
        // The picture starts at column 3, row 5 of a 43 by 160 frame, which leaves a margin of 3
        // columns and 5 rows on each side.
        spec.x = 3, spec.y = 5;
        spec.full_width = w + 6, spec.full_height = h + 10;
        if (std::string(name) == "tiles.exr")
            spec.tile_width = spec.tile_height = 16;
        const std::string path = (dir / name).string();
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out && out->open(path, spec)) << name;
        // The buffer is in scan-line order for both files; OpenImageIO cuts it into tiles itself
        // when the spec asks for them.
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data())) << out->geterror();
        out->close();
    }
    for (const char* input : {"lines.exr", "tiles.exr"}) {
        const Result r = run({input, std::string("out-") + input});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    int lineChannels = 0, tileChannels = 0;
    const std::vector<float> lines = readPixels(dir / "out-lines.exr", lineChannels);
    const std::vector<float> tiles = readPixels(dir / "out-tiles.exr", tileChannels);
    EXPECT_EQ(tileChannels, lineChannels);
    // Equal sizes are needed before memcmp, which reads the same number of bytes from both, and
    // the check for empty keeps two failed reads from passing as equal.
    ASSERT_EQ(lines.size(), tiles.size());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::memcmp(lines.data(), tiles.data(), lines.size() * sizeof(float)), 0);
}
