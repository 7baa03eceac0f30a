/*
 * Finds the frame field in a file name pattern and replaces it with a number. findField does the
 * parsing for all three public functions, so they agree on what counts as a field. frameFileName
 * caps a field that is too wide, so checkFramePattern has to run first if that should be an error.
 */
#include "cli/FrameNames.h"

#include <cctype>
#include <cstdio>

namespace lumbra::cli {

namespace {

// pos and len cover the field's text in the pattern; digits is the minimum width, 0 for a plain
// "%d".
struct Field {
    size_t pos = 0, len = 0;
    int digits = 0;
    bool tooWide = false;
};

// Finds the first frame field. Widths are counted with a cap, so that no
// run of digits can overflow.
bool findField(const std::string& p, Field& f)
{
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '#') {
            size_t j = i;
            while (j < p.size() && p[j] == '#')
                ++j;
            f.pos = i, f.len = j - i;
            f.tooWide = f.len > size_t(kMaxFrameDigits);
            f.digits = f.tooWide ? kMaxFrameDigits : int(f.len);
            return true;
        }
        if (p[i] != '%' || i + 1 >= p.size())
            continue;
        // Both characters of "%%" are skipped, so "%%04d" holds no field.
        if (p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        bool tooWide = false;
        while (j < p.size() && std::isdigit((unsigned char)p[j])) {
            // width is at most 9 before each step, so it never exceeds 99 before the cap applies.
            // A leading zero adds nothing: "%4d" pads with zeros just like "%04d".
            width = width * 10 + (p[j++] - '0');
            if (width > kMaxFrameDigits) {
                tooWide = true;
                width = kMaxFrameDigits;
            }
        }
        if (j < p.size() && p[j] == 'd') {
            f.pos = i, f.len = j + 1 - i, f.digits = width, f.tooWide = tooWide;
            return true;
        }
    }
    return false;
}

}  // namespace

bool checkFramePattern(const std::string& pattern, std::string& error)
{
    Field f;
    if (findField(pattern, f) && f.tooWide) {
        error = "the frame field \"" + pattern.substr(f.pos, f.len) + "\" in " + pattern + " is wider than " +
                std::to_string(kMaxFrameDigits) + " digits";
        return false;
    }
    return true;
}

bool hasFramePattern(const std::string& pattern)
{
    Field f;
    return findField(pattern, f);
}

std::string frameFileName(const std::string& pattern, int frame)
{
    Field f;
    std::string out;
    const bool field = findField(pattern, f);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (field && i == f.pos) {
            char buf[32];
            // Frame 7 in "####" gives "0007"; a number longer than the field is written in full.
            // The width is at most 9 and an int takes at most 11 characters, so buf is large
            // enough.
            std::snprintf(buf, sizeof buf, "%0*d", f.digits, frame);
            out += buf;
            // The loop's own ++i supplies the last step past the field. Later fields are copied as
            // they stand: "a_##_##" with frame 5 gives "a_05_##".
            i += f.len - 1;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace lumbra::cli
