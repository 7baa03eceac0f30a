// The default look against one OpenColorIO 65^3 tetrahedral LUT pass over the same float RGBA frame
// on the same number of threads, measured side by side and printed as a ratio, so that figures taken
// on a shared, noisy machine can be compared between runs and builds.
//
// Each round renders one frame of each kind, alternating, and the table gives the medians:
//   ocio    one OCIO CPU processor pass (a 65^3 LUT, tetrahedral) over the chart, rows shared out
//           in bands over threads started once for the whole run;
//   look    RunLumbraCpuPipeline at the panel defaults on the chart with the bundle's LUTs, as the
//           plug-in renders it (synthetic 65^3 tables when the bundle's cannot be read);
//   render  the plug-in's render action through our host, on the chart with the bundle's LUTs
//           (only at the host's own thread count: the plug-in asks the host for it).
//
//   pair    with --pairs: two frames of the look rendered at once from two threads, as two render
//           threads of a host would, on every processor; printed as its time over one frame's
//           (2 when the two frames cost two frames' time, less when one frame leaves processors idle
//           that the other takes).
//
//   build/bin/lumbra_bench_vs_ocio [--sizes hd,uhd] [--threads 1,2,4,8,0] [--rounds N] [--pairs]
//                                  [--path scalar|sse2|avx2|avx512]
// Threads 0 means every processor the machine reports; --path forces the vector rows' width (the
// widest the processor has otherwise).
#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/pipeline/OcioAnchor.h"
#include "cli/Chart.h"
#include "cli/Session.h"
#include "ofxImageEffect.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/Exec.h"
#include "pipeline/passes/LaneSimd.h"

namespace OCIO = OCIO_NAMESPACE;
using namespace lumbra::pipeline;
using namespace lumbra::lut;

namespace {

using lbbench::loadAverage;
using lbbench::median;
using lbbench::seconds;
using lbbench::splitList;

// The plug-in in our host, for the render-action column; null when the bundle cannot be opened.
struct PluginRender {
    lumbra::cli::Session session;
    std::unique_ptr<lumbra::host::Instance> instance;

