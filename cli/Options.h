// The command line of lumbra-render.
#ifndef LUMBRA_CLI_OPTIONS_H
#define LUMBRA_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "cli/Channels.h"
#include "cli/Say.h"

namespace lumbra::cli {

// One user action on the instance, applied in command-line order.
struct Edit {
    enum Kind { Set, Preset, Press, Undo, Redo, Look } kind;
    std::string name;   // parameter or button name, preset name or index, look file
    std::string value;  // for Set
};

struct Options {
    std::string bundle;                // --bundle PATH
    std::string hostProfile = "full";  // --host-profile full|minimal
    bool describe = false, json = false, dumpInstance = false, chart = false;
    bool version = false;
    std::optional<std::string> list;     // --list KIND
    std::optional<std::string> context;  // --context filter|general
    std::string input, output;
    double time = 0;
    bool timeGiven = false;
    std::optional<std::vector<int>> frames;  // --frames: ascending, each once (FrameList.h)
    int chartWidth = 1920, chartHeight = 1080;
    bool sizeGiven = false;
    std::vector<Edit> edits;
    std::optional<std::string> depth, compression;  // --depth, --compression
    std::string saveLook;                           // --save-look FILE.json
    std::string exportCube;                         // --export-cube FILE.cube
    int cubeSize = 65;
    bool cubeSizeGiven = false;
    Verbosity verbosity = Verbosity::Normal;
    bool quietGiven = false, verboseGiven = false;
    bool help = false;
    // --press with no images: the plug-in stays loaded until standard input ends, so that
    // what the press opened (a guide window) can be read.
    bool stayLoaded = false;
    bool gpu = false;                    // --gpu, or --gpu-device N
    int gpuDevice = 0;                   // --gpu-device N
    std::optional<int> threads;          // --threads N; otherwise the CPUs the process may use
    bool skipExisting = false;           // --skip-existing
    std::optional<int> startNumber;      // --start-number N: the number the input's frame 1 is written as
    std::optional<ChannelMap> channels;  // --channels R=…,G=…,B=…[,A=…]
    std::string ocioIn, ocioConfig;      // --ocio-in NAME, --ocio-config FILE
};

// One option of the command line, as parsed and as --help explains it.
struct OptionSpec {
    const char* name;     // "--frames"
    const char* alias;    // "-q", or nullptr
    const char* value;    // "A-B", or nullptr for a switch
    const char* section;  // heading it is listed under in --help
    const char* help;
    bool (*apply)(Options& o, const std::string& value, std::string& error);
};
const std::vector<OptionSpec>& optionTable();

inline constexpr const char* kDepths[] = {"half", "float", "uint8", "uint10", "uint12", "uint16"};
inline constexpr const char* kExrCompressions[] = {"none",  "rle", "zips", "zip",  "piz",
                                                   "pxr24", "b44", "b44a", "dwaa", "dwab"};
inline constexpr int kMinCubeSize = 2, kMaxCubeSize = 129;
inline constexpr int kMaxStartNumber = 1000000000;

// The whole of `s` as a finite number (what strtod reads, nothing left over); false otherwise.
bool parseFiniteNumber(const std::string& s, double& out);

// Parses argv; on failure returns nullopt and fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
// The usage lines alone (after an error), and the whole explanation (--help).
std::string usageText();
std::string helpText();
std::string versionText();
// "lumbra-render VERSION", as the Software tag of every output names the writer.
std::string softwareName();

}  // namespace lumbra::cli

#endif
