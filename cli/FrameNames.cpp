#include "cli/FrameNames.h"

#include <cctype>
#include <cstdio>

namespace lumbra::cli {

namespace {

// Finds the first frame field; returns its position and length, width in `digits`.
bool findField(const std::string& p, size_t& pos, size_t& len, int& digits)
{
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] != '%')
            continue;
        if (p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        while (j < p.size() && std::isdigit((unsigned char)p[j]))
            width = width * 10 + (p[j++] - '0');
        if (j < p.size() && p[j] == 'd' && width <= 10) {
            pos = i, len = j + 1 - i, digits = width;
            return true;
        }
    }
    return false;
}

}  // namespace

bool hasFramePattern(const std::string& pattern)
{
    size_t pos, len;
    int digits;
    return findField(pattern, pos, len, digits);
}

std::string frameFileName(const std::string& pattern, int frame)
{
    size_t pos = 0, len = 0;
    int digits = 0;
    std::string out;
    const bool field = findField(pattern, pos, len, digits);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (field && i == pos) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%0*d", digits, frame);
            out += buf;
            i += len - 1;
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
