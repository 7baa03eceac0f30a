// lumbra-render in a pipeline, through the product bundle: the command line's
// answers, output headers and depths, saved looks and movie input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"
#include "cli/Options.h"
#include "cli/Provenance.h"

namespace fs = std::filesystem;
using lumbra_test::Result;
using lumbra_test::Tool;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro written directly in
// the test body; inside a helper it would leave only the helper. Tests that call product() put it
// first, so without the bundle they are reported as skipped rather than failed.
#define NEEDS_PRODUCT()                                                                                                \
    if (!productBuilt())                                                                                               \
    GTEST_SKIP() << "the product bundle is not built"

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads only the header of the file. A file that cannot be opened records a failure and yields a
// default spec, so the caller's comparisons fail too but no null reader is dereferenced.
OIIO::ImageSpec header(const fs::path& p)
{
    auto in = OIIO::ImageInput::open(p.string());
    EXPECT_TRUE(in) << p;
    return in ? in->spec() : OIIO::ImageSpec();
}

}  // namespace

// One table drives the whole test: each row is a separate run of the tool, checked for its exit
// status and for text fragments on both streams. The rows share one directory, and several of them
// read the in.exr that the first run writes.
TEST_F(Tool, CommandLineAnswers)
{
    NEEDS_PRODUCT();
    ASSERT_EQ(product({"--chart", "--size", "32x18", "--set", "bypass=on", "in.exr"}).status, 0);
    // Fragments are searched for anywhere in the stream, so a row pins only the wording it names.
    // The default on notErr lets rows without forbidden text leave the last braces out.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out, err;  // fragments expected on standard output and error
        std::vector<std::string> notErr = {};
    };
    // Leading blanks and a closing newline in a fragment pin the column and the end of the line,
    // so "500T" cannot match a longer label. Percentages are cut, not rounded: frame 2 of 3 is
    // 66.67 and must read 66%. Standard error is captured here, so progress comes as separate
    // lines and a carriage return is forbidden. The width 4294967297 is 2^32 + 1; a parser that
    // wrapped to 32 bits would take it for 1 and accept it.
    const std::vector<Case> cases = {
        {{"--version"}, 0, {"lumbra-render 1."}, {}},
        {{"--list", "presets"}, 0, {" 2  Kodak 500T Tungsten Night\n", " 0  Custom / Manual  (default)"}, {}},
        {{"--list", "stocks"}, 0, {" 1  250D  (default)\n", " 2  500T\n"}, {}},
        {{"--list", "prints"},
         0,
         {" 3  Kodak 2383 Film Print  (default)\n", "11  PFE Fujifilm 3510 D65 (Rec709)\n"},
         {}},
        {{"--list", "inputs"}, 0, {" 1  Sony S-Log3 / S-Gamut3.Cine -> ARRI LogC3\n"}, {}},
        {{"--list", "params"}, 0, {"grainStrength  Double  default 0.58  range 0 to ", "    1  250D\n"}, {}},
        {{"--list", "param"}, 2, {}, {"did you mean \"params\"?"}},
        {{"--set", "grainStrenth=1", "--dump-instance"},
         2,
         {},
         {"no parameter \"grainStrenth\"; did you mean \"grainStrength\""}},
        {{"--set", "filmStockLut=500", "--dump-instance"}, 2, {}, {"options:\n  0  250D Cold\n  1  250D\n  2  500T\n"}},
        {{"--preset", "Kodak 500T", "--dump-instance"}, 2, {}, {"did you mean \"Kodak 500T Tungsten Night\""}},
        {{"--press", "btnResetAl", "--dump-instance"}, 2, {}, {"did you mean \"btnResetAll\""}},
        {{"--frmaes", "1-2"}, 2, {}, {"unknown option --frmaes; did you mean \"--frames\"?"}},
        {{"--depth", "int10", "in.exr", "o.dpx"},
         2,
         {},
         {"--depth takes half, float, uint8, uint10, uint12 or uint16"}},
        {{"--set", "masterMix=5", "--dump-instance"},
         0,
         {"masterMix = 1\n"},
         {"note: masterMix 5 is outside its range 0 to 1; clamped to 1"}},
        {{"-q", "--set", "masterMix=5", "--dump-instance"}, 0, {"masterMix = 1\n"}, {}, {"note:"}},
        {{"-q", "-v", "--dump-instance"}, 2, {}, {"--quiet and --verbose exclude each other"}},
        {{"-v", "in.exr", "v.exr"}, 0, {}, {"lumbra-render: wrote v.exr (3 channels, float, Rec709)"}},
        {{"-v", "in.exr", "v.dpx"}, 0, {}, {"lumbra-render: wrote v.dpx (3 channels, uint10, Rec709)"}},
        {{"-v", "--depth", "uint12", "in.exr", "v12.dpx"}, 0, {}, {"wrote v12.dpx (3 channels, uint12, Rec709)"}},
        {{"--frames", "1-3", "in.exr", "seq.####.exr"},
         0,
         {},
         {"note: in.exr is a single image: it is rendered again for each of the 3 frames",
          "lumbra-render: frame 1 (1/3, 33%), ", " fps, ", " left\nlumbra-render: frame 2 (2/3, 66%)",
          "frame 3 (3/3, 100%)"},
         {"\r"}},
        {{"--frames", "1-2", "in.exr", "wide.%010d.exr"}, 2, {}, {"wider than 9 digits"}},
        {{"--frames", "1-2", "in.exr", "wide.##########.exr"}, 2, {}, {"wider than 9 digits"}},
        {{"--frames", "1-2", "in.exr", "wide.%4294967297d.exr"}, 2, {}, {"wider than 9 digits"}},
        {{"--compression", "piz", "in.exr", "o.png"}, 2, {}, {"--compression goes with EXR output"}},
    };
    // The checks in this loop are EXPECTs, so one wrong row does not hide the rows after it. The
    // joined arguments go into each message, because a failure would otherwise not say which row
    // it came from.
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        const Result r = product(c.args);
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        for (const auto& f : c.out)
            EXPECT_TRUE(contains(r.out, f)) << line << "\nmissing: " << f << "\nin: " << r.out;
        for (const auto& f : c.err)
            EXPECT_TRUE(contains(r.err, f)) << line << "\nmissing: " << f << "\nin: " << r.err;
        for (const auto& f : c.notErr)
            EXPECT_FALSE(contains(r.err, f)) << line << "\nunexpected: " << f << "\nin: " << r.err;
    }
    // The numbered frames of both pattern kinds landed where their widths say.
    for (const char* name : {"seq.0001.exr", "seq.0002.exr", "seq.0003.exr"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    // The row with the unknown depth int10 names o.dpx as its output; a refused command line must
    // leave no file behind.
    EXPECT_FALSE(fs::exists(dir / "o.dpx"));
}

// Goes through run() and needs no product bundle, so this test is not skipped when the bundle is
// missing. It walks the parser's own option table, which makes an option added there without help
// text fail here.
TEST_F(Tool, HelpExplainsEveryOptionAndTheExitStatuses)
{
    const Result r = run({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const auto& o : lumbra::cli::optionTable()) {
        // Builds the text the help must show: two blanks, then "alias, name", or the name alone
        // when alias is null.
        const size_t at = r.out.find(std::string("  ") + (o.alias ? o.alias + std::string(", ") : "") + o.name);
        // Must stop the test: substr() below throws when it is given npos as its start.
        ASSERT_NE(at, std::string::npos) << o.name;
        // The explanation follows the option on its line or the next.
        const size_t end = r.out.find('\n', r.out.find('\n', at) + 1);
        // The slice runs from the option to the end of the following line. It must be over 30
        // characters longer than the name, so an option listed without an explanation fails unless
        // the next line happens to fill the gap.
        EXPECT_GT(r.out.substr(at, end - at).size(), std::string(o.name).size() + 30) << o.name;
    }
    for (const char* row :
         {"  0   done\n", "  1   the render failed or memory ran out\n", "  2   bad arguments or unreadable input\n",
          "  3   an output could not be written\n", "a signal (SIGINT, SIGTERM, SIGHUP) ends the tool by that signal"})
        EXPECT_TRUE(contains(r.out, row)) << row;
}

namespace {

// The x, y pairs of red, green, blue and white, in the order the EXR chromaticities attribute
// stores them. The bypass case below expects exactly these values back.
constexpr float kP3Xy[8] = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};

// An 8x6 half EXR whose data window is 6x4 at (2, 1), with the metadata a camera file brings.
void writeCameraFile(const fs::path& p)
{
    // The spec's own size is the data window; the full_ fields on the next line give the display
    // window. The data window covers x 2 to 7 and y 1 to 4, so its offset and size both differ
    // from the display window's and a mix-up of the two shows.
    OIIO::ImageSpec spec(6, 4, 3, OIIO::TypeDesc::HALF);
    spec.x = 2, spec.y = 1, spec.full_x = 0, spec.full_y = 0, spec.full_width = 8, spec.full_height = 6;
    const unsigned timecode[2] = {0x01020304u, 0u};
    spec.attribute("smpte:TimeCode", OIIO::TypeDesc::TypeTimeCode, timecode);
    // A rational is a pair of ints, here 24000/1001 or about 23.976. The temporary vector lives
    // until the end of this statement, which is long enough because the spec copies the value.
    spec.attribute("FramesPerSecond", OIIO::TypeDesc::TypeRational, std::vector<int>{24000, 1001}.data());
    spec.attribute("cameraMake", "Lumbra Test Camera");
    spec.attribute("lensModel", "50mm");
    // The minimal host test relies on this ratio differing from 1: it is what gets the file
    // refused there.
    spec.attribute("PixelAspectRatio", 2.0f);
    spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), kP3Xy);
    // The values repeat every 17 samples and run from 0.2 to 0.2 + 0.02 * 16 = 0.52.
    std::vector<float> px(6 * 4 * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0.2f + 0.02f * float(i % 17);
    auto out = OIIO::ImageOutput::create(p.string());
    // ASSERT needs a function returning void and leaves only this helper. After a failure here the
    // calling test still goes on.
    ASSERT_TRUE(out && out->open(p.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    out->close();
}

// Gives the attribute's values as a copy, or an empty vector when it is missing or not float, so a
// comparison with expected values fails cleanly. The count is array length times components per
// element: float[8] gives 8 * 1.
std::vector<float> floats(const OIIO::ImageSpec& s, const char* name)
{
    const OIIO::ParamValue* p = s.find_attribute(name);
    if (!p || p->type().basetype != OIIO::TypeDesc::FLOAT)
        return {};
    const float* f = static_cast<const float*>(p->data());
    return std::vector<float>(f, f + p->type().numelements() * p->type().aggregate);
}

}  // namespace

// Renders one camera file in four states to five formats, 20 files in all, and checks that each
// header describes the pixels in the way its format allows. The EXR of the "print" state is then
// reused to check what is carried over from the source.
TEST_F(Tool, OutputHeadersSayWhatThePixelsHold)
{
    NEEDS_PRODUCT();
    writeCameraFile(dir / "cam.exr");
    // Both lists use the order of kP3Xy and are compared exactly, so they must hold the very
    // floats the tool writes.
    const std::vector<float> rec709 = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    const std::vector<float> awg3 = {0.6840f, 0.3130f, 0.2210f, 0.8480f, 0.0861f, -0.1020f, 0.3127f, 0.3290f};
    const std::vector<float> p3(kP3Xy, kP3Xy + 8);
    // An empty colorSpace marks the bypass state, where the pixels keep the source's encoding; the
    // checks below branch on it.
    struct State {
        const char* name;
        std::vector<std::string> edits;
        std::string colorSpace;  // OpenColorIO-style name, "" for the source's own
        std::string oiioName;    // what OpenImageIO calls it
        bool blended;
    };
    const std::string display = "Rec.1886 Rec.709 - Display";
    // With masterMix at 0.5 the result is part source and part look. It still carries the
    // display's name, and only the blended flag tells it from "print".
    const std::vector<State> states = {
        {"print", {"--set", "grainStrength=0.25"}, display, "Rec709", false},
        {"log", {"--set", "enablePrintOdt=off"}, "ARRI LogC3 (EI800)", "ARRI LogC3 (EI800)", false},
        {"bypass", {"--set", "bypass=on"}, "", "", false},
        {"mixed", {"--set", "masterMix=0.5"}, display, "Rec709", true},
    };
    for (const State& st : states)
        for (const char* ext : {"exr", "png", "tif", "jpg", "dpx"}) {
            const std::string out = std::string(st.name) + "." + ext, what = out;
            std::vector<std::string> args = st.edits;
            args.insert(args.end(), {"cam.exr", out});
            const Result r = product(args);
            ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
            const OIIO::ImageSpec h = header(dir / out);
            // A std::string, since comparing ext itself with a literal would compare pointers.
            const std::string ext_ = ext;
            const std::string look = h.get_string_attribute("lumbra:look");
            const std::string description = h.get_string_attribute("ImageDescription");
            if (ext_ == "exr") {
                // Bypass must pass on the P3 primaries of cam.exr, the display states give
                // Rec.709, and what remains is the log state with its wide gamut.
                EXPECT_EQ(floats(h, "chromaticities"), st.colorSpace.empty()      ? p3
                                                       : st.colorSpace == display ? rec709
                                                                                  : awg3)
                    << what;
                // An absent attribute also reads as an empty string, which is what the bypass
                // state expects.
                EXPECT_EQ(h.get_string_attribute("lumbra:colorSpace"), st.colorSpace) << what;
                EXPECT_EQ(h.get_int_attribute("lumbra:blended"), st.blended ? 1 : 0) << what;
                EXPECT_EQ(h.format, OIIO::TypeDesc::HALF) << what << ": half in, half out";
            } else if (ext_ == "png") {
                EXPECT_EQ(h.get_string_attribute("oiio:ColorSpace"), st.colorSpace.empty() ? "Linear" : st.oiioName)
                    << what;
            } else if (ext_ == "dpx") {
                // The source is half float, yet DPX gets ten bits unless a depth is asked for.
                EXPECT_EQ(h.get_int_attribute("oiio:BitsPerSample"), 10) << what;
                if (!st.colorSpace.empty()) {
                    const bool shown = st.colorSpace == display;
                    // The DPX header has a code for Rec.709 but none for the log encoding. That
                    // one is marked user defined, and its name goes into the description checked
                    // below.
                    EXPECT_EQ(h.get_string_attribute("dpx:Transfer"), shown ? "ITU-R 709-4" : "User defined") << what;
                    EXPECT_EQ(h.get_string_attribute("dpx:Colorimetric"), shown ? "ITU-R 709-4" : "User defined")
                        << what;
                    EXPECT_EQ(description, st.colorSpace) << what;
                }
            } else if (ext_ == "jpg" && !st.colorSpace.empty()) {
                // 65535 is Exif's value for an uncalibrated colour space.
                EXPECT_EQ(h.get_int_attribute("Exif:ColorSpace"), 65535) << what << ": neither encoding is sRGB";
            }
            // The opening expected of TIFF and JPEG descriptions. For log.tif it is
            // "lumbra:colorSpace ARRI LogC3 (EI800); lumbra:look {"version": 1"; for bypass.tif it
            // starts at "lumbra:look".
            const std::string described =
                (st.colorSpace.empty() || ext_ == "dpx" ? "" : "lumbra:colorSpace " + st.colorSpace + "; ") +
                "lumbra:look {\"version\": 1";
            if (ext_ == "exr" || ext_ == "png") {
                EXPECT_TRUE(contains(look, "{\"version\": 1, \"params\": {")) << what << ": " << look;
            } else if (ext_ == "dpx") {
                // value_or turns a missing or unreadable look into an empty string, so the check
                // fails with a message instead of throwing.
                EXPECT_TRUE(
                    contains(lumbra::cli::lookFromDpxUserData(h).value_or(""), "{\"version\": 1, \"params\": {"))
                    << what;
            } else {
                // rfind with position 0 can match only at the start, so this tests for a prefix.
                EXPECT_TRUE(description.rfind(described, 0) == 0) << what << ": " << description;
            }
            // DPX keeps the whole look in its user-data block.
            if (st.name == std::string("print")) {
                // Each format keeps the look in a different place, so all three are joined before
                // the search. Only the "print" state sets this value.
                EXPECT_TRUE(contains(look + description + lumbra::cli::lookFromDpxUserData(h).value_or(""),
                                     "\"grainStrength\": 0.25"))
                    << what;
            }
            EXPECT_EQ(h.nchannels, 3) << what;
        }

    // EXR to EXR keeps the camera's metadata and both windows.
    const OIIO::ImageSpec in = header(dir / "cam.exr"), out = header(dir / "print.exr");
    // These numbers are the windows set in writeCameraFile.
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(out.width, 6);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(out.full_x, 0);
    EXPECT_EQ(out.full_width, 8);
    EXPECT_EQ(out.full_height, 6);
    for (const char* name : {"smpte:TimeCode", "FramesPerSecond", "cameraMake", "lensModel", "PixelAspectRatio"}) {
        ASSERT_TRUE(in.find_attribute(name)) << name;
        // Compares the values as text, so one line serves the time code, the rational, the strings
        // and the float alike.
        EXPECT_EQ(out.metadata_val(*out.find_attribute(name)), in.metadata_val(*in.find_attribute(name))) << name;
    }
}

TEST_F(Tool, DepthAndCompressionByChoice)
{
    NEEDS_PRODUCT();
    ASSERT_EQ(product({"--chart", "--size", "40x20", "chart.exr"}).status, 0);
    // Zero bits or an empty compression means that property is not checked for the row.
    struct Case {
        std::vector<std::string> args;
        OIIO::TypeDesc format;
        int bits;
        std::string compression;
    };
    // OpenImageIO hands 10 and 12 bit DPX samples out as 16 bit, so the format alone cannot tell
    // them apart and the bit count is checked as well. The rows without --depth show the defaults:
    // a float source stays float in EXR and becomes ten bits in DPX.
    const std::vector<Case> cases = {
        {{"chart.exr", "float.exr"}, OIIO::TypeDesc::FLOAT, 0, "zip"},
        {{"--depth", "half", "--compression", "piz", "chart.exr", "half.exr"}, OIIO::TypeDesc::HALF, 0, "piz"},
        {{"--compression", "dwaa", "chart.exr", "dwaa.exr"}, OIIO::TypeDesc::FLOAT, 0, "dwaa"},
        {{"chart.exr", "ten.dpx"}, OIIO::TypeDesc::UINT16, 10, ""},
        {{"--depth", "uint12", "chart.exr", "twelve.dpx"}, OIIO::TypeDesc::UINT16, 12, ""},
        {{"--depth", "uint8", "chart.exr", "eight.tif"}, OIIO::TypeDesc::UINT8, 8, ""},
        {{"--depth", "float", "chart.exr", "float.tif"}, OIIO::TypeDesc::FLOAT, 32, ""},
    };
    for (const Case& c : cases) {
        const Result r = product(c.args);
        ASSERT_EQ(r.status, 0) << c.args.back() << "\n" << r.err;
        const OIIO::ImageSpec h = header(dir / c.args.back());
        EXPECT_EQ(h.format, c.format) << c.args.back();
        if (c.bits) {
            EXPECT_EQ(h.get_int_attribute("oiio:BitsPerSample"), c.bits) << c.args.back();
        }
        if (!c.compression.empty()) {
            EXPECT_EQ(h.get_string_attribute("compression"), c.compression) << c.args.back();
        }
    }
    // Ten bits are quantised with rounding to their own steps.
    int n = 0;
    // Both files come from the table above and hold the same render of chart.exr, so float.exr can
    // serve as the unquantised reference.
    const auto reference = readPixels(dir / "float.exr", n), ten = readPixels(dir / "ten.dpx", n);
    ASSERT_EQ(reference.size(), ten.size());
    // Multiplying by 1023 gives back the ten-bit step. A reference of 0.1805 is 184.65 and must be
    // stored as 185, where cutting would give 184. The reference is clamped first because integer
    // samples cannot hold values outside 0 to 1.
    for (size_t i = 0; i < ten.size(); ++i)
        ASSERT_EQ(std::nearbyint(ten[i] * 1023.0f), std::nearbyint(std::clamp(reference[i], 0.0f, 1.0f) * 1023.0f))
            << i;
    // A depth the format does not hold is refused before anything is written; TIFF's writer would
    // store half as float, so half is one of those for TIFF.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--depth", "uint10", "chart.exr", "no.png"},
                                                                  {"--depth", "half", "chart.exr", "no.jpg"},
                                                                  {"--depth", "half", "chart.exr", "no.tif"},
                                                                  {"--depth", "uint8", "chart.exr", "no.exr"}}) {
        const Result r = product(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(contains(r.err, "files hold")) << r.err;
        // The refusal has to come before the output is created, so not even an empty file may
        // exist.
        EXPECT_FALSE(fs::exists(dir / args.back()));
    }
}

// For each set of edits, one run saves the look, one renders with the edits directly and one
// renders from the saved file; the two pictures must be equal sample for sample.
TEST_F(Tool, SavedLooksRoundTripBitForBit)
{
    NEEDS_PRODUCT();
    ASSERT_EQ(product({"--chart", "--size", "64x36", "--set", "bypass=on", "in.exr"}).status, 0);
    // The second entry picks a preset by name, then overrides it with an option by number, an
    // option by label and plain numbers. It must stay last: look.json is overwritten on each pass,
    // and the checks after the loop expect its exposureStops of 0.75.
    const std::vector<std::vector<std::string>> looks = {
        {"--preset", "2"},  // a look from a preset
        {"--preset", "Super 16mm Vintage", "--set", "grainStrength=0.2", "--set", "inputSpace=1", "--set",
         "filmStockLut=500T", "--set", "exposureStops=0.75"},
    };
    for (const auto& edits : looks) {
        std::vector<std::string> save = edits, direct = edits;
        save.insert(save.end(), {"--save-look", "look.json"});
        direct.insert(direct.end(), {"in.exr", "direct.exr"});
        ASSERT_EQ(product(save).status, 0);
        ASSERT_EQ(product(direct).status, 0);
        const Result loaded = product({"--look", "look.json", "in.exr", "loaded.exr"});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        int n = 0;
        EXPECT_EQ(readPixels(dir / "loaded.exr", n), readPixels(dir / "direct.exr", n)) << edits[1];
        std::ifstream f(dir / "look.json");
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(contains(text, "\"version\": 1")) << text;
        // A look holds picture settings only: the selected tab, buttons and group entries must not
        // be saved. The loader refuses uiTab as well, as the next test shows.
        EXPECT_FALSE(contains(text, "uiTab")) << text;
        EXPECT_FALSE(contains(text, "btnResetAll")) << text;
        EXPECT_FALSE(contains(text, "grpIdt")) << text;
    }
    // Saving and dumping together do both: the file holds what the dump shows.
    const Result both = product({"--look", "look.json", "--save-look", "again.json", "--dump-instance"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_TRUE(contains(both.out, "exposureStops = 0.75\n")) << both.out;
    EXPECT_TRUE(fs::exists(dir / "again.json"));
    // Loading a look and saving it again must give the same bytes, so nothing is lost or reordered
    // on the way.
    EXPECT_EQ(lumbra_test::slurp(dir / "again.json"), lumbra_test::slurp(dir / "look.json"));
    // The look is one undo step: undoing it restores every value.
    const Result undone = product({"--look", "look.json", "--undo", "--dump-instance", "--json"});
    // A run without edits gives the reference state. Comparing the complete JSON dumps covers each
    // value shown there, not just those the look changed.
    const Result plain = product({"--dump-instance", "--json"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.out, plain.out);
}

// Each text is written to bad.json and loaded; the tool must exit with 2 and point at the place of
// the error.
TEST_F(Tool, BrokenLooksNameTheLineAndKey)
{
    NEEDS_PRODUCT();
    struct Case {
        const char* text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"{\"version\": 1,\n \"params\": {\n  \"grainStrenght\": 1}}", "line 3: key \"grainStrenght\": the plug-in has "
                                                                       "no such parameter; did you mean "
                                                                       "\"grainStrength\""},
        {"{\"version\": 1, \"params\": {\n\n \"filmStockLut\": \"600T\"}}", "line 3: key \"filmStockLut\": \"600T\" "
                                                                            "is not one of its options"},
        {"{\"version\": 1, \"params\": {\"bypass\": 3}}", "line 1: key \"bypass\": true or false is expected"},
        {"{\"version\": 1, \"params\": {\"grainStrength\": \"lots\"}}", "key \"grainStrength\": a number is expected"},
        {"{\"version\": 1, \"params\": {\"uiTab\": 2}}", "key \"uiTab\": the plug-in has no such parameter"},
        {"{\"version\": 1, \"params\": {\"masterMix\": 1,\n \"masterMix\": 0.5}}",
         "line 2: key \"masterMix\": given twice"},
        {"{\"version\": 2, \"params\": {}}", "key \"version\": the look was saved by a later version"},
        {"{\"params\": {}}", "key \"version\": missing"},
        {"{\"version\": 1,\n \"params\": {\"masterMix\": 1,,}}", "line 2: expected a quoted key"},
        {"[1, 2]", "line 1: a look is one JSON object"},
    };
    for (const Case& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(dir / "bad.json") << c.text;
        const Result r = product({"--look", "bad.json", "--dump-instance"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_TRUE(contains(r.err, "bad.json " + c.message) || contains(r.err, c.message)) << c.text << "\n" << r.err;
        // The run also asks for a dump, so empty output shows that a broken look stops the tool
        // before it prints any state.
        EXPECT_TRUE(r.out.empty()) << c.text;
    }
    const Result missing = product({"--look", "nowhere.json", "--dump-instance"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "cannot read the look nowhere.json: no such file")) << missing.err;
    // A FIFO in place of the look must not hang the tool.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and this test never
    // provides one. The tool therefore has to find out what kind of file it is without waiting on
    // it.
    const Result fifo = product({"--look", "fifo.json", "--dump-instance"});
    EXPECT_EQ(fifo.status, 2);
    EXPECT_TRUE(contains(fifo.err, "cannot read the look fifo.json: not a regular file")) << fifo.err;
}

TEST_F(Tool, MovieFramesRenderAsARange)
{
    NEEDS_PRODUCT();
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    // testsrc draws a picture that changes with time, so the frames can be told apart. Full chroma
    // resolution and -qp 0, which is lossless in x264, keep coding errors out of the later
    // comparison.
    const std::string make = "cd '" + dir.string() +
                             "' && ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x36:rate=24 -frames:v 4 "
                             "-pix_fmt yuv444p -c:v libx264 -qp 0 clip.mp4";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Bypass leaves the decoded pixels ungraded; otherwise frame 2 could not be compared with
    // ffmpeg's own picture below.
    const Result r = product({"--set", "bypass=on", "--frames", "1-3", "clip.mp4", "m.####.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    int n = 0;
    const auto f1 = readPixels(dir / "m.0001.exr", n), f2 = readPixels(dir / "m.0002.exr", n),
               f3 = readPixels(dir / "m.0003.exr", n);
    ASSERT_EQ(f1.size(), size_t(64) * 36 * 3);
    // All three pairs are compared, so a tool that repeated a frame anywhere in the range would
    // fail.
    EXPECT_NE(f1, f2);
    EXPECT_NE(f2, f3);
    EXPECT_NE(f1, f3);
    // Frame 2 is the movie's second frame, as ffmpeg decodes it.
    ASSERT_EQ(std::system(("cd '" + dir.string() +
                           "' && ffmpeg -loglevel error -y -i clip.mp4 -vf 'select=eq(n\\,1)' -frames:v 1 second.png")
                              .c_str()),
              0);
    // The select filter counts frames from 0, so its n of 1 is the frame the tool calls 2. The
    // backslash in the command keeps the filter parser from taking the comma as a separator.
    const auto second = readPixels(dir / "second.png", n);
    ASSERT_EQ(second.size(), f2.size());
    double err = 0;
    for (size_t i = 0; i < f2.size(); ++i)
        err = std::max(err, double(std::fabs(f2[i] - second[i])));
    // Allows just under three 8-bit steps, about 0.0118, on the worst sample. The PNG is a
    // separate conversion from YUV to RGB, so small rounding differences are expected.
    EXPECT_LT(err, 3.0 / 255) << "frame 2 differs from the movie's second frame";

    // The range starts inside the movie and ends past it. It is refused as a whole: frame 3
    // exists, but must not be rendered first.
    const Result beyond = product({"--frames", "3-6", "clip.mp4", "b.####.exr"});
    EXPECT_EQ(beyond.status, 2);
    EXPECT_TRUE(contains(beyond.err, "clip.mp4 has frames 1 to 4")) << beyond.err;
    EXPECT_FALSE(fs::exists(dir / "b.0003.exr"));
    // Without --frames a movie is no error: the first frame is rendered and a note says so.
    const Result single = product({"clip.mp4", "first.exr"});
    EXPECT_EQ(single.status, 0);
    EXPECT_TRUE(contains(single.err, "clip.mp4 is a movie of 4 frames: rendering its first")) << single.err;
}

// Runs the tool twice in one terminal session, first with -q and then without, and examines
// everything the terminal was sent. It uses the host test bundle, so it does not depend on the
// product.
TEST_F(Tool, ProgressRewritesOneLineOnATerminal)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    writeInput(dir / "in.exr");
    // script(1) runs the tool on a pseudo-terminal and copies what it shows into typescript.
    const std::string command = "cd '" + dir.string() + "' && script -qec \"'" + LUMBRA_RENDER + "' --bundle '" +
                                LUMBRA_HOST_TEST_BUNDLE + "' -q --frames 1-3 in.exr q.####.exr; '" + LUMBRA_RENDER +
                                "' --bundle '" + LUMBRA_HOST_TEST_BUNDLE +
                                "' --frames 1-3 in.exr t.####.exr\" typescript >/dev/null";
    // The exit status is that of the last command in the session, the run without -q. The quiet
    // run is covered by the check for q.0003.exr at the end.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = lumbra_test::slurp(dir / "typescript");
    // Each progress text ends with the code that clears the rest of the line and a carriage
    // return, so the next frame's text has to follow directly and overwrite it.
    EXPECT_TRUE(contains(shown, " left\033[K\rlumbra-render: frame 2 (2/3, 66%)")) << shown;
    EXPECT_TRUE(contains(shown, " left\033[K\rlumbra-render: frame 3 (3/3, 100%)")) << shown;
    // Equal first and last positions mean the text does not occur twice. With two runs in the
    // transcript, a second copy would have come from the quiet one.
    EXPECT_EQ(shown.find("frame 1 (1/3"), shown.rfind("frame 1 (1/3")) << "-q shows no progress: " << shown;
    EXPECT_TRUE(fs::exists(dir / "q.0003.exr"));
}

namespace {

// A picture over file pixel coordinates (x right, y down), written over the data window at
// (x0, y0) of the given size, inside the display window 0, 0, fw, fh.
void writeWindowedPlate(const fs::path& p, int x0, int y0, int w, int h, int fw, int fh)
{
    OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
    spec.x = x0, spec.y = y0, spec.full_x = 0, spec.full_y = 0, spec.full_width = fw, spec.full_height = fh;
    std::vector<float> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The colour depends on file coordinates alone, so two plates with different data
            // windows hold the same values wherever they overlap.
            const int fx = x0 + x, fy = y0 + y;
            // Adding 400 keeps the coordinates positive for the overscan used here. Integer
            // division rounds towards zero, so without it the cells on both sides of 0 would
            // merge. Patches fill every fourth column of 37 pixels and every third row of 29: x 44
            // to 80 gives 444 / 37 = 12 up to 480 / 37 = 12, and 12 % 4 is 0.
            const bool patch = ((fx + 400) / 37) % 4 == 0 && ((fy + 400) / 29) % 3 == 0;
            const float base = 0.35f + 0.2f * std::sin(0.05f * float(fx)) * std::cos(0.07f * float(fy));
            for (int c = 0; c < 3; ++c)
                px[(size_t(y) * w + x) * 3 + c] = patch ? 0.9f - 0.03f * c : base + 0.04f * c;
        }
    auto out = OIIO::ImageOutput::create(p.string());
    ASSERT_TRUE(out && out->open(p.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    out->close();
}

}  // namespace

// The display window is the picture: a plate with overscan renders, away from the edges of its
// data window, what the plate of the display window alone renders, and keeps both windows.
TEST_F(Tool, OverscanPlatesRenderTheDisplayWindowsPicture)
{
    NEEDS_PRODUCT();
    // ox and oy are the overscan on each side. The margin leaves out the border of the display
    // window, where the overscan plate has real neighbours and the plain plate has none.
    const int fw = 480, fh = 270, ox = 32, oy = 18, margin = 16;
    writeWindowedPlate(dir / "display.exr", 0, 0, fw, fh, fw, fh);
    // This data window starts at (-32, -18) and measures 544 x 306, around the same 480 x 270
    // display window.
    writeWindowedPlate(dir / "overscan.exr", -ox, -oy, fw + 2 * ox, fh + 2 * oy, fw, fh);
    for (const char* name : {"display", "overscan"}) {
        // Both plates get the same settings and time, so the data window is the only difference.
        // Anything placed from its corner instead of the display window's would show up below.
        const Result r = product(
            {"--set", "grainStrength=1", "--time", "2", std::string(name) + ".exr", std::string(name) + ".out.exr"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const OIIO::ImageSpec wide = header(dir / "overscan.out.exr");
    EXPECT_EQ(wide.x, -ox);
    EXPECT_EQ(wide.y, -oy);
    EXPECT_EQ(wide.full_width, fw);
    int channels = 0, wideChannels = 0;
    const std::vector<float> plain = readPixels(dir / "display.out.exr", channels);
    const std::vector<float> over = readPixels(dir / "overscan.out.exr", wideChannels);
    ASSERT_EQ(channels, wideChannels);
    // The indexing below relies on this size, so a mismatch has to stop the test.
    ASSERT_EQ(over.size(), size_t(fw + 2 * ox) * (fh + 2 * oy) * channels);
    int farOff = 0;
    double worst = 0;
    for (int y = margin; y < fh - margin; ++y)
        for (int x = margin; x < fw - margin; ++x)
            for (int c = 0; c < channels; ++c) {
                const double a = plain[(size_t(y) * fw + x) * channels + c];
                // Shifts a display pixel into the wider plate. Pixel (16, 16) is at row 34, column
                // 48 there: 34 * 544 + 48 = 18544, times the channel count.
                const double b = over[(size_t(y + oy) * (fw + 2 * ox) + (x + ox)) * channels + c];
                worst = std::max(worst, std::fabs(a - b));
                // Counts the samples that differ by more than 1e-5; the worst difference is kept
                // only for the message.
                farOff += std::fabs(a - b) > 1e-5;
            }
    EXPECT_EQ(farOff, 0) << "worst difference " << worst;
}

// The minimal host renders what the full one renders, bit for bit.
TEST_F(Tool, TheMinimalHostProfileRendersTheSameFrame)
{
    NEEDS_PRODUCT();
    writeWindowedPlate(dir / "in.exr", 0, 0, 96, 54, 96, 54);
    for (const char* profile : {"full", "minimal"}) {
        const Result r = product(
            {"--host-profile", profile, "--preset", "3", "--time", "4", "in.exr", std::string(profile) + ".exr"});
        ASSERT_EQ(r.status, 0) << profile << ": " << r.err;
    }
    int a = 0, b = 0;
    EXPECT_EQ(readPixels(dir / "full.exr", a), readPixels(dir / "minimal.exr", b));
    // An unknown profile name is a bad argument, and run() is enough to show it because the
    // product is not needed.
    EXPECT_EQ(run({"--host-profile", "tiny", "--chart", "x.png"}).status, 2);
    // Such a host has no pixel aspect to hand over: a file of wide pixels is refused, not squeezed.
    writeCameraFile(dir / "wide.exr");
    // writeCameraFile gives the file a pixel aspect ratio of 2, which is what triggers the
    // refusal.
    const Result wide = product({"--host-profile", "minimal", "wide.exr", "wide.out.exr"});
    EXPECT_EQ(wide.status, 2);
    EXPECT_TRUE(contains(wide.err, "cannot tell the effect a pixel aspect ratio")) << wide.err;
    EXPECT_FALSE(fs::exists(dir / "wide.out.exr"));
}
