// The anchor the CPU figures are stated against: one OpenColorIO CPU pass of a 65^3 tetrahedral LUT
// over the same float RGBA frame, rows shared out over threads started once, so that timings taken
// on a shared, noisy machine can be compared between runs and builds as ratios.
#ifndef LUMBRA_BENCH_PIPELINE_OCIO_ANCHOR_H
#define LUMBRA_BENCH_PIPELINE_OCIO_ANCHOR_H

#include <OpenColorIO/OpenColorIO.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lut/CubeLut3D.h"
#include "pipeline/kernel/LumbraParams.h"

namespace lbbench {

// Threads started once, each running fn(index) per run(); the anchor must not pay for thread starts.
class Team {
public:
    explicit Team(int n);
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;
    int size() const { return size_; }
    void run(const std::function<void(int)>& fn);

private:
    void loop(int index);
    int size_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_, done_;
    const std::function<void(int)>* fn_ = nullptr;
    unsigned generation_ = 0;
    int pending_ = 0;
    bool quit_ = false;
};

// The anchor's processor: the benchmarks' synthetic 65^3 print-like LUT, tetrahedral.
OCIO_NAMESPACE::ConstCPUProcessorRcPtr ocioAnchorProcessor();

// One LUT pass over a w x h frame from src to dst on the team's threads.
void runOcioPass(Team& team, const OCIO_NAMESPACE::CPUProcessor& cpu, int w, int h, const float* src, float* dst);

// The default look as the plug-in renders it: the panel defaults with the bundle's stock and print
// LUTs (synthetic 65^3 tables, with a line on stderr, when the bundle's cannot be read).
struct DefaultLook {
    LumbraParams params;
    std::shared_ptr<const lumbra::lut::CubeLut3D> stock, print;
};
DefaultLook defaultLook(const std::string& bundleDir);

double seconds(const std::function<void()>& f);
double median(std::vector<double> v);
// The one-minute load average, -1 when the system does not say.
double loadAverage();
// The items of a comma-separated list, empty items dropped.
std::vector<std::string> splitList(const std::string& s);

}  // namespace lbbench

#endif
