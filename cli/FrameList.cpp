/*
 * Turns the text of a frame list into sorted, distinct frame numbers. parseFrameList cuts the text
 * at commas, parseItem reads each piece by moving one position through it with readNumber, and the
 * first bad piece ends the parse with an error that quotes it. Each range is counted before it is
 * expanded, so the vector never grows past kMaxListedFrames.
 */
#include "cli/FrameList.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace lumbra::cli {
namespace {

// A whole number starting at `s[pos]` (an optional minus sign, then digits); moves `pos` past it.
bool readNumber(const std::string& s, size_t& pos, long long& out)
{
    const size_t start = pos;
    if (pos < s.size() && s[pos] == '-')
        ++pos;
    const size_t digits = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        ++pos;
    // Ten digits cannot overflow strtoll; the range check below then keeps the value within a
    // billion either way, which fits an int.
    if (pos == digits || pos - digits > 10)
        return false;
    errno = 0;
    out = std::strtoll(s.substr(start, pos - start).c_str(), nullptr, 10);
    return !errno && out >= -1000000000LL && out <= 1000000000LL;
}

// One item: N, A-B or A-BxS.
bool parseItem(const std::string& item, long long& first, long long& last, long long& step)
{
    size_t pos = 0;
    if (!readNumber(item, pos, first))
        return false;
    last = first, step = 1;
    if (pos == item.size())
        return true;
    // The '-' after the first number is the range sign and readNumber takes a second one as a
    // minus: "-5--1" gives first -5, last -1.
    if (item[pos++] != '-' || !readNumber(item, pos, last) || last < first)
        return false;
    if (pos == item.size())
        return true;
    return item[pos++] == 'x' && readNumber(item, pos, step) && step >= 1 && pos == item.size();
}

}  // namespace

std::optional<std::vector<int>> parseFrameList(const std::string& text, std::string& error)
{
    std::vector<int> frames;
    size_t start = 0;
    long long total = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long first = 0, last = 0, step = 1;
        if (!parseItem(item, first, last, step)) {
            error = "--frames takes frames N, ranges A-B (A <= B) and steps A-BxS, separated by commas, not \"" + item +
                    "\"" + (item == text ? "" : " in \"" + text + "\"");
            return std::nullopt;
        }
        // 1-100x2 counts (100 - 1) / 2 + 1 = 50 frames. Repeats count towards the limit, as they
        // are merged only after the loop.
        total += (last - first) / step + 1;
        if (total > kMaxListedFrames) {
            error = "--frames \"" + text + "\" names more than " + std::to_string(kMaxListedFrames) + " frames";
            return std::nullopt;
        }
        for (long long f = first; f <= last; f += step)
            frames.push_back(int(f));
        if (comma == std::string::npos)
            break;
        // After a trailing comma the next item is empty, which readNumber refuses.
        start = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

}  // namespace lumbra::cli
