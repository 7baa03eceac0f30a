/*
 * Turns the text of --channels into four channel names, and then those names, or the file's own
 * when none were asked for, into channel indices. parseChannelMap checks only the form of the
 * text; chooseChannels is where the names meet an actual file, and where the channels left over
 * are collected. A refusal from either one comes back as text in error.
 */
#include "cli/Channels.h"

#include <algorithm>

namespace lumbra::cli {
namespace {

// The first match wins when a name occurs twice; -1 when it is absent.
int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

}  // namespace

std::string listNames(const std::vector<std::string>& names)
{
    std::string s;
    // Two names give "a and b", one stands alone, and none gives an empty string.
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return s;
}

std::optional<ChannelMap> parseChannelMap(const std::string& text, std::string& error)
{
    ChannelMap map;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t eq = item.find('=');
        std::string* slot = nullptr;
        if (eq == 1) {
            const char c = item[0];
            slot = c == 'R' ? &map.r : c == 'G' ? &map.g : c == 'B' ? &map.b : c == 'A' ? &map.a : nullptr;
        }
        // The order matters: slot is set only when eq is 1, so the later tests neither dereference
        // null nor compute from npos. A filled slot means a repeated letter, which holds because
        // an empty name is refused here too. A trailing comma leaves an empty item and is refused.
        if (!slot || eq + 1 >= item.size() || !slot->empty()) {
            error = "--channels takes R=NAME,G=NAME,B=NAME[,A=NAME], each once, not \"" + text + "\"";
            return std::nullopt;
        }
        *slot = item.substr(eq + 1);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (map.r.empty() || map.g.empty() || map.b.empty()) {
        error = "--channels needs R, G and B, not \"" + text + "\"";
        return std::nullopt;
    }
    return map;
}

bool chooseChannels(const std::string& path, const std::vector<std::string>& names, int alphaChannel,
                    const std::optional<ChannelMap>& asked, ChannelChoice& choice, std::string& error)
{
    choice = ChannelChoice();
    const int n = int(names.size());
    if (asked) {
        const std::string* wanted[4] = {&asked->r, &asked->g, &asked->b, &asked->a};
        int* slots[4] = {&choice.r, &choice.g, &choice.b, &choice.a};
        for (int i = 0; i < 4; ++i) {
            if (wanted[i]->empty())
                continue;
            *slots[i] = indexOf(names, *wanted[i]);
            if (*slots[i] < 0) {
                error = path + " has no channel \"" + *wanted[i] + "\" for --channels (its channels are " +
                        listNames(names) + ")";
                return false;
            }
        }
    } else {
        const int r = indexOf(names, "R"), g = indexOf(names, "G"), b = indexOf(names, "B");
        // Channels Y and A give indices 0, 0, 0 and 1. R with A is not grey and ends in the
        // refusal below, having no G or B.
        const bool grey = n == 1 || (n == 2 && (alphaChannel == 1 || names[1] == "A") && names[0] != "R");
        if (r >= 0 && g >= 0 && b >= 0) {
            choice.r = r, choice.g = g, choice.b = b;
            const int a = indexOf(names, "A");
            choice.a = a >= 0 ? a : alphaChannel;
        } else if (grey) {
            choice.r = choice.g = choice.b = 0;
            choice.a = n == 2 ? 1 : -1;
        } else {
            error = path + " has channels " + listNames(names) +
                    ", not R, G and B: give --channels R=NAME,G=NAME,B=NAME[,A=NAME] to say which to render";
            return false;
        }
    }
    for (int i = 0; i < n; ++i)
        if (i != choice.r && i != choice.g && i != choice.b && i != choice.a)
            choice.unused.push_back(names[i]);
    return true;
}

}  // namespace lumbra::cli
