// The light markup of the guide texts, turned into styled runs for whatever toolkit draws them:
// "## " headings, "•" bullets whose text up to the first ": " is a label, plain paragraphs.
#ifndef LUMBRA_PLUGIN_HELP_GUIDE_MARKUP_H
#define LUMBRA_PLUGIN_HELP_GUIDE_MARKUP_H

#include <string>
#include <vector>

namespace lumbra::plugin::guide {

// The order is that of kRunAttributes in GuideStyle.h.
enum class RunStyle { Body, BulletText, Label, BulletMark, Heading };

struct Run {
    RunStyle style;
    std::string text;
    bool operator==(const Run&) const = default;
};

// Labels longer than this many bytes (UTF-8) are not labels: the bullet keeps its whole text.
inline constexpr size_t kMaxLabelBytes = 59;

// The runs of one text, in order; runs with no text are left out. A text that is not valid
// UTF-8 gives no runs, as the toolkit would show it empty.
std::vector<Run> renderMarkup(const std::string& text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& s);

// Upper case of the ASCII and Latin-1 letters; everything else is kept as it is.
std::string upperCase(const std::string& s);

}  // namespace lumbra::plugin::guide

#endif
