// libFuzzer target for the .cube reader: arbitrary bytes must give either a table that keeps
// every promise of a successful read, or one message; never a crash, a leak or undefined
// behaviour. Tables that read are sampled with hostile inputs, and the number parser's fast path
// is checked against the C library at every position of the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutLoader.h"
#include "lut/CubeNumber.h"

using namespace lumbra::lut;

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void checkNumbers(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    for (size_t at = 0; at < size && at < 512; ++at) {
        const char *fastEnd, *exactEnd;
        const float fast = parseCubeFloat(s + at, &fastEnd);
        const float exact = parseCubeFloatExact(s + at, &exactEnd);
        require(fastEnd == exactEnd);
        require(std::isnan(fast) ? std::isnan(exact) : std::memcmp(&fast, &exact, sizeof fast) == 0);
        (void)parseCubeInt(s + at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkNumbers(data, size);

    std::string error;
    auto lut = parseCubeLut3D(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.cube", error);
    if (!lut) {
        require(!error.empty());
        return 0;
    }
    const size_t n = static_cast<size_t>(lut->size);
    require(lut->size >= 2 && lut->size <= 256);
    require(lut->data.size() == 4 * n * n * n);
    for (int c = 0; c < 3; ++c)
        require(std::isfinite(lut->domainMin[c]) && std::isfinite(lut->domainMax[c]) &&
                lut->domainMax[c] - lut->domainMin[c] > 1e-6f);
    for (float v : lut->data)
        require(std::isfinite(v));

    const float probes[] = {0.0f,
                            0.5f,
                            1.0f,
                            -1e30f,
                            1e30f,
                            INFINITY,
                            -INFINITY,
                            NAN,
                            lut->domainMin[0],
                            lut->domainMax[1],
                            std::nextafter(lut->domainMax[2], INFINITY)};
    float out[3];
    for (float r : probes)
        for (float g : probes)
            for (float b : {probes[1], probes[5], probes[7], probes[10]})
                CubeLutCache::sampleTetrahedral(*lut, r, g, b, out[0], out[1], out[2]);
    return 0;
}
