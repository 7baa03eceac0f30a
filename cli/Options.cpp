#include "cli/Options.h"

#include "cli/Gpu.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lumbra::cli {
namespace {

bool parseInt(const std::string& s, int& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < -1000000000L || v > 1000000000L)
        return false;
    out = int(v);
    return true;
}

}  // namespace

bool parseFiniteNumber(const std::string& s, double& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return !errno && !*end && std::isfinite(out);
}

const char* usageText()
{
    return "usage: lumbra-render [--bundle PATH] --describe [--json] [--context filter|general]\n"
           "       lumbra-render [--bundle PATH] [OPTIONS] INPUT OUTPUT\n"
           "       lumbra-render [--bundle PATH] [OPTIONS] --chart [--size WxH] OUTPUT\n"
           "       lumbra-render [--bundle PATH] [EDITS] --dump-instance [--json]\n"
           "options:\n"
           "  --time T              render time (default 0)\n"
           "  --frames A-B          render frames A to B of a numbered sequence (INPUT and OUTPUT with %0Nd)\n"
           "  --set NAME=VALUE      set a parameter (number, 0/1/on/off/true/false, choice index or option text)\n"
           "  --preset NAME|INDEX   choose a look preset\n"
           "  --press BUTTON        press a push button\n"
           "  --undo, --redo        undo or redo the last user action\n"
           "  --chart               render the built-in LogC3/AWG3 test chart instead of reading INPUT\n"
           "  --size WxH            chart size (default 1920x1080)\n"
           "  --gpu                 render on the first OpenCL device (--gpu-device N: device N)\n"
           "  --list gpus           list the OpenCL devices\n"
           "edits (--set, --preset, --press, --undo, --redo) apply in command-line order, each as one user action.\n"
           "exit status: 0 done, 1 render failed, 2 bad arguments or unreadable input.\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--describe") {
            o.describe = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--dump-instance") {
            o.dumpInstance = true;
        } else if (a == "--chart") {
            o.chart = true;
        } else if (a == "--bundle") {
            if (!next(o.bundle))
                return std::nullopt;
        } else if (a == "--context") {
            if (!next(v))
                return std::nullopt;
            if (v != "filter" && v != "general") {
                error = "--context takes filter or general, not \"" + v + "\"";
                return std::nullopt;
            }
            o.context = v;
        } else if (a == "--time") {
            if (!next(v))
                return std::nullopt;
            if (!parseFiniteNumber(v, o.time)) {
                error = "--time takes a number, not \"" + v + "\"";
                return std::nullopt;
            }
            o.timeGiven = true;
        } else if (a == "--frames") {
            if (!next(v))
                return std::nullopt;
            const size_t dash = v.find('-', 1);
            int first = 0, last = 0;
            if (dash == std::string::npos || !parseInt(v.substr(0, dash), first) ||
                !parseInt(v.substr(dash + 1), last) || first > last) {
                error = "--frames takes A-B with A <= B, not \"" + v + "\"";
                return std::nullopt;
            }
            o.frames = std::make_pair(first, last);
        } else if (a == "--size") {
            if (!next(v))
                return std::nullopt;
            const size_t x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 32768 || h > 32768) {
                error = "--size takes WxH with each side from 1 to 32768, not \"" + v + "\"";
                return std::nullopt;
            }
            o.chartWidth = w, o.chartHeight = h, o.sizeGiven = true;
        } else if (a == "--set") {
            if (!next(v))
                return std::nullopt;
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--set takes NAME=VALUE, not \"" + v + "\"";
                return std::nullopt;
            }
            o.edits.push_back({Edit::Set, v.substr(0, eq), v.substr(eq + 1)});
        } else if (a == "--preset") {
            if (!next(v))
                return std::nullopt;
            o.edits.push_back({Edit::Preset, v, ""});
        } else if (a == "--press") {
            if (!next(v))
                return std::nullopt;
            o.edits.push_back({Edit::Press, v, ""});
        } else if (a == "--undo") {
            o.edits.push_back({Edit::Undo, "", ""});
        } else if (a == "--redo") {
            o.edits.push_back({Edit::Redo, "", ""});
        } else if (const GpuOption g = parseGpuOption(args, i, o, error); g != GpuOption::NotMine) {
            if (g == GpuOption::Bad)
                return std::nullopt;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            positional.push_back(a);
        }
    }
    if (o.help)
        return o;
    if (!o.list.empty()) {
        if (!positional.empty() || o.describe || o.chart || o.dumpInstance || !o.edits.empty() || o.gpu) {
            error = "--list takes no other options or files";
            return std::nullopt;
        }
        return o;
    }
    if (o.gpu && (o.describe || o.dumpInstance)) {
        error = "--gpu goes with a render";
        return std::nullopt;
    }
    if (o.describe) {
        if (!positional.empty() || o.chart || o.dumpInstance || !o.edits.empty()) {
            error = "--describe takes no images, edits or --chart";
            return std::nullopt;
        }
        return o;
    }
    if (o.context) {
        error = "--context goes with --describe";
        return std::nullopt;
    }
    if (o.json && !o.dumpInstance) {
        error = "--json goes with --describe or --dump-instance";
        return std::nullopt;
    }
    if (o.dumpInstance) {
        if (!positional.empty() || o.chart || o.frames) {
            error = "--dump-instance takes no images";
            return std::nullopt;
        }
        return o;
    }
    const size_t want = o.chart ? 1 : 2;
    if (positional.size() != want) {
        error = o.chart ? "--chart takes one OUTPUT file" : "expected INPUT and OUTPUT";
        return std::nullopt;
    }
    if (o.sizeGiven && !o.chart) {
        error = "--size goes with --chart";
        return std::nullopt;
    }
    if (o.chart) {
        o.output = positional[0];
    } else {
        o.input = positional[0];
        o.output = positional[1];
    }
    if (o.frames && o.timeGiven) {
        error = "--frames sets the render time from the frame number; leave out --time";
        return std::nullopt;
    }
    return o;
}

}  // namespace lumbra::cli
