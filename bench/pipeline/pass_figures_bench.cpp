// The default look pass by pass: each pass's wall time per frame, as milliseconds and as a ratio to
// one OpenColorIO 65^3 tetrahedral pass over the same frame on the same threads in the same round
// (the anchor), the bytes a pixel it reads and writes (its images in the pass plan, 16 bytes each),
// and, on one thread where the processor's counters can be read, its instructions a pixel and
// instructions a cycle. Works with whatever passes the driver reports through its pass timer.
//
// Under callgrind (valgrind --tool=callgrind) it renders one frame to warm up and then one frame
// with the counts dumped after each pass, named after it, and times nothing: where the processor's
// counters are missing (virtual machines) that is how the instructions a pixel are counted.
//
//   build/bin/lumbra_bench_passes [--size hd|uhd] [--threads N] [--rounds N]
// Threads 0 means every processor the machine reports; the default is 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/pipeline/OcioAnchor.h"
#include "bench/pipeline/PassCounters.h"
#include "cli/Chart.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"

using namespace lumbra::pipeline;

namespace {

// What the pass timer saw during one frame, in the order the passes ran.
struct PassSample {
    std::string name;
    double seconds = 0.0;
    std::uint64_t instructions = 0, cycles = 0;
    bool counted = false;
};

struct FrameProbe {
    lbbench::ThreadCounters counters;
    bool countersOpen = false;
    bool callgrind = false;
    lbbench::CounterReading last;
    std::vector<PassSample> passes;
};
FrameProbe g_probe;

void onPassEnd(const char* pass, double seconds)
{
    if (g_probe.callgrind) {
        lbbench::callgrindDump(pass);
        return;
    }
    PassSample s;
    s.name = pass;
    s.seconds = seconds;
    lbbench::CounterReading now;
    if (g_probe.countersOpen && lbbench::readThreadCounters(g_probe.counters, now)) {
        s.instructions = now.instructions - g_probe.last.instructions;
        s.cycles = now.cycles - g_probe.last.cycles;
        s.counted = true;
        g_probe.last = now;
    }
    g_probe.passes.push_back(s);
}

void startFrame()
{
    g_probe.passes.clear();
    if (g_probe.countersOpen && !lbbench::readThreadCounters(g_probe.counters, g_probe.last))
        g_probe.last = lbbench::CounterReading();
}

struct PassFigures {
    std::vector<double> seconds;
    std::vector<double> instructions, cycles;
};

std::string cell(double v, const char* format)
{
    if (v < 0.0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string size = "hd";
    int threads = 1, rounds = 5;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "option %s needs a value\n", argv[i]);
            return 2;
        }
        if (std::strcmp(argv[i], "--size") == 0)
            size = argv[i + 1];
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (size != "hd" && size != "uhd") {
        std::fprintf(stderr, "--size takes hd or uhd\n");
        return 2;
    }
    if (threads < 0) {
        std::fprintf(stderr, "--threads takes a count, 0 for every processor\n");
        return 2;
    }
    const int w = size == "uhd" ? 3840 : 1920, h = size == "uhd" ? 2160 : 1080;
    const double pixels = double(w) * double(h);
    if (threads == 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));

    const lbbench::DefaultLook look = lbbench::defaultLook(LUMBRA_BENCH_BUNDLE_DIR);
    const lumbra::host::Image chart = lumbra::cli::makeChart(w, h);
    std::vector<float> dst(chart.pixels.size());
    g_ExecTestHooks.hardwareConcurrency = threads;
    g_LumbraCpuPassTimer = onPassEnd;
    auto renderLook = [&] {
        return bool(RunLumbraCpuPipeline(w, h, look.params, look.stock, look.print, chart.pixels.data(), dst.data(),
                                         nullptr, nullptr));
    };

    g_probe.callgrind = lbbench::runningUnderCallgrind();
    if (g_probe.callgrind) {
        const bool warm = renderLook();  // dumps too; the counted frame's are the last of each name
        lbbench::callgrindZero();
        std::printf("# callgrind: %s %dx%d, %d thread%s; frame 2 dumped after each pass\n", size.c_str(), w, h, threads,
                    threads == 1 ? "" : "s");
        if (!warm || !renderLook()) {
            std::fprintf(stderr, "a render failed\n");
            return 1;
        }
        return 0;
    }

    std::string counterNote;
    if (threads != 1)
        counterNote = "none (counted on one thread only)";
    else if (lbbench::openThreadCounters(g_probe.counters, counterNote))
        g_probe.countersOpen = true;
    else
        counterNote = "none (hardware counters unavailable: " + counterNote + ")";
    std::printf("# lumbra_bench_passes: %s %dx%d, %d thread%s, %d rounds; load average %.1f at the start\n",
                size.c_str(), w, h, threads, threads == 1 ? "" : "s", rounds, lbbench::loadAverage());
    std::printf("# instructions: %s\n",
                g_probe.countersOpen ? "hardware counters of the calling thread" : counterNote.c_str());

    const OCIO_NAMESPACE::ConstCPUProcessorRcPtr ocio = lbbench::ocioAnchorProcessor();
    lbbench::Team team(threads);
    std::vector<std::string> order;
    std::map<std::string, PassFigures> figures;
    std::vector<double> anchor, frame;
    for (int r = 0; r <= rounds; ++r) {  // round 0 warms caches and pages, not counted
        const double a =
            lbbench::seconds([&] { lbbench::runOcioPass(team, *ocio, w, h, chart.pixels.data(), dst.data()); });
        startFrame();
        bool ok = true;
        const double f = lbbench::seconds([&] { ok = renderLook(); });
        if (!ok) {
            std::fprintf(stderr, "a render failed\n");
            return 1;
        }
        if (r == 0)
            continue;
        anchor.push_back(a);
        frame.push_back(f);
        for (const PassSample& s : g_probe.passes) {
            if (figures.find(s.name) == figures.end())
                order.push_back(s.name);
            PassFigures& pf = figures[s.name];
            pf.seconds.push_back(s.seconds);
            if (s.counted) {
                pf.instructions.push_back(double(s.instructions));
                if (s.cycles > 0)
                    pf.cycles.push_back(double(s.cycles));
            }
        }
    }
    g_LumbraCpuPassTimer = nullptr;
    g_ExecTestHooks.hardwareConcurrency = -1;
    lbbench::closeThreadCounters(g_probe.counters);

    const double anchorS = lbbench::median(anchor);
    std::printf("# anchor: one OpenColorIO 65^3 tetrahedral pass over the frame, %.2f ms\n", 1e3 * anchorS);
    std::printf("%-16s %9s %7s %9s %9s %6s\n", "pass", "ms", "pass/x", "bytes/px", "instr/px", "IPC");
    int bytesSum = 0;
    bool bytesKnown = true;
    double instrSum = 0.0, cycleSum = 0.0;
    for (const std::string& name : order) {
        const PassFigures& pf = figures[name];
        const double s = lbbench::median(pf.seconds);
        const int bytes = lbbench::planBytesPerPixel(name.c_str());
        bytesKnown = bytesKnown && bytes >= 0;
        bytesSum += std::max(bytes, 0);
        const double instr = pf.instructions.empty() ? -1.0 : lbbench::median(pf.instructions);
        const double ipc = pf.cycles.empty() || instr < 0.0 ? -1.0 : instr / lbbench::median(pf.cycles);
        instrSum += std::max(instr, 0.0);
        cycleSum += pf.cycles.empty() ? 0.0 : lbbench::median(pf.cycles);
        std::printf("%-16s %9.2f %7.2f %9s %9s %6s\n", name.c_str(), 1e3 * s, s / anchorS,
                    cell(double(bytes), "%.0f").c_str(), cell(instr < 0.0 ? -1.0 : instr / pixels, "%.1f").c_str(),
                    cell(ipc, "%.2f").c_str());
    }
    const double f = lbbench::median(frame);
    std::printf("%-16s %9.2f %7.2f %9s %9s %6s\n", "frame", 1e3 * f, f / anchorS,
                cell(bytesKnown ? double(bytesSum) : -1.0, "%.0f").c_str(),
                cell(g_probe.countersOpen ? instrSum / pixels : -1.0, "%.1f").c_str(),
                cell(g_probe.countersOpen && cycleSum > 0.0 ? instrSum / cycleSum : -1.0, "%.2f").c_str());
    std::printf("# load average %.1f at the end\n", lbbench::loadAverage());
    return 0;
}
