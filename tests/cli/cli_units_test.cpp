// The command-line tool's pieces: argument parsing, parameter values, frame
// names and the built-in chart.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/Chart.h"
#include "cli/Edits.h"
#include "cli/FrameNames.h"
#include "cli/JsonRead.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Suggest.h"
#include "ofxParam.h"

namespace lc = lumbra::cli;

// Each argument list has to yield no options and a message. What a list breaks is often a
// combination rather than a single word: --size is accepted with --chart in a later test but
// refused here beside an input image, and --cube-size 17 is refused without --export-cube.
TEST(CliOptions, RefusesBadCommandLines)
{
    // Some rows sit just past a limit that another test accepts: a %010d field here against %09d
    // in ModesWithoutImages. Keep both sides when a limit changes, or the boundary is no longer
    // pinned.
    const std::vector<std::vector<std::string>> bad = {
        {"in.exr"},
        {"in.exr", "out.exr", "extra.exr"},
        {"--frames", "5-3", "a.%02d.exr", "b.%02d.exr"},
        {"--frames", "x", "a.exr", "b.exr"},
        {"--size", "0x10", "--chart", "out.exr"},
        {"--size", "640x480", "in.exr", "out.exr"},
        {"--set", "=1", "in.exr", "out.exr"},
        {"--set", "gain", "in.exr", "out.exr"},
        {"--time", "soon", "in.exr", "out.exr"},
        {"--time", "nan", "in.exr", "out.exr"},
        {"--time"},
        {"--context", "paint", "--describe"},
        {"--context", "filter", "in.exr", "out.exr"},
        {"--describe", "in.exr"},
        {"--json", "in.exr", "out.exr"},
        {"--wibble", "in.exr", "out.exr"},
        {"--chart"},
        {"--frames", "1-3", "--time", "2", "a.%02d.exr", "b.%02d.exr"},
        {"--frames", "1-3", "a.%010d.exr", "b.%02d.exr"},
        {"--frames", "1-3", "a.exr", "b.##########.exr"},
        {"--depth", "int10", "a.exr", "b.dpx"},
        {"--depth", "half", "--dump-instance"},
        {"--compression", "lzw", "a.exr", "b.exr"},
        {"--cube-size", "1", "--export-cube", "l.cube"},
        {"--cube-size", "130", "--export-cube", "l.cube"},
        {"--cube-size", "17"},
        {"--list", "gpu"},
        {"--list", "presets", "a.exr", "b.exr"},
        {"-q", "-v", "a.exr", "b.exr"},
        {"--help=yes"},
        {"--save-look", "l.json", "--frames", "1-2"},
    };
    for (const auto& args : bad) {
        // Declared inside the loop so that a message left by the previous list cannot satisfy the
        // check that this one was explained.
        std::string error, joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(lc::parseOptions(args, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

// Saving a look, exporting a cube and listing names all parse with no image paths. The last
// command line does name images and covers verbosity, depth and two spellings of the frame field.
TEST(CliOptions, ModesWithoutImages)
{
    std::string error;
    auto o = lc::parseOptions({"--look", "a.json", "--set", "x=1", "--save-look", "b.json"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->saveLook, "b.json");
    // --look and --set both count as edits and keep their order, while --save-look is stored
    // apart, so three options give two edits. The size is asserted because the next lines index
    // the list.
    ASSERT_EQ(o->edits.size(), 2u);
    EXPECT_EQ(o->edits[0].kind, lc::Edit::Look);
    EXPECT_EQ(o->edits[0].name, "a.json");
    // One option takes its value after an equals sign and the other as the next argument; both
    // forms have to work in the same command line.
    o = lc::parseOptions({"--export-cube=l.cube", "--cube-size", "33"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->exportCube, "l.cube");
    EXPECT_EQ(o->cubeSize, 33);
    o = lc::parseOptions({"--list", "stocks", "-q"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(*o->list, "stocks");
    EXPECT_EQ(o->verbosity, lc::Verbosity::Quiet);
    // The two paths may spell the frame field differently, and %09d is the widest field allowed.
    o = lc::parseOptions({"-v", "--depth", "uint10", "--frames", "1-2", "a.####.exr", "b.%09d.dpx"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(*o->depth, "uint10");
    EXPECT_EQ(o->verbosity, lc::Verbosity::Verbose);
}

// Edits act one after another, so undo, redo and presets mean something only at their place in the
// sequence. The parser must keep one mixed list and not group edits by kind.
TEST(CliOptions, KeepsEditsInCommandLineOrder)
{
    std::string error;
    const auto o = lc::parseOptions({"--set", "a=1", "--undo", "--preset", "2", "--press", "btnResetAll", "--redo",
                                     "--set", "b=x=y", "--chart", "--size", "64x32", "out.exr"},
                                    error);
    ASSERT_TRUE(o) << error;
    // Eight options give six edits, since --chart and --size describe the picture. The count must
    // hold before the loop reads indexes 0 to 5.
    ASSERT_EQ(o->edits.size(), 6u);
    using E = lc::Edit;
    const E::Kind kinds[] = {E::Set, E::Undo, E::Preset, E::Press, E::Redo, E::Set};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(o->edits[i].kind, kinds[i]) << i;
    // The argument b=x=y is split at its first equals sign, so a value may itself contain one.
    EXPECT_EQ(o->edits[5].name, "b");
    EXPECT_EQ(o->edits[5].value, "x=y");
    EXPECT_TRUE(o->chart);
    // With --chart there is no input to read, so the single path is the output.
    EXPECT_EQ(o->output, "out.exr");
    EXPECT_EQ(o->chartWidth, 64);
    EXPECT_EQ(o->chartHeight, 32);
}

// A press with no images keeps the plug-in loaded (for the guide window it opens); with one
// image, or any other edit alone, the images are still asked for.
TEST(CliOptions, PressWithoutImagesStaysLoaded)
{
    std::string error;
    const auto o = lc::parseOptions({"--set", "a=1", "--press", "btnInfoStock"}, error);
    ASSERT_TRUE(o) << error;
    // Both conditions matter for this flag: a press among the edits and no image paths. The --set
    // before the press does not prevent it and stays in the list.
    EXPECT_TRUE(o->stayLoaded);
    ASSERT_EQ(o->edits.size(), 2u);
    EXPECT_EQ(o->edits[1].name, "btnInfoStock");
    EXPECT_FALSE(lc::parseOptions({"--press", "btnInfoStock", "in.exr"}, error));
    EXPECT_FALSE(lc::parseOptions({"--set", "a=1"}, error));
    // A frame range asks for rendering, so a press cannot excuse the missing images here.
    EXPECT_FALSE(lc::parseOptions({"--press", "btnAbout", "--frames", "1-2"}, error));
    const auto render = lc::parseOptions({"--press", "btnAbout", "in.exr", "out.exr"}, error);
    ASSERT_TRUE(render) << error;
    // With both images given, the same press is an edit ahead of an ordinary render, and the tool
    // need not stay loaded.
    EXPECT_FALSE(render->stayLoaded);
}

TEST(CliValues, ParsesEachKind)
{
    // The order of these texts carries the choice cases. "Soft" is at index 2, after the longer
    // "Soft Light" at 1, so a prefix match would return 1. The last text, "3", is also its own
    // index, and 4 is the first index out of range.
    const std::vector<std::string> options = {"Off", "Soft Light", "Soft", "3"};
    struct Case {
        const char *type, *text;
        bool ok;
        double value;
    } cases[] = {
        {kOfxParamTypeBoolean, "1", true, 1},
        {kOfxParamTypeBoolean, "on", true, 1},
        {kOfxParamTypeBoolean, "TRUE", true, 1},
        {kOfxParamTypeBoolean, "off", true, 0},
        {kOfxParamTypeBoolean, "false", true, 0},
        {kOfxParamTypeBoolean, "0", true, 0},
        {kOfxParamTypeBoolean, "2", false, 0},
        {kOfxParamTypeBoolean, "yes", false, 0},
        {kOfxParamTypeChoice, "Soft", true, 2},  // the whole text, not a prefix of "Soft Light"
        {kOfxParamTypeChoice, "Soft Light", true, 1},
        {kOfxParamTypeChoice, "soft", false, 0},  // exact text only
        {kOfxParamTypeChoice, "1", true, 1},
        {kOfxParamTypeChoice, "3", true, 3},  // option text "3" at index 3
        {kOfxParamTypeChoice, "4", false, 0},
        {kOfxParamTypeChoice, "-1", false, 0},
        {kOfxParamTypeChoice, "1.5", false, 0},
        {kOfxParamTypeDouble, "-0.25", true, -0.25},
        {kOfxParamTypeDouble, "1e-3", true, 1e-3},
        {kOfxParamTypeDouble, "inf", false, 0},
        {kOfxParamTypeDouble, "1.5x", false, 0},
        {kOfxParamTypeDouble, "", false, 0},
        {kOfxParamTypePushButton, "1", false, 0},
    };
    for (const Case& c : cases) {
        lumbra::host::ParamValue v;
        std::string error;
        const bool ok = lc::parseParamValue(c.type, options, c.text, v, error);
        EXPECT_EQ(ok, c.ok) << c.type << " " << c.text;
        // The number is compared when parsing succeeded and was meant to; a wrong outcome has
        // already been reported above, and v then has no expected content.
        if (ok && c.ok) {
            // Comparing whole vectors also requires that exactly one number was stored.
            EXPECT_EQ(v.numbers, std::vector<double>{c.value}) << c.type << " " << c.text;
        }
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(CliFrames, ExpandsTheFrameField)
{
    struct Case {
        const char* pattern;
        int frame;
        const char* name;  // nullptr: no frame field
    };
    // The width is a minimum, so frame 12345 in a four-digit field keeps all five digits. A run of
    // # counts one digit per sign, and %% is a literal percent sign, which is why 100%%.exr has no
    // frame field.
    const Case cases[] = {
        {"shot.%04d.exr", 7, "shot.0007.exr"},
        {"shot.%04d.exr", 12345, "shot.12345.exr"},
        {"f%d.png", 42, "f42.png"},
        {"100%%_%03d.tif", 5, "100%_005.tif"},
        {"shot.####.exr", 7, "shot.0007.exr"},
        {"shot.#.exr", 12, "shot.12.exr"},
        {"a.%09d.exr", 3, "a.000000003.exr"},
        {"a.#########.exr", 3, "a.000000003.exr"},
        {"a.%04d.%02d.exr", 3, "a.0003.%02d.exr"},  // the first field is the frame
        {"a.exr", 1, nullptr},
        {"100%%.exr", 1, nullptr},
        {"a.%x.exr", 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        // A name without a frame field passes this check too; it judges the width of a field, and
        // hasFramePattern tells whether there is one.
        EXPECT_TRUE(lc::checkFramePattern(c.pattern, error)) << c.pattern << ": " << error;
        EXPECT_EQ(lc::hasFramePattern(c.pattern), c.name != nullptr) << c.pattern;
        if (c.name) {
            EXPECT_EQ(lc::frameFileName(c.pattern, c.frame), c.name) << c.pattern;
        }
    }
}

TEST(CliFrames, RefusesFieldsWiderThanNineDigits)
{
    // Widths are counted with a cap: a number too large for an int is no overflow.
    for (const char* p : {"a.%010d.exr", "a.##########.exr", "a.%4294967297d.exr", "a.%99999999999999999999d.exr"}) {
        std::string error;
        // 4294967297 is 2 to the power 32 plus 1, so a width kept in 32 bits could wrap round to 1
        // and look acceptable. The twenty nines exceed 64 bits as well.
        EXPECT_FALSE(lc::checkFramePattern(p, error)) << p;
        EXPECT_NE(error.find("wider than 9 digits"), std::string::npos) << error;
        // A field that is too wide is still recognised as a field, so the name is not mistaken for
        // a plain file name.
        EXPECT_TRUE(lc::hasFramePattern(p)) << p;
    }
}

TEST(CliSuggest, NearestNamesFirst)
{
    const std::vector<std::string> names = {"grainStrength", "printStrength", "grainSize", "filmStockLut", "bypass"};
    struct Case {
        const char* word;
        std::vector<std::string> expected;
    };
    // Case is ignored, as GRAINSIZE shows. "stock" finds filmStockLut although seven letters are
    // missing, so a word contained in a name counts as near. The empty word is contained in every
    // name and still must suggest nothing.
    const std::vector<Case> cases = {
        {"grainStrenth", {"grainStrength", "printStrength"}},
        {"GRAINSIZE", {"grainSize"}},
        {"bypas", {"bypass"}},
        {"stock", {"filmStockLut"}},
        {"exposure", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lc::nearestNames(c.word, names), c.expected) << c.word;
    // The result starts with its own separator and is empty when nothing is near, so it can be
    // appended to an error message without a test.
    EXPECT_EQ(lc::didYouMean("bypas", names), "; did you mean \"bypass\"?");
    EXPECT_EQ(lc::didYouMean("zzzz", names), "");
}

TEST(CliJson, ReadsValuesAndNamesTheLineOfAFault)
{
    lc::JsonValue v;
    std::string error;
    ASSERT_TRUE(lc::parseJson("{\"a\": [1, -2.5e1, true, null],\n \"b\": \"x\\u00e9\\n\", \"c\": {}}", v, error))
        << error;
    ASSERT_EQ(v.kind, lc::JsonValue::Object);
    EXPECT_EQ(v.get("a")->items[1].n, -25.0);
    EXPECT_TRUE(v.get("a")->items[2].b);
    EXPECT_EQ(v.get("b")->s, "x\xc3\xa9\n");
    EXPECT_EQ(v.get("b")->line, 2);
    struct Case {
        const char* text;
        const char* error;
    };
    const Case bad[] = {
        {"{\"a\": 1,\n\n \"b\" 2}", "line 3: expected ':' after \"b\""},
        {"{\"a\": [1, 2}", "line 1: expected ',' or ']'"},
        {"{\"a\": \"open", "line 1: a string is not closed"},
        {"{\"a\": 1e999}", "line 1: \"1e999\" is not a number"},
        {"{\"a\": 1} x", "line 1: text after the end of the value"},
        {"", "line 1: the file ends where a value should be"},
        {"{\"a\": tru}", "line 1: unexpected 't'"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(lc::parseJson(c.text, v, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Deep nesting stops with a message instead of exhausting the stack.
    EXPECT_FALSE(lc::parseJson(std::string(100000, '['), v, error));
    EXPECT_NE(error.find("nested too deep"), std::string::npos);
}

// What JSON does not allow is refused, where a lenient reader took the second of two keys, read
// "01" and "1." as numbers, passed invalid UTF-8 into its messages and dropped the character after
// a lone surrogate. Every message is valid UTF-8: what it quotes of the file is escaped.
TEST(CliJson, RefusesWhatJsonDoesNotAllow)
{
    lc::JsonValue v;
    std::string error;
    struct Case {
        std::string text;
        const char* error;
    };
    // Keys are compared within one object, nested ones included. Byte offsets count from 0 at the
    // start of the text and name the first byte of the bad sequence: in the first UTF-8 row, seven
    // bytes, {"a": and a space and the opening quote, come before it, giving 7. The row that is
    // cut short is also an unclosed string, but the encoding is what gets reported.
    const std::vector<Case> bad = {
        {"{\"version\": 1,\n \"params\": {},\n \"params\": {}}", "line 3: key \"params\": given twice"},
        {"{\"version\": 1, \"version\": 2}", "line 1: key \"version\": given twice"},
        {"{\"a\": [{\"b\": 1,\n\"b\": 2}]}", "line 2: key \"b\": given twice"},
        {"{\"a\\n\": 1, \"a\\n\": 2}", "line 1: key \"a\\n\": given twice"},
        {"{\"a\": 01}", "line 1: \"01\" is not a number"},
        {"{\"a\": -01}", "line 1: \"-01\" is not a number"},
        {"{\"a\": 1.}", "line 1: \"1.\" is not a number"},
        {"{\"a\": 1.e5}", "line 1: \"1.e5\" is not a number"},
        {"{\"a\": -}", "line 1: \"-\" is not a number"},
        {"{\"a\": 1e}", "line 1: \"1e\" is not a number"},
        {"{\"a\": 1e+}", "line 1: \"1e+\" is not a number"},
        {"{\"a\": 1-2}", "line 1: \"1-2\" is not a number"},
        {"{\"a\": .5}", "line 1: unexpected '.'"},
        {"{\"a\": +1}", "line 1: unexpected '+'"},
        {"{\"a\": \"\xC0\xAF\"}", "line 1: invalid UTF-8 at byte offset 7"},          // overlong '/'
        {"{\"a\":\n \"x\xFF\"}", "line 2: invalid UTF-8 at byte offset 9"},           // no UTF-8 byte
        {"{\"a\": \"\xED\xA0\x80\"}", "line 1: invalid UTF-8 at byte offset 7"},      // a surrogate, encoded
        {"{\"a\": \"\xF4\x90\x80\x80\"}", "line 1: invalid UTF-8 at byte offset 7"},  // above U+10FFFF
        {"{\"a\": \"\xE2\x82", "line 1: invalid UTF-8 at byte offset 7"},             // cut short
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "line 1: unexpected '\xEF\xBB\xBF'"},          // a second mark
        {"{\"a\": \"\\uD800\"}", "line 1: a lone surrogate \\uD800 in a string"},
        {"{\"a\": \"\\uDC00\"}", "line 1: a lone surrogate \\uDC00 in a string"},
        {"{\"a\": \"x\\uD800\\u0041y\"}", "line 1: a lone surrogate \\uD800 in a string"},
        // A character just past the surrogates is no first half of a pair (found by the fuzz target).
        {"{\"a\": \"\\uE00D\\uDE00\"}", "line 1: a lone surrogate \\uDE00 in a string"},
        {"{\"a\": \x01}", "line 1: unexpected '\\u0001'"},
        {"{\"a\": \xC3\xA9}", "line 1: unexpected '\xC3\xA9'"},
        {"{\"a\": \"\\\xC3\xA9\"}", "line 1: unknown escape \\\xC3\xA9 in a string"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(lc::parseJson(c.text, v, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // JSON's numbers, read as strtod reads them: a subnormal is a number.
    struct Number {
        const char* text;
        double value;
    };
    // strtod may signal a range error for a subnormal such as 1e-320 just as it does for 1e999, so
    // a reader that refuses on that signal alone would fail the last row.
    for (const Number& n : std::vector<Number>{{"0", 0.0},
                                               {"-0", -0.0},
                                               {"10", 10.0},
                                               {"1.5e-3", 1.5e-3},
                                               {"2E+2", 200.0},
                                               {"-0.25", -0.25},
                                               {"1e-320", 1e-320}}) {
        ASSERT_TRUE(lc::parseJson(std::string("{\"a\": ") + n.text + "}", v, error)) << n.text << ": " << error;
        EXPECT_EQ(v.get("a")->n, n.value) << n.text;
    }
    // A leading byte-order mark is accepted; a surrogate pair is one character.
    ASSERT_TRUE(lc::parseJson("\xEF\xBB\xBF{\"a\": \"\\uD83D\\uDE00\xC3\xA9\"}", v, error)) << error;
    // The pair D83D DE00 combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is the four
    // bytes F0 9F 98 80. The two raw bytes after it pass through unchanged.
    EXPECT_EQ(v.get("a")->s, "\xF0\x9F\x98\x80\xC3\xA9");
    // D7FF and E000 are the direct neighbours of the surrogate range D800 to DFFF, so both must be
    // read as ordinary characters.
    ASSERT_TRUE(lc::parseJson("{\"a\": \"\\uE000\\uFFFF\\uD7FF\"}", v, error)) << error;
    EXPECT_EQ(v.get("a")->s, "\xEE\x80\x80\xEF\xBF\xBF\xED\x9F\xBF");
}

TEST(CliProgress, LineShowsFrameRateAndTimeLeft)
{
    // The arguments are the frame number, frames done, frames in all and seconds elapsed. Two
    // frames in 4 s is 0.50 fps, and the eight left at 2 s each take 16 s.
    EXPECT_EQ(lc::Progress::line(12, 2, 10, 4.0), "frame 12 (2/10, 20%), 0.50 fps, 0:16 left");
    EXPECT_EQ(lc::Progress::line(5, 5, 5, 0.5), "frame 5 (5/5, 100%), 10.00 fps, 0:00 left");
    // Minutes are not carried into hours: 199 frames at 90 s are 17910 s, shown as 298:30. A share
    // of half a percent shows as 0%.
    EXPECT_EQ(lc::Progress::line(1, 1, 200, 90.0), "frame 1 (1/200, 0%), 0.01 fps, 298:30 left");
}

namespace {

// The LogC3 (EI 800) decode, from the published curve.
double logc3Decode(double t)
{
    // The threshold is an encoded value, not a linear one: above it the curve is logarithmic,
    // below it a straight line. An encoded 0.391 decodes to about 0.18, the grey the chart tests
    // measure from.
    return t > 0.1496582 ? (std::pow(10.0, (t - 0.385537) / 0.247190) - 0.052272) / 5.555556
                         : (t - 0.092809) / 5.367655;
}

// Samples the picture at (u, v) from the top left, decoded to linear.
std::array<double, 3> sample(const lumbra::host::Image& img, double u, double v)
{
    // Truncation picks the pixel that contains the point, so u and v must stay below 1; a value of
    // 1 would index one past the edge.
    const int x = int(u * img.width()), row = int(v * img.height());
    // Image rows run from the bottom up while v runs down from the top, hence the flip: at height
    // 1080, v = 0 reads y = 1079.
    const float* p = img.at(x, img.height() - 1 - row);
    // Alpha is checked here, so each sampled point is also proved opaque although just the three
    // colours are returned.
    EXPECT_EQ(p[3], 1.0f);
    return {logc3Decode(p[0]), logc3Decode(p[1]), logc3Decode(p[2])};
}

}  // namespace

// The chart is encoded, so each sample is decoded to linear light first and then compared in stops
// around 0.18. Positions come from the layout constants, which keeps the test in step if the areas
// move.
TEST(CliChart, WedgeRampAndHighlightsHoldTheirStops)
{
    using L = lc::ChartLayout;
    const auto chart = lc::makeChart(1920, 1080);
    ASSERT_EQ(chart.width(), 1920);
    ASSERT_EQ(chart.height(), 1080);
    const double wedgeV = 0.5 * (L::wedgeY0 + L::wedgeY1);
    for (int k = -6; k <= 6; ++k) {
        // The wedge has 13 equal steps, and the added 0.5 aims at the middle of each one, away
        // from its edges. Step k = 0 is the seventh and holds 0.18; k = 6 holds 0.18 * 64 = 11.52.
        const double u = L::marginX0 + (k + 6 + 0.5) * (L::marginX1 - L::marginX0) / 13;
        const auto c = sample(chart, u, wedgeV);
        const double expected = 0.18 * std::exp2(k);
        for (double ch : c)
            EXPECT_NEAR(ch / expected, 1.0, 2e-4) << "wedge step " << k;
    }
    // The ramp runs from -8 to +8 stops, left to right, smoothly.
    const double rampV = 0.5 * (L::rampY0 + L::rampY1);
    double previous = 0;
    for (int i = 0; i <= 20; ++i) {
        // The 21 points lie at the centres of equal parts, from about 0.024 to 0.976, so none
        // falls on the ends of the ramp.
        const double f = (i + 0.5) / 21.0;
        const double u = L::marginX0 + f * (L::marginX1 - L::marginX0);
        const double lin = sample(chart, u, rampV)[1];
        const double stops = std::log2(lin / 0.18);
        // The tolerance is one pixel of the ramp plus a small margin. With the ramp 0.94 of 1920
        // pixels wide, 16 stops over about 1805 pixels is near 0.009 stop per pixel, which the
        // truncation in sample can cost.
        EXPECT_NEAR(stops, -8.0 + 16.0 * f, 16.0 / (1920 * 0.94) + 1e-3);
        EXPECT_GT(lin, previous);
        previous = lin;
    }
    // The largest highlight, 8 stops over grey, on the dark ground 6 stops under.
    const double darkV = 0.5 * (L::darkY0 + L::darkY1);
    // The highlights share the width in five equal cells, and 4.5 is the centre of the last.
    const double hu = L::marginX0 + 4.5 * (L::marginX1 - L::marginX0) / 5;
    EXPECT_NEAR(sample(chart, hu, darkV)[0] / (0.18 * 256), 1.0, 2e-4);
    // Moving left by 0.06 of the width, about 115 pixels, leaves the highlight and lands on the
    // ground around it, where 6 stops under grey is 0.18 / 64.
    EXPECT_NEAR(sample(chart, hu - 0.06, darkV)[0] / (0.18 / 64), 1.0, 2e-3);
}

// Neutrals are checked on the conversion function directly. The coloured patches are read from the
// finished picture and taken back to L*a*b* with matrices written out here, so an error in the
// chart's own conversion cannot cancel itself out.
TEST(CliChart, CheckerNeutralsStayNeutralAndColoursMatchTheirReference)
{
    using L = lc::ChartLayout;
    const auto chart = lc::makeChart(1920, 1080);
    auto patch = [&](int index) {
        // Patches are numbered from 0 along each row of six, over four rows: index 14 is column 2
        // of row 2, both counted from 0.
        const int col = index % 6, row = index / 6;
        return sample(chart, L::checkerX0 + (col + 0.5) * (L::checkerX1 - L::checkerX0) / 6,
                      L::checkerY0 + (row + 0.5) * (L::checkerY1 - L::checkerY0) / 4);
    };
    // A neutral of the D50 references must land on the D65 white of AWG3 with its own luminance.
    for (double L : {20.0, 50.0, 95.0}) {
        const auto c = lc::labD50ToAwg3(L, 0, 0);
        // This inverts the cube-root part of the L* formula, which holds for L* above 8, as all
        // three values are. L* 50 gives (66 / 116) cubed, about 0.184.
        const double y = std::pow((L + 16) / 116, 3);
        for (double ch : c)
            EXPECT_NEAR(ch / y, 1.0, 5e-4) << "L* " << L;  // the white and matrices carry 5 to 7 digits
    }
    // Back from AWG3 to L*a*b* with ARRI's AWG3-to-XYZ matrix and the D65-to-D50 Bradford adaptation.
    const double toXyz[3][3] = {
        {0.638008, 0.214704, 0.097744}, {0.291954, 0.823841, -0.115795}, {0.002798, -0.067034, 1.153294}};
    const double toD50[3][3] = {
        {1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491}, {-0.0092345, 0.0150436, 0.7521316}};
    const double white[3] = {0.96422, 1.0, 0.82521};
    struct Ref {
        int patch;
        double L, a, b;
    } refs[] = {
        {15, 42.43, 51.05, 28.62}, {13, 28.37, 15.42, -49.80}, {16, 81.80, 2.67, 80.41}, {2, 64.66, 19.27, 17.50}};
    for (const Ref& r : refs) {
        // The table numbers patches from 1 and the lambda from 0.
        const auto c = patch(r.patch - 1);
        double xyz65[3], xyz50[3], f[3];
        for (int i = 0; i < 3; ++i)
            xyz65[i] = toXyz[i][0] * c[0] + toXyz[i][1] * c[1] + toXyz[i][2] * c[2];
        // Each D50 component mixes all three D65 ones, so the first loop has to finish before this
        // one starts.
        for (int i = 0; i < 3; ++i)
            xyz50[i] = toD50[i][0] * xyz65[0] + toD50[i][1] * xyz65[1] + toD50[i][2] * xyz65[2];
        for (int i = 0; i < 3; ++i) {
            const double t = xyz50[i] / white[i];
            // The two branches meet at 216/24389, where both give 6/29: the cube root directly,
            // the line as (8 + 16) / 116.
            f[i] = t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
        }
        EXPECT_NEAR(116 * f[1] - 16, r.L, 0.1) << "patch " << r.patch;
        EXPECT_NEAR(500 * (f[0] - f[1]), r.a, 0.2) << "patch " << r.patch;
        EXPECT_NEAR(200 * (f[1] - f[2]), r.b, 0.2) << "patch " << r.patch;
    }
}

TEST(CliChart, AnySizeFillsEveryPixel)
{
    // In the tiny sizes many parts of the layout are narrower than a pixel, and the last is taller
    // than it is wide, so areas that round to nothing must still leave a complete picture.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 2000}}) {
        const auto chart = lc::makeChart(w, h);
        // Four floats per pixel and no padding between rows. Widening w first makes the whole
        // product a size_t.
        ASSERT_EQ(chart.pixels.size(), size_t(w) * h * 4);
        for (float v : chart.pixels)
            ASSERT_TRUE(std::isfinite(v));
    }
}
