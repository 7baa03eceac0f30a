// The per-render grain seed: folds the seed parameter, the render time and the animate switch
// into the one 32-bit value the grain field is drawn from.
#ifndef LUMBRA_PIPELINE_GRAIN_SEED_HASH_H
#define LUMBRA_PIPELINE_GRAIN_SEED_HASH_H

#include <cmath>
#include <cstdint>

#include "pipeline/kernel/grain_hash.h"

namespace lumbra::pipeline {

// seed is the parameter after its rounding to float; the pattern steps when seed moves by about
// 1/16, and with animate on whenever round(time * 8) changes. The result lies in 17 ... 16777232.
inline uint32_t LumbraGrainSeedHash(double seed, double time, bool animate)
{
    // fmax, not a comparison, so that a NaN seed also behaves as 0. Products beyond the 64-bit
    // range give whatever llround returns: deterministic, which is all the grain field needs.
    const uint32_t seedKey = static_cast<uint32_t>(static_cast<uint64_t>(std::llround(std::fmax(seed, 0.0) * 16.0)));
    const uint32_t frameKey = animate ? static_cast<uint32_t>(static_cast<uint64_t>(std::llround(time * 8.0))) : 0u;
    const uint32_t h1 = pcg_hash_permute(frameKey * 747796405u + 0xCC2A25ACu);
    const uint32_t h2 = pcg_hash((seedKey * 0x9E3779B9u) ^ h1);
    return (h2 & 0xFFFFFFu) + 17u;
}

}  // namespace lumbra::pipeline

#endif
