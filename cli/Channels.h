// Which of an input's channels the effect renders as R, G, B and A. Channels named R, G, B (and A)
// are taken by name wherever they sit; a single channel (or Y with A) is grey; anything else (Y,
// RY, BY; foo, bar, baz; R and G alone) is refused, naming the file's channels, unless --channels
// says which to use.
#ifndef LUMBRA_CLI_CHANNELS_H
#define LUMBRA_CLI_CHANNELS_H

#include <optional>
#include <string>
#include <vector>

namespace lumbra::cli {

// --channels R=NAME,G=NAME,B=NAME[,A=NAME]: the input channel for each of the effect's.
struct ChannelMap {
    std::string r, g, b, a;  // a empty: no alpha (1 everywhere)
};
std::optional<ChannelMap> parseChannelMap(const std::string& text, std::string& error);

// The input's channel index for each of R, G, B, A (-1 for an alpha of 1), and the channels
// that go nowhere.
struct ChannelChoice {
    int r = 0, g = 1, b = 2, a = -1;
    std::vector<std::string> unused;
};

// From the file's channel names and its alpha channel index (-1 when none), as OpenImageIO
// reports them. False with `error` ("PATH has channels ...") when no choice fits.
bool chooseChannels(const std::string& path, const std::vector<std::string>& names, int alphaChannel,
                    const std::optional<ChannelMap>& asked, ChannelChoice& choice, std::string& error);

// "a, b and c".
std::string listNames(const std::vector<std::string>& names);

}  // namespace lumbra::cli

#endif
