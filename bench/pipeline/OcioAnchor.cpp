/*
 * Times a reference colour pass on a fixed set of threads and prepares the look it is compared
 * with. A Team keeps its workers parked on a condition variable, and run() wakes them for one job
 * and returns when all have finished it. runOcioPass gives that team a job in which each thread
 * keeps claiming bands of rows until the frame is used up. The remaining functions build the
 * processor and the look, and supply timing, median, load and list helpers.
 */
#include "bench/pipeline/OcioAnchor.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "bench/BenchFrames.h"
#include "lut/CubeLutCatalogue.h"
#include "lut/CubeLutLoader.h"
#include "pipeline/RecordFields.h"
#include "tests/support/Records.h"

namespace OCIO = OCIO_NAMESPACE;

namespace lbbench {

Team::Team(int n) : size_(n)
{
    // Starts at 1 because the thread that calls run() does the work of index 0 itself.
    for (int i = 1; i < n; ++i)
        threads_.emplace_back([this, i] { loop(i); });
}

Team::~Team()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
        // Workers wait for a changed generation, so quit_ alone would not wake them.
        ++generation_;
    }
    cv_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void Team::run(const std::function<void(int)>& fn)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        // Only the address is kept; it stays valid because run() does not return until pending_ is
        // 0. Calls must not overlap, since they share fn_ and pending_.
        fn_ = &fn;
        pending_ = size_ - 1;
        ++generation_;
    }
    cv_.notify_all();
    fn(0);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void Team::loop(int index)
{
    // Starting from 0 lets a thread that first gets here after run() has raised generation_ to 1
    // still pick up that job.
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)>* fn;
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (quit_)
                return;
            fn = fn_;
        }
        (*fn)(index);
        std::lock_guard<std::mutex> lock(m_);
        if (--pending_ == 0)
            done_.notify_one();
    }
}

OCIO::ConstCPUProcessorRcPtr ocioAnchorProcessor()
{
    const std::shared_ptr<const lumbra::lut::CubeLut3D> lut = syntheticLut(65, 1.6f);
    OCIO::Lut3DTransformRcPtr t = OCIO::Lut3DTransform::Create(static_cast<unsigned long>(lut->size));
    t->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    const int n = lut->size;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red varies fastest, then green, then blue, four floats per entry, matching
                // syntheticLut's layout.
                const float* e = &lut->data[4 * ((std::size_t(b) * n + g) * n + r)];
                t->setValue(r, g, b, e[0], e[1], e[2]);
            }
    return OCIO::Config::CreateRaw()->getProcessor(t)->getDefaultCPUProcessor();
}

// Bands of kBandRows rows handed out through one counter.
void runOcioPass(Team& team, const OCIO::CPUProcessor& cpu, int w, int h, const float* src, float* dst)
{
    constexpr int kBandRows = 16;
    std::atomic<int> next{0};
    team.run([&](int) {
        for (;;) {
            // With h = 1080 the last band starts at 1072 and has 8 rows; later claims get 1088 or
            // more and end the thread's loop.
            const int y0 = next.fetch_add(kBandRows);
            if (y0 >= h)
                return;
            const int rows = std::min(kBandRows, h - y0);
            const std::size_t off = std::size_t(4) * std::size_t(y0) * std::size_t(w);
            OCIO::PackedImageDesc in(const_cast<float*>(src + off), w, rows, 4);
            OCIO::PackedImageDesc out(dst + off, w, rows, 4);
            cpu.apply(in, out);
        }
    });
}

DefaultLook defaultLook(const std::string& bundleDir)
{
    using namespace lumbra::lut;
    DefaultLook look;
    look.params = lbtest::panelDefaultRecord();
    std::string error;
    const std::string lutDir = bundleDir + "/Contents/Resources/LUTs/";
    look.stock = loadCubeLut3D(lutDir + kFilmStockRelPaths[look.params.filmStockLutIndex], error);
    look.print = loadCubeLut3D(lutDir + kPrintOdtRelPaths[look.params.printLutIndex], error);
    // One failed load replaces both tables, so a bundle LUT is never paired with a synthetic one.
    if (!look.stock || !look.print) {
        std::fprintf(stderr, "bundle LUTs not read (%s): synthetic 65^3 tables instead\n", error.c_str());
        look.stock = syntheticLut(65, 0.95f);
        look.print = syntheticLut(65, 1.6f);
    }
    // Taken after the fallback, so the blocks describe the tables actually returned.
    look.params.stockLut = lumbra::pipeline::lutBlockOf(*look.stock);
    look.params.printLut = lumbra::pipeline::lutBlockOf(*look.print);
    return look;
}

double seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}

double loadAverage()
{
    double l[1] = {0.0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

}  // namespace lbbench
