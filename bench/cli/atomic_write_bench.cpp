// What writing an output whole or not at all costs: one frame encoded in memory, then written to a
// temporary, flushed to the disk and renamed (writeImageAtomically), against the anchor of
// OpenImageIO writing the same frame straight into the file. Run in the build tree's folder, so
// both write to the same file system.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/AtomicWrite.h"

namespace {

// A frame with structure (so that compression has work to do), 16-bit or float per channel.
struct Frame {
    OIIO::ImageSpec spec;
    std::vector<unsigned char> bytes;
};

Frame makeFrame(int width, int height, OIIO::TypeDesc type)
{
    Frame f{OIIO::ImageSpec(width, height, 3, type), {}};
    f.bytes.resize(f.spec.image_bytes());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = 0.5f + 0.5f * std::sin(0.013f * x * (c + 1) + 0.007f * y);
                const size_t i = (size_t(y) * width + x) * 3 + c;
                if (type == OIIO::TypeDesc::FLOAT)
                    reinterpret_cast<float*>(f.bytes.data())[i] = v;
                else
                    reinterpret_cast<unsigned short*>(f.bytes.data())[i] = (unsigned short)std::lround(v * 65535);
            }
    return f;
}

const char* extensionOf(int64_t format) { return format == 0 ? "exr" : format == 1 ? "png" : "tif"; }

OIIO::TypeDesc typeOf(int64_t format) { return format == 0 ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16; }

void BM_DirectWrite(benchmark::State& state)
{
    const Frame f = makeFrame(int(state.range(1)), int(state.range(2)), typeOf(state.range(0)));
    const std::string path = std::string("bench_direct.") + extensionOf(state.range(0));
    for (auto _ : state) {
        auto out = OIIO::ImageOutput::create(path);
        if (!out || !out->open(path, f.spec) || !out->write_image(f.spec.format, f.bytes.data()) || !out->close()) {
            state.SkipWithError("direct write failed");
            break;
        }
    }
    std::remove(path.c_str());
}

void BM_AtomicWrite(benchmark::State& state)
{
    const Frame f = makeFrame(int(state.range(1)), int(state.range(2)), typeOf(state.range(0)));
    const std::string path = std::string("bench_atomic.") + extensionOf(state.range(0));
    for (auto _ : state) {
        std::string error;
        if (lumbra::cli::writeImageAtomically(path, f.spec, f.bytes.data(), error) != lumbra::cli::WriteStatus::Ok) {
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