    bool open(std::string& error)
    {
        if (!lumbra::cli::openSession(LUMBRA_BENCH_BUNDLE_DIR, session, error))
            return false;
        if (session.plugin->describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK) {
            error = "describe in the filter context failed";
            return false;
        }
        instance = session.plugin->createInstance(kOfxImageEffectContextFilter);
        if (!instance)
            error = "the plug-in refused to create an instance";
        return instance != nullptr;
    }
};

// One frame against two frames at once from two threads, alternating, on every processor.
bool comparePairs(const std::string& size, int rounds, const LumbraParams& params,
                  const std::shared_ptr<const CubeLut3D>& stock, const std::shared_ptr<const CubeLut3D>& print)
{
    const int w = size == "uhd" ? 3840 : 1920, h = size == "uhd" ? 2160 : 1080;
    const lumbra::host::Image chart = lumbra::cli::makeChart(w, h);
    std::vector<float> dst[2] = {std::vector<float>(chart.pixels.size()), std::vector<float>(chart.pixels.size())};
    std::atomic<bool> ok{true};
    auto frame = [&](int i) {
        if (!RunLumbraCpuPipeline(w, h, params, stock, print, chart.pixels.data(), dst[i].data(), nullptr, nullptr))
            ok = false;
    };
    std::vector<double> one, two;
    for (int r = 0; r <= rounds; ++r) {
        const double a = seconds([&] { frame(0); });
        const double b = seconds([&] {
            std::thread other(frame, 1);
            frame(0);
            other.join();
        });
        if (r > 0) {
            one.push_back(a);
            two.push_back(b);
        }
    }
    if (!ok)
        return false;
    std::printf("%-5s pair: one frame %.1f ms, two at once %.1f ms, pair/look %.2f\n", size.c_str(), 1e3 * median(one),
                1e3 * median(two), median(two) / median(one));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string sizes = "hd,uhd", threadList = "1,2,4,8,0";
    int rounds = 5;
    bool pairs = false;
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0) {
            pairs = true;
            --i;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "option %s needs a value\n", argv[i]);
            return 2;
        } else if (std::strcmp(argv[i], "--sizes") == 0)
            sizes = argv[i + 1];
        else if (std::strcmp(argv[i], "--threads") == 0)
            threadList = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--path") == 0) {
            const char* names[] = {"scalar", "sse2", "avx2", "avx512"};
            int path = -1;
            for (int k = 0; k < 4; ++k)
                if (std::strcmp(argv[i + 1], names[k]) == 0)
                    path = k;
            if (path < 0 || !laneSimdAvailable(static_cast<LaneSimd>(path))) {
                std::fprintf(stderr, "path %s is not one this processor runs\n", argv[i + 1]);
                return 2;
            }
            g_LaneSimdForced = path;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));

    const lbbench::DefaultLook look = lbbench::defaultLook(LUMBRA_BENCH_BUNDLE_DIR);
    const LumbraParams& params = look.params;
    const std::shared_ptr<const CubeLut3D>& stock = look.stock;
    const std::shared_ptr<const CubeLut3D>& print = look.print;
    const OCIO::ConstCPUProcessorRcPtr ocio = lbbench::ocioAnchorProcessor();

    PluginRender plugin;
    std::string error;
    if (!plugin.open(error))
        std::fprintf(stderr, "render column skipped: %s\n", error.c_str());

    std::printf("processors %d, load average %.1f at the start\n", all, loadAverage());
    std::printf("%-5s %7s %9s %9s %9s %7s %7s %9s\n", "size", "threads", "ocio_ms", "look_ms", "render_ms", "look/x",
                "rend/x", "overhead");
    for (const std::string& size : splitList(sizes)) {
        const int w = size == "uhd" ? 3840 : 1920, h = size == "uhd" ? 2160 : 1080;
        const lumbra::host::Image chart = lumbra::cli::makeChart(w, h);
        lumbra::host::Image output = lumbra::host::Image::make(w, h);
        std::vector<float> dst(chart.pixels.size());
        for (const std::string& t : splitList(threadList)) {
            const int threads = std::atoi(t.c_str()) > 0 ? std::atoi(t.c_str()) : all;
            lbbench::Team team(threads);
            g_ExecTestHooks.hardwareConcurrency = threads;
            const bool withRender = plugin.instance && threads == all;
            std::vector<double> tOcio, tLook, tRender;
            bool ok = true;
            for (int r = 0; r <= rounds && ok; ++r) {  // round 0 warms caches and pages, not counted
                const double a =
                    seconds([&] { lbbench::runOcioPass(team, *ocio, w, h, chart.pixels.data(), dst.data()); });
                const double b = seconds([&] {
                    ok = bool(RunLumbraCpuPipeline(w, h, params, stock, print, chart.pixels.data(), dst.data(), nullptr,
                                                   nullptr));
                });
                double c = 0.0;
                if (withRender)
                    c = seconds([&] {
                        ok = ok &&
                             plugin.instance->render(chart, output, lumbra::host::RenderRequest()).status == kOfxStatOK;
                    });
                if (r > 0) {
                    tOcio.push_back(a);
                    tLook.push_back(b);
                    tRender.push_back(c);
                }
            }
            if (!ok) {
                std::fprintf(stderr, "a render failed\n");
                return 1;
            }
            const double o = median(tOcio), l = median(tLook), rd = median(tRender);
            if (withRender)
                std::printf("%-5s %7d %9.1f %9.1f %9.1f %7.2f %7.2f %8.0f%%\n", size.c_str(), threads, 1e3 * o, 1e3 * l,
                            1e3 * rd, l / o, rd / o, 100.0 * (rd - l) / l);
            else
                std::printf("%-5s %7d %9.1f %9.1f %9s %7.2f %7s %9s\n", size.c_str(), threads, 1e3 * o, 1e3 * l, "-",
                            l / o, "-", "-");
            std::fflush(stdout);
        }
    }
    g_ExecTestHooks.hardwareConcurrency = -1;
    if (pairs)
        for (const std::string& size : splitList(sizes))
            if (!comparePairs(size, rounds, params, stock, print)) {
                std::fprintf(stderr, "a render failed\n");
                return 1;
            }
    std::printf("load average %.1f at the end\n", loadAverage());
    return 0;
}
