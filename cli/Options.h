// The command line of lumbra-render.
#ifndef LUMBRA_CLI_OPTIONS_H
#define LUMBRA_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace lumbra::cli {

// One user action on the instance, applied in command-line order.
struct Edit {
    enum Kind { Set, Preset, Press, Undo, Redo } kind;
    std::string name;   // parameter or button name, preset name or index
    std::string value;  // for Set
};

struct Options {
    std::string bundle;  // --bundle PATH
    bool describe = false, json = false, dumpInstance = false, chart = false;
    std::optional<std::string> context;  // --context filter|general
    std::string input, output;
    double time = 0;
    bool timeGiven = false;
    std::optional<std::pair<int, int>> frames;  // --frames A-B
    int chartWidth = 1920, chartHeight = 1080;
    bool sizeGiven = false;
    std::vector<Edit> edits;
    bool help = false;
    bool gpu = false;   // --gpu, or --gpu-device N
    int gpuDevice = 0;  // --gpu-device N
    std::string list;   // --list WHAT
};

// The whole of `s` as a finite number (what strtod reads, nothing left over); false otherwise.
bool parseFiniteNumber(const std::string& s, double& out);

// Parses argv; on failure returns nullopt and fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
const char* usageText();

}  // namespace lumbra::cli

#endif
