/*
 * Turns guide markup into a flat list of styled runs, in one pass over the lines. renderMarkup
 * checks the whole text as UTF-8 first, then trims each line, picks heading, bullet or paragraph
 * by its prefix and adds the pieces through append. No state outlives a call.
 */
#include "plugin/help/GuideMarkup.h"

namespace lumbra::plugin::guide {
namespace {

const std::string kBullet = "\xE2\x80\xA2";  // U+2022
const std::string kHeading = "## ";
const std::string kDashJoin = " \xE2\x80\x94 ";  // space, U+2014, space

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::string withoutLeadingSpaces(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

void append(std::vector<Run>& runs, RunStyle style, std::string text)
{
    if (!text.empty())
        runs.push_back({style, std::move(text)});
}

void appendBullet(std::vector<Run>& runs, const std::string& item)
{
    append(runs, RunStyle::BulletMark, kBullet + "\t");
    const size_t colon = item.find(": ");
    // Only the first ": " splits: "Tint: green" has its colon at 4, so the label is "Tint" and the
    // text resumes at 6. Any later ": " stays in the text.
    if (colon != std::string::npos && colon <= kMaxLabelBytes) {
        append(runs, RunStyle::Label, item.substr(0, colon));
        append(runs, RunStyle::BulletText, kDashJoin + item.substr(colon + 2));
    } else {
        append(runs, RunStyle::BulletText, item);
    }
}

}  // namespace

bool isValidUtf8(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        int more = 0;
        // least is the smallest code point that needs this many bytes. It exposes overlong forms:
        // C0 AF decodes to 0x2F, below 0x80, and is refused.
        unsigned cp = 0, least = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must all lie before end, or the loop below
        // would read past the text.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

std::string upperCase(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = char(c - 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00E0 ... U+00FE less U+00F7 (the division sign) map 0x20 down.
            const unsigned char d = static_cast<unsigned char>(out[i + 1]);
            // The bounds are second bytes after C3: "é" is C3 A9 and becomes C3 89. "ß" (9F) and
            // "ÿ" (BF) fall outside and stay, having no single Latin-1 capital.
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7)
                out[i + 1] = char(d - 0x20);
            ++i;
        }
    }
    return out;
}

std::vector<Run> renderMarkup(const std::string& text)
{
    std::vector<Run> runs;
    if (!isValidUtf8(text))
        return runs;
    bool first = true;
    size_t start = 0;
    // With no further line feed, end is the text size and start becomes one more, which ends the
    // loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = withoutLeadingSpaces(text.substr(start, end - start));
        start = end + 1;
        // Blank lines add nothing: the paragraph spacing already separates the blocks.
        if (line.empty())
            continue;
        // The line feed goes before each block but the first, so the runs never end in a spare
        // empty line.
        if (!first)
            append(runs, RunStyle::Body, "\n");
        first = false;
        if (startsWith(line, kHeading))
            append(runs, RunStyle::Heading, upperCase(line.substr(kHeading.size())));
        else if (startsWith(line, kBullet))
            appendBullet(runs, withoutLeadingSpaces(line.substr(kBullet.size())));
        else
            append(runs, RunStyle::Body, line);
    }
    return runs;
}

}  // namespace lumbra::plugin::guide
