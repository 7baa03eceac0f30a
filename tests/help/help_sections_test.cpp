// The eight guides through the plug-in's own functions: titles, texts and the icon beside the
// bundle's LUT folder.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/BundlePathsTesting.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/help/GuideMarkup.h"

namespace {

namespace fs = std::filesystem;
using lumbra::plugin::guide::RunStyle;

// Checks the guides against a table of expected shapes instead of full copies of their texts. Each
// text is split into lines, whose count and first line must match its row, and then goes through
// renderMarkup, whose heading and bullet runs are counted; text and markup rules thus have to
// agree. The other tests probe indexes outside the table and follow the icon lookup through a
// temporary folder tree laid out like an installed bundle.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Blank lines are kept: "a\n\nb" gives "a", "" and "b", and a text ending in a line feed
        // gives a last empty piece. Even an empty text yields one piece, so front() and back() are
        // valid on the result.
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// What one guide must look like; lines counts the blank ones too.
struct Section {
    const char* title;
    size_t lines, headings, bullets;
    const char* firstLine;
};

// A row's position is the section index passed to the plug-in. The escapes are the UTF-8 bytes of
// circled digits, so row 1 begins with a circled 1 and row 7 with a circled 7.
const Section kSections[] = {
    {"Film Emulation Pipeline", 21, 3, 13,
     "A complete scene-referred motion-picture film pipeline for DaVinci Resolve Studio, running on the GPU (OpenCL) "
     "with an identical CPU fallback."},
    {"\xE2\x91\xA0 Input & Exposure", 11, 1, 7,
     "Brings your camera footage into the film working space and sets exposure and white balance the way a camera "
     "would, in linear light."},
    {"\xE2\x91\xA1 Halation", 11, 1, 7,
     "Light passes through the emulsion, bounces off the film base and scatters back into the red-sensitive layer. "
     "The result is the warm red-orange glow around bright highlights."},
    {"\xE2\x91\xA2 Film Stock & Grain", 18, 3, 9,
     "Recreates the response of Kodak Vision3 negative and the structure of real film grain."},
    {"\xE2\x91\xA3 Colors", 12, 2, 4, "Creative photochemical color shaping, applied before contrast and print."},
    {"\xE2\x91\xA4 Contrast", 7, 0, 5, "Shapes the final tonal contrast just before the print."},
    {"\xE2\x91\xA5 Film Print", 4, 0, 2, "The final output transform: theatrical print film onto Rec.709."},
    {"\xE2\x91\xA6 Scopes", 5, 0, 3, "Diagnostic overlays drawn into the image. Turn them off before you render."},
};

TEST(GuideSections, TitlesAndTexts)
{
    for (int i = 0; i < 8; ++i) {
        const Section& s = kSections[i];
        EXPECT_EQ(lumbra::plugin::LumbraProPlugin::sectionTitle(i), s.title) << i;
        const std::string text = lumbra::plugin::LumbraProPlugin::sectionInfoText(i);
        const std::vector<std::string> ls = lines(text);
        EXPECT_EQ(ls.size(), s.lines) << i;
        EXPECT_EQ(ls.front(), s.firstLine) << i;
        EXPECT_FALSE(ls.back().empty()) << i << ": no line feed after the last line";
        // The split is at line feeds alone, so a carriage return would stay unseen at the end of a
        // line.
        EXPECT_EQ(text.find('\r'), std::string::npos) << i;
        EXPECT_EQ(text.find("Metal"), std::string::npos) << i << ": the GPU is OpenCL here";
        size_t headings = 0, bullets = 0;
        for (const auto& run : lumbra::plugin::guide::renderMarkup(text)) {
            // Each comparison adds 0 or 1. Counting rendered runs rather than characters in the
            // text means a mark the renderer fails to recognise lowers the count.
            headings += run.style == RunStyle::Heading;
            bullets += run.style == RunStyle::BulletMark;
        }
        EXPECT_EQ(headings, s.headings) << i;
        EXPECT_EQ(bullets, s.bullets) << i;
    }
    // Two lines the guides are known by, whole.
    EXPECT_EQ(lines(lumbra::plugin::LumbraProPlugin::sectionInfoText(1))[4],
              "\xE2\x80\xA2 Exposure (Stops): photometric exposure. +1 doubles the light, so highlights roll off "
              "naturally.");
    // Index 17 is the last of this guide's 18 lines.
    EXPECT_EQ(lines(lumbra::plugin::LumbraProPlugin::sectionInfoText(3))[17],
              "Lens and emulsion MTF \xE2\x86\x92 halation in the negative \xE2\x86\x92 development (density curve, "
              "edge effect, grain) \xE2\x86\x92 print.");
}

TEST(GuideSections, IndexOutsideTheTableIsEmpty)
{
    // -1 and 8 lie just outside the valid 0 to 7; the two extremes would expose index arithmetic
    // that overflows.
    for (int i : {-1, 8, 9, INT_MIN, INT_MAX}) {
        EXPECT_EQ(lumbra::plugin::LumbraProPlugin::sectionTitle(i), "") << i;
        EXPECT_EQ(lumbra::plugin::LumbraProPlugin::sectionInfoText(i), "") << i;
    }
}

// The icon sits beside the LUT folder wherever the lookup finds that folder.
TEST(GuideSections, IconPathFollowsTheLutFolder)
{
    std::string root = (fs::temp_directory_path() / "lumbra_guide_icon_XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const std::string contents = root + "/Plugins/LumbraPRO+.ofx.bundle/Contents";
    fs::create_directories(contents + "/Linux-x86-64");
    // Only the folders are created, not this file: the lookup works from the path it is told.
    lumbra::plugin::BundlePathsTesting::setBinaryFile(contents + "/Linux-x86-64/LumbraPRO+.ofx");

    // The folders are added one at a time because each changes the answer: none, then luts in the
    // root, then Resources/LUTs in the bundle. No icon file is ever created, so the path comes
    // from the LUT folder alone.
    EXPECT_EQ(lumbra::plugin::LumbraProPlugin::iconPath(), "") << "no LUT folder, no icon";
    fs::create_directories(root + "/luts");
    EXPECT_EQ(lumbra::plugin::LumbraProPlugin::iconPath(), root + "/com.lumbra.LumbraProPlus.png");
    fs::create_directories(contents + "/Resources/LUTs");
    // Both LUT folders exist by now, so this also fixes their order: the bundle's own wins over
    // the one further up.
    EXPECT_EQ(lumbra::plugin::LumbraProPlugin::iconPath(), contents + "/Resources/com.lumbra.LumbraProPlus.png");

    lumbra::plugin::BundlePathsTesting::setBinaryFile("");
    fs::remove_all(root);
}

}  // namespace
