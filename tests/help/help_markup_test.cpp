// The guide markup as styled runs: one table of texts and the runs they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/help/GuideMarkup.h"
#include "plugin/help/GuideStyle.h"

namespace {

using lumbra::plugin::guide::renderMarkup;
using GuideRun = lumbra::plugin::guide::Run;
using S = lumbra::plugin::guide::RunStyle;

// The bullet sign U+2022, three bytes in UTF-8, and a tab. The tab takes the place of however many
// spaces followed the bullet in the source text.
const std::string kMark = "\xE2\x80\xA2\t";
// An em dash between spaces, which replaces the ": " after a label. It opens the BulletText run
// and is not part of the label.
const std::string kDash = " \xE2\x80\x94 ";

// Empty runs stand for a text that shows nothing, which is the result for empty input and for
// invalid UTF-8 alike.
struct Case {
    const char* what;
    std::string text;
    std::vector<GuideRun> runs;
};

// Parentheses are needed here: braces would choose the initializer-list constructor and treat n as
// a character.
std::string repeat(char c, size_t n) { return std::string(n, c); }

// n circled digit ones (U+2460), three bytes each.
std::string circled(int n)
{
    // The label limit counts bytes, so 19 of these and "ab" make 57 + 2 = 59 and still form a
    // label, while 20 make 60 and do not.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\xE2\x91\xA0";
    return s;
}

// A bullet's label ends at the first colon followed by a space, if fewer than 60 bytes come before
// it: "Ratio 3:2 here: rest" splits after "here". Between paragraphs stands a "\n" run in Body
// style, whatever the styles around it. One invalid sequence empties the whole result, even after
// a good line. The entries use kMark and kDash, which must stay defined above, since globals in
// one file are initialised in order. A hex escape swallows any hex digits after it, so a letter
// from a to f directly behind one needs a split literal.
const std::vector<Case> kCases = {
    {"empty text", "", {}},
    {"plain paragraph", "Shapes the final contrast.", {{S::Body, "Shapes the final contrast."}}},
    {"bullet with a label",
     "\xE2\x80\xA2 Exposure (Stops): photometric exposure. +1 doubles the light.",
     {{S::BulletMark, kMark},
      {S::Label, "Exposure (Stops)"},
      {S::BulletText, kDash + "photometric exposure. +1 doubles the light."}}},
    {"a one-character label",
     "\xE2\x80\xA2 7: Contrast",
     {{S::BulletMark, kMark}, {S::Label, "7"}, {S::BulletText, kDash + "Contrast"}}},
    {"bullet without a colon",
     "\xE2\x80\xA2 No label here",
     {{S::BulletMark, kMark}, {S::BulletText, "No label here"}}},
    {"spaces after the bullet are dropped",
     "\xE2\x80\xA2     Tight",
     {{S::BulletMark, kMark}, {S::BulletText, "Tight"}}},
    {"a colon without a space does not split; the next one does",
     "\xE2\x80\xA2 Ratio 3:2 here: rest",
     {{S::BulletMark, kMark}, {S::Label, "Ratio 3:2 here"}, {S::BulletText, kDash + "rest"}}},
    {"only colons without a space",
     "\xE2\x80\xA2 at 10:30 or 11:45",
     {{S::BulletMark, kMark}, {S::BulletText, "at 10:30 or 11:45"}}},
    {"a label of exactly 59 bytes",
     "\xE2\x80\xA2 " + repeat('a', 59) + ": b",
     {{S::BulletMark, kMark}, {S::Label, repeat('a', 59)}, {S::BulletText, kDash + "b"}}},
    {"60 bytes before the colon: no label",
     "\xE2\x80\xA2 " + repeat('a', 60) + ": b",
     {{S::BulletMark, kMark}, {S::BulletText, repeat('a', 60) + ": b"}}},
    {"the limit counts bytes: 19 three-byte characters and two letters are 59",
     "\xE2\x80\xA2 " + circled(19) + "ab: c",
     {{S::BulletMark, kMark}, {S::Label, circled(19) + "ab"}, {S::BulletText, kDash + "c"}}},
    {"20 three-byte characters are 60 bytes: no label",
     "\xE2\x80\xA2 " + circled(20) + ": c",
     {{S::BulletMark, kMark}, {S::BulletText, circled(20) + ": c"}}},
    {"a later colon past the limit is not looked for",
     "\xE2\x80\xA2 " + repeat('a', 70) + ": b: c",
     {{S::BulletMark, kMark}, {S::BulletText, repeat('a', 70) + ": b: c"}}},
    {"heading in upper case", "## Tip", {{S::Heading, "TIP"}}},
    {"heading keeps what is not a letter",
     "## Order, as in real film 2383",
     {{S::Heading, "ORDER, AS IN REAL FILM 2383"}}},
    {"heading upper-cases Latin-1 letters", "## Caf\xC3\xA9 \xC3\xB7", {{S::Heading, "CAF\xC3\x89 \xC3\xB7"}}},
    {"'##' without its space is a paragraph", "##Tip", {{S::Body, "##Tip"}}},
    {"leading spaces before markup are allowed",
     "   ## Tip\n  \xE2\x80\xA2 A: b",
     {{S::Heading, "TIP"}, {S::Body, "\n"}, {S::BulletMark, kMark}, {S::Label, "A"}, {S::BulletText, kDash + "b"}}},
    {"a leading tab stops a heading being recognised", "\t## Tip", {{S::Body, "\t## Tip"}}},
    {"a leading tab stops a bullet being recognised", "\t\xE2\x80\xA2 A: b", {{S::Body, "\t\xE2\x80\xA2 A: b"}}},
    {"blank lines at the start, between and at the end add nothing",
     "\n\n  \nOne\n\n\n   \nTwo\n\n",
     {{S::Body, "One"}, {S::Body, "\n"}, {S::Body, "Two"}}},
    {"paragraphs joined by one line feed in the body set",
     "A\n## B\nC",
     {{S::Body, "A"}, {S::Body, "\n"}, {S::Heading, "B"}, {S::Body, "\n"}, {S::Body, "C"}}},
    {"invalid UTF-8 shows as empty", "Fine line\n\xC3(", {}},
    {"an overlong form is invalid", "\xC0\xAF", {}},
    {"a surrogate is invalid", "\xED\xA0\x80", {}},
    {"a truncated sequence is invalid", "end \xE2\x80", {}},
};

TEST(GuideMarkup, TableOfCases)
{
    for (const Case& c : kCases) {
        const std::vector<GuideRun> runs = renderMarkup(c.text);
        // Fatal, because the loop below indexes both lists with the same i. A wrong count
        // therefore also ends the table, and later cases are not run.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Compared as int so that a failure prints the number of the style.
            EXPECT_EQ(int(runs[i].style), int(c.runs[i].style)) << c.what << ", run " << i;
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.what << ", run " << i;
        }
    }
}

