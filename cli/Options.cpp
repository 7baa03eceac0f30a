/*
 * Turns the command line into one Options value, or into an error text when it does not hold
 * together. parseOptions walks the arguments, looks each option up in kOptions and calls that
 * row's apply function, which stores the value or refuses it; other arguments gather as file
 * names. finish then judges the set as a whole, since rules between options can only be tested
 * once they have all been read, and assigns the file names to input and output. The first refusal
 * ends the parse, so the caller gets either complete options or a single reason.
 */
#include "cli/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/FrameList.h"
#include "cli/FrameNames.h"
#include "cli/Lists.h"
#include "cli/Suggest.h"

namespace lumbra::cli {
namespace {

// Takes the whole string or nothing: "12" gives 12, "12x" is refused because end stops at the x.
// On refusal out keeps its value.
bool parseInt(const std::string& s, int& out)
{
    // strtol makes 0 of an empty string and leaves end on the terminator, so the test below would
    // let it through.
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would refuse
    // a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The limit of a thousand million keeps the cast to int exact, and leaves room for small sums
    // on the result without overflow.
    if (errno || *end || v < -1000000000L || v > 1000000000L)
        return false;
    out = int(v);
    return true;
}

// The value of `option` as a whole number from `least` to `most`; false with `error` otherwise.
bool wholeNumberIn(const char* option, const std::string& v, int least, int most, int& out, std::string& error)
{
    // Parsed into a local, so that a number out of range never reaches out.
    int n = 0;
    if (!parseInt(v, n) || n < least || n > most) {
        error = std::string(option) + " takes a whole number from " + std::to_string(least) + " to " +
                std::to_string(most) + ", not \"" + v + "\"";
        return false;
    }
    out = n;
    return true;
}

// For an option that stays unset unless given; a refused value leaves it as it was.
bool wholeNumberIn(const char* option, const std::string& v, int least, int most, std::optional<int>& out,
                   std::string& error)
{
    int n = 0;
    if (!wholeNumberIn(option, v, least, most, n, error))
        return false;
    out = n;
    return true;
}

// Copies a fixed array of C strings into the vector that oneOf takes; the array's length is
// deduced, so a longer list needs no change here.
template <size_t N>
std::vector<std::string> names(const char* const (&list)[N])
{
    return std::vector<std::string>(list, list + N);
}

// "a, b or c".
std::string choices(const std::vector<std::string>& list)
{
    std::string s;
    // The last item is tested after the first, so a list of one gets no separator: {"a"} gives
    // "a", {"a", "b"} gives "a or b" and {"a", "b", "c"} gives "a, b or c".
    for (size_t i = 0; i < list.size(); ++i)
        s += (i == 0 ? "" : i + 1 == list.size() ? " or " : ", ") + list[i];
    return s;
}

// The match is exact, upper and lower case included. A refusal lists the allowed words and adds
// whatever didYouMean makes of the value.
bool oneOf(const char* option, const std::vector<std::string>& allowed, const std::string& v, std::string& error)
{
    for (const std::string& a : allowed)
        if (a == v)
            return true;
    error = std::string(option) + " takes " + choices(allowed) + ", not \"" + v + "\"" + didYouMean(v, allowed);
    return false;
}

// Appends, so repeated edits pile up in the order typed, where a repeated plain option overwrites
// its earlier value. Returns true so that an apply function can end with it.
bool addEdit(Options& o, Edit e)
{
    o.edits.push_back(std::move(e));
    return true;
}

const char* kModes = "What to do";
const char* kRender = "Rendering";
const char* kEdits = "Edits (applied in command-line order, each as one user action)";
const char* kOutput = "Output files";
const char* kLooks = "Looks and LUTs";
const char* kMessages = "Messages";

// Each row holds the long name, the alias or null, the value's placeholder or null for a flag, the
// heading, the help text and the apply function. The placeholder also steers the parse:
// parseOptions fetches a value only where it is set, and quotes it when the value is missing. An
// apply function that returns false ends the parse, so a new one must leave its reason in the
// error string. Flags return their own assignment of true, which stores and succeeds in one step.
const std::vector<OptionSpec> kOptions = {
    {"--help", "-h", nullptr, kModes, "show this help and exit",
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"--version", nullptr, nullptr, kModes, "show the tool's version and exit",
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    {"--describe", nullptr, nullptr, kModes,
     "print the plug-in's descriptor: its properties, clips and full parameter table, in page order",
     [](Options& o, const std::string&, std::string&) { return o.describe = true; }},
    {"--context", nullptr, "filter|general", kModes, "with --describe: only that context",
     [](Options& o, const std::string& v, std::string& e) {
         if (!oneOf("--context", {"filter", "general"}, v, e))
             return false;
         o.context = v;
         return true;
     }},
    {"--dump-instance", nullptr, nullptr, kModes,
     "print every parameter's value (and secret flag) after the edits, and any persistent message; renders "
     "nothing",
     [](Options& o, const std::string&, std::string&) { return o.dumpInstance = true; }},
    {"--json", nullptr, nullptr, kModes, "with --describe or --dump-instance: one JSON object instead of text",
     [](Options& o, const std::string&, std::string&) { return o.json = true; }},
    {"--list", nullptr, "KIND", kModes, nullptr,  // its text names the kinds; see helpText
     [](Options& o, const std::string& v, std::string& e) {
         if (!oneOf("--list", listKindNames(), v, e))
             return false;
         o.list = v;
         return true;
     }},
    {"--bundle", nullptr, "PATH", kModes,
     "the plug-in bundle to load (default: the first LumbraPRO+.ofx.bundle in OFX_PLUGIN_PATH, then the one "
     "beside the tool, then /usr/OFX/Plugins)",
     [](Options& o, const std::string& v, std::string&) {
         o.bundle = v;
         return true;
     }},
    {"--host-profile", nullptr, "full|minimal", kModes,
     "the host the plug-in sees: full (default), or minimal, only what the OFX standard requires of a host "
     "(no optional suites, functions or properties, one thread), to check the effect does without them",
     [](Options& o, const std::string& v, std::string& e) {
         if (!oneOf("--host-profile", {"full", "minimal"}, v, e))
             return false;
         o.hostProfile = v;
         return true;
     }},
    {"--time", nullptr, "T", kRender, "render time (default 0)",
     [](Options& o, const std::string& v, std::string& e) {
         // A refused value may already have been written to o.time; that does no harm, as the
         // refusal ends the parse and the options are dropped.
         if (!parseFiniteNumber(v, o.time)) {
             e = "--time takes a number, not \"" + v + "\"";
             return false;
         }
         // Tells an explicit --time 0 from the default of 0, which finish needs to refuse --time
         // beside --frames or without images.
         return o.timeGiven = true;
     }},
    {"--frames", nullptr, "LIST", kRender,
     "render these frames, at their own times: frames N, ranges A-B and steps A-BxS separated by commas "
     "(1001,1003-1010,1-100x2), rendered in ascending order, each once; of a numbered sequence (INPUT and OUTPUT "
     "with %04d or ####, up to 9 digits), of a movie (frame 1 is its first), or of a still image rendered once per "
     "frame",
     [](Options& o, const std::string& v, std::string& e) {
         o.frames = parseFrameList(v, e);
         return o.frames.has_value();
     }},
    {"--chart", nullptr, nullptr, kRender, "render the built-in LogC3/AWG3 test chart instead of reading INPUT",
     [](Options& o, const std::string&, std::string&) { return o.chart = true; }},
    {"--gpu", nullptr, nullptr, kRender,
     "render on the first OpenCL device (see --list gpus); the device is named on standard error",
     [](Options& o, const std::string&, std::string&) { return o.gpu = true; }},
    {"--gpu-device", nullptr, "N", kRender, "render on OpenCL device N of --list gpus",
     [](Options& o, const std::string& v, std::string& e) {
         if (!parseInt(v, o.gpuDevice) || o.gpuDevice < 0) {
             e = "--gpu-device takes a device number from --list gpus, not \"" + v + "\"";
             return false;
         }
         // Naming a device asks for the GPU as well, so --gpu need not be given and finish has one
         // flag to test for both.
         return o.gpu = true;
     }},
    {"--threads", nullptr, "N", kRender,
     "the most CPUs the render and the file coders use at once (default: the CPUs the tool may use, from its "
     "affinity and CPU quota, as taskset, a container or a farm's task sets them); handed to the effect as the "
     "host's processor count",
     [](Options& o, const std::string& v, std::string& e) {
         return wholeNumberIn("--threads", v, 1, 4096, o.threads, e);
     }},
    {"--ocio-in", nullptr, "NAME", kRender,
     "convert each input from the colour space NAME of an OpenColorIO config ($OCIO, or --ocio-config) to ARRI "
     "LogC3 EI800 / AWG3 before the effect, whose input choice is then set to passthrough",
     [](Options& o, const std::string& v, std::string& e) {
         // An empty name has to be refused here, because finish reads an empty ocioIn as the
         // option not being given.
         if (v.empty()) {
             e = "--ocio-in takes the name of a colour space";
             return false;
         }
         o.ocioIn = v;
         return true;
     }},
    {"--ocio-config", nullptr, "FILE", kRender, "the OpenColorIO config of --ocio-in (default: $OCIO)",
     [](Options& o, const std::string& v, std::string&) {
         o.ocioConfig = v;
         return true;
     }},
    {"--channels", nullptr, "R=NAME,G=NAME,B=NAME[,A=NAME]", kRender,
     "which input channels to render as R, G, B (and A), for an input whose channels are not named R, G, B "
     "(without it such an input is refused, naming its channels)",
     [](Options& o, const std::string& v, std::string& e) {
         o.channels = parseChannelMap(v, e);
         return o.channels.has_value();
     }},
    {"--size", nullptr, "WxH", kRender, "chart size (default 1920x1080)",
     [](Options& o, const std::string& v, std::string& e) {
         const size_t x = v.find('x');
         int w = 0, h = 0;
         // Split at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x2" leaves
         // "1080x2" for the height, which parseInt refuses. The locals start at 0, so a side that
         // was not parsed could not pass for a size.
         if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) || w < 1 ||
             h < 1 || w > 32768 || h > 32768) {
             e = "--size takes WxH with each side from 1 to 32768, not \"" + v + "\"";
             return false;
         }
         o.chartWidth = w, o.chartHeight = h;
         return o.sizeGiven = true;
     }},
    {"--set", nullptr, "NAME=VALUE", kEdits,
     "set a parameter: a number (clamped to the parameter's range, with a note), 0/1/on/off/true/false, or a "
     "choice's option text or index (see --list params)",
     [](Options& o, const std::string& v, std::string& e) {
         // Only the first equals sign splits, so the value may hold more of them. Written as
         // --set=a=1, the argument is cut once by parseOptions, which leaves "a=1", and once here,
         // into "a" and "1". An empty name is refused; an empty value, as in "a=", is passed on.
         const size_t eq = v.find('=');
         if (eq == std::string::npos || eq == 0) {
             e = "--set takes NAME=VALUE, not \"" + v + "\"";
             return false;
         }
         return addEdit(o, {Edit::Set, v.substr(0, eq), v.substr(eq + 1)});
     }},
    {"--preset", nullptr, "NAME|INDEX", kEdits, "choose a look preset (see --list presets)",
     [](Options& o, const std::string& v, std::string&) {
         // The name or index is stored as typed and not checked at this point; the same goes for
         // the button and the look file below.
         return addEdit(o, {Edit::Preset, v, ""});
     }},
    {"--press", nullptr, "BUTTON", kEdits,
     "press a push button (for example btnResetAll); with no images the tool stays loaded until standard input ends or "
     "Ctrl-C, so that a guide window such as btnInfoStock's can be read",
     [](Options& o, const std::string& v, std::string&) {
         return addEdit(o, {Edit::Press, v, ""});
     }},
    {"--look", nullptr, "FILE.json", kEdits,
     "apply a saved look as one user action: its quickPreset first, then the other values",
     [](Options& o, const std::string& v, std::string&) {
         return addEdit(o, {Edit::Look, v, ""});
     }},
    {"--undo", nullptr, nullptr, kEdits, "undo the last user action",
     [](Options& o, const std::string&, std::string&) {
         // Undo and redo carry no name or value; what counts is their place in the list among the
         // other edits.
         return addEdit(o, {Edit::Undo, "", ""});
     }},
    {"--redo", nullptr, nullptr, kEdits, "redo the last undone user action",
     [](Options& o, const std::string&, std::string&) {
         return addEdit(o, {Edit::Redo, "", ""});
     }},
    {"--depth", nullptr, "D", kOutput,
     "output depth: half, float, uint8, uint10, uint12 or uint16, where the format holds it (default: EXR float, "
     "or half for half EXR input; DPX uint10; PNG and TIFF uint16; JPEG uint8)",
     [](Options& o, const std::string& v, std::string& e) {
         if (!oneOf("--depth", names(kDepths), v, e))
             return false;
         o.depth = v;
         return true;
     }},
    {"--skip-existing", nullptr, nullptr, kOutput,
     "leave every OUTPUT frame that already exists as it is, and say so, rendering only the others (a farm task "
     "started again goes on where it stopped)",
     [](Options& o, const std::string&, std::string&) { return o.skipExisting = true; }},
    {"--start-number", nullptr, "N", kOutput,
     "number the OUTPUT frames from N: frame F of --frames (of a movie, whose first frame is 1, or of a still "
     "image) is written as frame N+F-1, whichever frames a run renders, so that farm chunks fit together; a "
     "numbered INPUT keeps its own numbers",
     [](Options& o, const std::string& v, std::string& e) {
         return wholeNumberIn("--start-number", v, 0, kMaxStartNumber, o.startNumber, e);
     }},
    {"--compression", nullptr, "C", kOutput,
     "EXR compression: none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa or dwab (default: an EXR input's own, "
     "else zip)",
     [](Options& o, const std::string& v, std::string& e) {
         if (!oneOf("--compression", names(kExrCompressions), v, e))
             return false;
         o.compression = v;
         return true;
     }},
    {"--save-look", nullptr, "FILE.json", kLooks,
     "after the edits, write every parameter's value (but buttons, groups, pages and uiTab) as a look file",
     [](Options& o, const std::string& v, std::string&) {
         o.saveLook = v;
         return true;
     }},
    {"--export-cube", nullptr, "FILE.cube", kLooks,
     "after the edits, bake the per-pixel part of the look into a 3D LUT: the chosen camera encoding in, the "
     "display encoding out (halation, grain, stock detail and overlays are spatial and left out)",
     [](Options& o, const std::string& v, std::string&) {
         o.exportCube = v;
         return true;
     }},
    {"--cube-size", nullptr, "N", kLooks, "lattice size of --export-cube, from 2 to 129 (default 65)",
     [](Options& o, const std::string& v, std::string& e) {
         // The right side runs only once the size has been accepted; its assignment yields true,
         // so the result is still that of the check.
         return wholeNumberIn("--cube-size", v, kMinCubeSize, kMaxCubeSize, o.cubeSize, e) && (o.cubeSizeGiven = true);
     }},
    {"--quiet", "-q", nullptr, kMessages, "print only warnings and errors: no progress, no notes",
     [](Options& o, const std::string&, std::string&) {
         // Verbosity alone would keep just the last of --quiet and --verbose; the separate flags
         // let finish see that both were given.
         o.verbosity = Verbosity::Quiet;
         return o.quietGiven = true;
     }},
    {"--verbose", "-v", nullptr, kMessages, "also print what the tool reads, writes and tags, and each frame's time",
     [](Options& o, const std::string&, std::string&) {
         o.verbosity = Verbosity::Verbose;
         return o.verboseGiven = true;
     }},
};

// Finds a row by long name or alias, null when there is none. The alias is tested first because
// comparing a string with a null pointer is undefined. The pointer stays good for the whole run,
// as the table is const.
const OptionSpec* findOption(const std::string& name)
{
    for (const OptionSpec& s : kOptions)
        if (name == s.name || (s.alias && name == s.alias))
            return &s;
    return nullptr;
}

// Checks the rules between options and decides which kind of run this is. The order matters: each
// mode that needs no images returns as soon as its own rules hold, so the tests after it may
// assume that mode is off. A new rule therefore has to stand before the return of every mode it
// should cover.
std::optional<Options> finish(Options o, const std::vector<std::string>& positional, std::string& error)
{
    // Returns nullopt, which converts to the empty result, so that a rule can set its message and
    // leave in one statement.
    auto fail = [&](const std::string& e) {
        error = e;
        return std::nullopt;
    };
    if (o.quietGiven && o.verboseGiven)
        return fail("--quiet and --verbose exclude each other");
    // Help and version skip the remaining rules, so they work without file names or beside options
    // that do not fit together. An unknown option or a bad value has still been refused before
    // this point.
    if (o.help || o.version)
        return o;
    if (o.list) {
        if (!positional.empty() || o.describe || o.dumpInstance || o.chart || !o.edits.empty() || o.gpu)
            return fail("--list takes no images, edits or other modes");
        return o;
    }
    // Stands before the --describe return, which would otherwise let --gpu through unnoticed.
    if (o.gpu && (o.describe || o.dumpInstance))
        return fail("--gpu goes with a render");
    if (o.describe) {
        if (!positional.empty() || o.chart || o.dumpInstance || !o.edits.empty())
            return fail("--describe takes no images, edits or --chart");
        return o;
    }
    // --describe has returned by now, so a context given here has nothing to apply to; for the
    // same reason --json below is left with --dump-instance alone.
    if (o.context)
        return fail("--context goes with --describe");
    if (o.json && !o.dumpInstance)
        return fail("--json goes with --describe or --dump-instance");
    if (o.cubeSizeGiven && o.exportCube.empty())
        return fail("--cube-size goes with --export-cube");
    if (!o.ocioConfig.empty() && o.ocioIn.empty())
        return fail("--ocio-config goes with --ocio-in");
    // True for --dump-instance, and for saving a look or cube when no file or chart is named. So
    // --export-cube a.cube alone renders nothing, while the same option with INPUT and OUTPUT, or
    // with --chart, goes on to the render rules and does both.
    const bool noImages =
        o.dumpInstance || (!o.chart && positional.empty() && (!o.saveLook.empty() || !o.exportCube.empty()));
    if (noImages) {
        // Without --dump-instance, noImages already implies no file names and no chart, so only
        // --frames or --time can have led here; hence the two messages.
        if (!positional.empty() || o.chart || o.frames || o.timeGiven)
            return fail(o.dumpInstance ? "--dump-instance takes no images" : "--time and --frames need images");
        if (o.threads || o.skipExisting || o.startNumber || !o.ocioIn.empty() || o.channels)
            return fail("--threads, --skip-existing, --start-number, --ocio-in and --channels go with a render");
        if (o.depth || o.compression)
            return fail("--depth and --compression go with an OUTPUT image");
        return o;
    }
    // A press with no images keeps the bundle loaded, so that a guide window it opens can be read.
    const bool presses =
        std::any_of(o.edits.begin(), o.edits.end(), [](const Edit& e) { return e.kind == Edit::Press; });
    // Adding --frames or --time asks for a render, so such a command falls through to the count
    // below and is told that its files are missing.
    if (positional.empty() && !o.chart && presses && !o.frames && !o.timeGiven && o.saveLook.empty() &&
        o.exportCube.empty()) {
        o.stayLoaded = true;
        return o;
    }
    // The chart takes the place of INPUT, so its single file name is the OUTPUT and o.input stays
    // empty.
    const size_t want = o.chart ? 1 : 2;
    if (positional.size() != want)
        return fail(o.chart ? "--chart takes one OUTPUT file" : "expected INPUT and OUTPUT");
    if (o.sizeGiven && !o.chart)
        return fail("--size goes with --chart");
    if (o.chart) {
        o.output = positional[0];
    } else {
        o.input = positional[0];
        o.output = positional[1];
    }
    // checkFramePattern writes its own message, so this returns directly and does not go through
    // fail.
    for (const std::string* name : {&o.input, &o.output})
        if (!checkFramePattern(*name, error))
            return std::nullopt;
    // Both would set the render time, and --frames may name several frames where --time gives a
    // single value.
    if (o.frames && o.timeGiven)
        return fail("--frames sets the render time from the frame number; leave out --time");
    if (o.startNumber && !o.frames)
        return fail("--start-number numbers the frames of --frames");
    // Renumbering a sequence would need its first frame, which no chunk of a farm run can know for
    // certain; an offset from frame 1 of a sequence numbered 1001 would read as a slip.
    if (o.startNumber && hasFramePattern(o.input))
        return fail("--start-number numbers the frames of a movie or a still image; the numbered INPUT " + o.input +
                    " gives its frames their own numbers");
    if (!o.ocioIn.empty() && o.chart)
        return fail("--ocio-in converts an INPUT file; the chart is LogC3/AWG3 already");
    return o;
}

}  // namespace

