// Reading a 65-point table (the stock tables' size) and sampling one.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutLoader.h"
#include "lut/CubeNumber.h"

using namespace lumbra::lut;

namespace {

// A smooth, film-like 65-point table written the way LUT tools print them (six decimals).
struct Cube65File {
    Cube65File()
    {
        // mkstemp overwrites the X's in place, so this has to be a writable array, and path can be
        // copied from it only afterwards.
        char tmpl[] = "/tmp/lumbra_bench_lut_XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            std::abort();
        // The descriptor served to create a file with a unique name; the table is written through
        // stdio by that name.
        close(fd);
        path = tmpl;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fprintf(f, "TITLE \"bench\"\nLUT_3D_SIZE 65\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n");
        // Red varies fastest, the order a .cube file requires, giving 65 * 65 * 65 = 274625 lines.
        for (int b = 0; b < 65; ++b)
            for (int g = 0; g < 65; ++g)
                for (int r = 0; r < 65; ++r) {
                    // 65 points span 64 intervals, so index 64 lands exactly on 1.0.
                    const double x = r / 64.0, y = g / 64.0, z = b / 64.0;
                    // The weights keep the outputs inside 0 to 1: the white corner gives 0.95,
                    // 0.97 and 0.81.
                    std::fprintf(f, "%.6f %.6f %.6f\n", std::pow(x, 1.1) * 0.9 + 0.05 * y,
                                 0.1 * x + 0.85 * y + 0.02 * z, std::sqrt(z) * 0.8 + 0.01);
                }
        std::fclose(f);
    }
    ~Cube65File() { std::remove(path.c_str()); }
    std::string path;
};

const Cube65File& cube65()
{
    // Written on first use, shared by the benchmarks that need it, and deleted by the destructor
    // at normal exit.
    static const Cube65File file;
    return file;
}

void BM_ReadCube65(benchmark::State& state)
{
    const std::string& path = cube65().path;
    std::string error;
    for (auto _ : state) {
        auto lut = loadCubeLut3D(path, error);
        if (!lut || lut->size != 65)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(lut);
    }
    // Counts lattice points, so the reported rate is table entries per second, not files.
    state.SetItemsProcessed(state.iterations() * 65 * 65 * 65);
}
BENCHMARK(BM_ReadCube65)->Unit(benchmark::kMillisecond);

void BM_ParseFloat(benchmark::State& state)
{
    const char* text = "0.734512 0.120044 0.998731 ";
    auto parse = state.range(0) ? parseCubeFloat : parseCubeFloatExact;
    for (auto _ : state) {
        const char* p = text;
        float sum = 0;
        // Each call moves p to the end of the number it read, so three calls walk the whole text
        // and sum to about 1.853.
        for (int i = 0; i < 3; ++i)
            sum += parse(p, &p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ParseFloat)->ArgName("fastPath")->Arg(0)->Arg(1);

// Per pixel over a 512 x 256 frame of smooth gradients, as the stock and print passes call it;
// with grain-like noise on top (argument 1) neighbouring pixels fall into different tetrahedra.
void BM_SampleTetrahedral65(benchmark::State& state)
{
    std::string error;
    // Loaded before the timed loop, so only sampling is measured.
    auto lut = loadCubeLut3D(cube65().path, error);
    if (!lut) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int w = 512, h = 256;
    std::vector<float> frame(size_t(w) * h * 3);
    // A fixed seed keeps the noisy frame identical between runs; the unsigned arithmetic wraps by
    // definition.
    uint32_t noise = 12345u;
    auto grain = [&] {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits convert to float exactly and scale to roughly -0.01 to 0.01. A lattice
        // cell is 1/64, about 0.0156 wide, so the noise often pushes a neighbour into another
        // tetrahedron or cell.
        return state.range(0) ? float(noise >> 8) * (0.02f / 16777216.0f) - 0.01f : 0.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &frame[3 * (size_t(y) * w + x)];
            // With noise on, red and green can stray slightly outside 0 to 1 at the frame's edges,
            // so such lookups are part of the measurement.
            p[0] = float(x) / w + grain();
            p[1] = float(y) / h + grain();
            p[2] = 0.5f + 0.4f * std::sin(0.02f * float(x + y)) + grain();
        }
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < frame.size(); i += 3) {
            float o0, o1, o2;
            CubeLutCache::sampleTetrahedral(*lut, frame[i], frame[i + 1], frame[i + 2], o0, o1, o2);
            // Summing all three outputs keeps the compiler from dropping the lookups.
            sum += o0 + o1 + o2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_SampleTetrahedral65)->ArgName("grain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
