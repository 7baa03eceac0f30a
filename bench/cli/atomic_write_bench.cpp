// What writing an output whole or not at all costs: a rendered RGBA float frame streamed a strip at
// a time into a checked temporary, flushed to the disk and renamed (writeImage), against the
// anchor of OpenImageIO writing the same frame, from the same strided rows, straight into the
// file. Run in the build tree's folder, so that both write to the same file system.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/ImageFiles.h"

namespace {

using lumbra::host::Image;

// A frame with structure (so that compression has work to do); alpha is not written.
Image makeFrame(int width, int height)
{
    Image img = Image::make(width, height, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                img.at(x, y)[c] = 0.5f + 0.5f * std::sin(0.013f * x * (c + 1) + 0.007f * y);
    return img;
}

const char* extensionOf(int64_t format) { return format == 0 ? "exr" : format == 1 ? "png" : "tif"; }

OIIO::ImageSpec specOf(int64_t format, int width, int height)
{
    return OIIO::ImageSpec(width, height, 3, format == 0 ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16);
}

void BM_DirectWrite(benchmark::State& state)
{
    const int w = int(state.range(1)), h = int(state.range(2));
    const Image img = makeFrame(w, h);
    const OIIO::ImageSpec spec = specOf(state.range(0), w, h);
    const std::string path = std::string("bench_direct.") + extensionOf(state.range(0));
    // Top row first, from the bottom-first host rows, three channels of four.
    const OIIO::stride_t row = -OIIO::stride_t(img.stride() * sizeof(float));
    for (auto _ : state) {
        auto out = OIIO::ImageOutput::create(path);
        if (!out || !out->open(path, spec) ||
            !out->write_image(OIIO::TypeDesc::FLOAT, img.at(0, h - 1), 4 * sizeof(float), row) || !out->close()) {
            state.SkipWithError("direct write failed");
            break;
        }
    }
    std::remove(path.c_str());
}

void BM_AtomicWrite(benchmark::State& state)
{
    const int w = int(state.range(1)), h = int(state.range(2));
    const Image img = makeFrame(w, h);
    const OIIO::ImageSpec spec = specOf(state.range(0), w, h);
    const std::string path = std::string("bench_atomic.") + extensionOf(state.range(0));
    for (auto _ : state) {
        std::string error;
        if (lumbra::cli::writeImage(path, img, spec, error) != lumbra::cli::WriteStatus::Ok) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
}

// Format (0 EXR float, 1 PNG 16-bit, 2 TIFF 16-bit), width, height.
void frames(benchmark::internal::Benchmark* b)
{
    for (int64_t format : {0, 1, 2})
        b->Args({format, 1920, 1080});
    b->Args({0, 3840, 2160});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_DirectWrite)->Apply(frames);
BENCHMARK(BM_AtomicWrite)->Apply(frames);

}  // namespace

BENCHMARK_MAIN();