// The table is filled during start-up, so it must not be read from the initialiser of a global in
// another source file, which may run earlier.
const std::vector<OptionSpec>& optionTable() { return kOptions; }

// Accepts what strtod accepts as long as nothing follows it: "2.5" and "1e3" pass, "2.5s" is
// refused. The words "inf" and "nan" parse but fail the finite test.
bool parseFiniteNumber(const std::string& s, double& out)
{
    if (s.empty())
        return false;
    // strtod's ERANGE is no refusal: an overflow comes back infinite and is refused as such, an
    // underflow is the nearest double (a subnormal, or zero), which is as good a number as any.
    char* end = nullptr;
    // Written before the test, so out may hold a partial or infinite value after a refusal;
    // callers must go by the return value.
    out = std::strtod(s.c_str(), &end);
    return !*end && std::isfinite(out);
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> inlineValue;
        // Only double-dash options take a value after an equals sign: "--time=3" becomes "--time"
        // and "3", while "-v=1" stays whole and is refused as unknown. The split is at the first
        // equals sign, so the rest belongs to the value.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            inlineValue = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
        }
        // A lone "-" and an empty argument count as file names. Anything longer that starts with a
        // dash is looked up as an option, so a file called "-a.exr" has to be given as "./-a.exr".
        if (a.size() < 2 || a[0] != '-') {
            positional.push_back(args[i]);
            continue;
        }
        const OptionSpec* spec = findOption(a);
        if (!spec) {
            // Suggestions are drawn from the long names only, without the aliases.
            std::vector<std::string> all;
            for (const OptionSpec& s : kOptions)
                all.push_back(s.name);
            error = "unknown option " + a + didYouMean(a, all);
            return std::nullopt;
        }
        std::string value;
        if (spec->value) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, which lets "--time -5" work;
                // it also means that "--frames --gpu" reads "--gpu" as the frame list. Advancing i
                // keeps the value from being read again as an argument.
                value = args[++i];
            } else {
                error = a + " needs a value (" + spec->value + ")";
                return std::nullopt;
            }
        } else if (inlineValue) {
            // Refused, not ignored, so that "--gpu=0" does not quietly switch the GPU on.
            error = a + " takes no value";
            return std::nullopt;
        }
        if (!spec->apply(o, value, error))
            return std::nullopt;
    }
    // Reached only when each argument has been accepted; the file names are passed separately
    // because how many are wanted depends on the mode.
    return finish(std::move(o), positional, error);
}

}  // namespace lumbra::cli
