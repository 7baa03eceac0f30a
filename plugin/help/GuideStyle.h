// How the guide window looks, as data: colours, header geometry, paragraph styles and the text
// attribute sets of the markup runs. The window program applies these; the tests read them.
#ifndef LUMBRA_PLUGIN_HELP_GUIDE_STYLE_H
#define LUMBRA_PLUGIN_HELP_GUIDE_STYLE_H

#include "plugin/help/GuideMarkup.h"

namespace lumbra::plugin::guide {

// sRGB, alpha 1.
struct Colour {
    double r, g, b;
};

inline constexpr Colour kPanelBackground{0.115, 0.12, 0.13};
inline constexpr Colour kBodyText{0.86, 0.87, 0.89};
inline constexpr Colour kAccent{0.93, 0.27, 0.22};
inline constexpr Colour kGradientStart{0.2, 0.07, 0.07};
inline constexpr Colour kGradientEnd{0.1, 0.105, 0.115};
inline constexpr Colour kWhite{1.0, 1.0, 1.0};

inline constexpr const char* kWindowTitle = "Lumbra PRO+ Guide";
inline constexpr const char* kBrandLine = "LUMBRA PRO+";
inline constexpr int kWindowWidth = 480, kWindowHeight = 520;
inline constexpr int kMinWidth = 360, kMinHeight = 280;

// Header strip, in points from its top-left corner.
inline constexpr int kHeaderHeight = 72;
inline constexpr int kRuleHeight = 2;
inline constexpr int kIconX = 18, kIconY = 14, kIconSize = 44;
inline constexpr int kTextXWithIcon = 76, kTextXWithoutIcon = 18;
inline constexpr int kBrandY = 15, kTitleY = 31;
inline constexpr double kBrandFontSize = 11, kBrandKerning = 2.0, kTitleFontSize = 17;

// Text view insets: horizontal, vertical.
inline constexpr int kInsetX = 18, kInsetY = 16;

struct ParagraphStyle {
    double lineSpacing;
    double paragraphSpacing;        // after the paragraph
    double paragraphSpacingBefore;  // before it
    double headIndent;              // every line but the first
    double firstLineHeadIndent;
    double tabStop;  // one left-aligned stop; 0 for none
};

inline constexpr ParagraphStyle kBaseParagraph{2.5, 9, 0, 0, 0, 0};
inline constexpr ParagraphStyle kBulletParagraph{2.5, 7, 0, 16, 0, 16};
inline constexpr ParagraphStyle kHeadingParagraph{2.5, 5, 6, 0, 0, 0};

enum class FontWeight { Regular, Semibold, Bold, Heavy };

struct TextAttributes {
    const char* name;  // the tag name in the window
    double fontSize;
    FontWeight weight;
    Colour colour;
    ParagraphStyle paragraph;
    double kerning;  // extra space between characters; 0 for none
};

inline constexpr TextAttributes kRunAttributes[] = {
    {"body", 12.5, FontWeight::Regular, kBodyText, kBaseParagraph, 0},
    {"bullet-text", 12.5, FontWeight::Regular, kBodyText, kBulletParagraph, 0},
    {"label", 12.5, FontWeight::Semibold, kWhite, kBulletParagraph, 0},
    {"bullet-mark", 12.5, FontWeight::Semibold, kAccent, kBulletParagraph, 0},
    {"heading", 11, FontWeight::Bold, kAccent, kHeadingParagraph, 1.2},
};

inline const TextAttributes& attributesOf(RunStyle style) { return kRunAttributes[int(style)]; }

}  // namespace lumbra::plugin::guide

#endif