// Each style finds its own attribute set (the table is indexed by the enumeration), and the
// three bullet styles share one paragraph style, so a bullet's lines hang together.
TEST(GuideMarkup, EachStyleHasItsAttributeSet)
{
    using namespace lumbra::plugin::guide;
    // Pairs each style with the name its entry must carry, so a table put in another order than
    // the enumeration fails here.
    const std::pair<RunStyle, const char*> names[] = {{RunStyle::Body, "body"},
                                                      {RunStyle::BulletText, "bullet-text"},
                                                      {RunStyle::Label, "label"},
                                                      {RunStyle::BulletMark, "bullet-mark"},
                                                      {RunStyle::Heading, "heading"}};
    for (const auto& [style, name] : names)
        EXPECT_STREQ(attributesOf(style).name, name);
    // With the head indent equal to the tab stop, the text after the bullet's tab starts at 16 and
    // wrapped lines start at 16 too. Changing one without the other would break the hanging
    // indent.
    for (RunStyle s : {RunStyle::BulletText, RunStyle::Label, RunStyle::BulletMark}) {
        EXPECT_EQ(attributesOf(s).paragraph.headIndent, 16);
        EXPECT_EQ(attributesOf(s).paragraph.tabStop, 16);
        EXPECT_EQ(attributesOf(s).paragraph.paragraphSpacing, 7);
    }
    // Values that set these two styles apart: the label's weight, and the heading's letter spacing
    // and the gap above it.
    EXPECT_EQ(attributesOf(RunStyle::Label).weight, FontWeight::Semibold);
    EXPECT_EQ(attributesOf(RunStyle::Heading).kerning, 1.2);
    EXPECT_EQ(attributesOf(RunStyle::Heading).paragraph.paragraphSpacingBefore, 6);
}

}  // namespace
