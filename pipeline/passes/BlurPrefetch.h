// Prefetches for the column-strip blurs, whose output rows lie a row pitch apart: the hardware
// prefetcher follows the strip they read but does not look ahead down the lines they write.
#ifndef LUMBRA_PIPELINE_PASSES_BLUR_PREFETCH_H
#define LUMBRA_PIPELINE_PASSES_BLUR_PREFETCH_H

namespace lumbra::pipeline {

// Internal to each file that includes it, the sixteen-lane rows' files among them, whose copies
// must never stand in for another file's.
namespace {

// How far ahead of the row being written a column-strip pass asks for its output lines.
constexpr int kPrefetchRows = 8;

// Asks for the cache lines of n floats from p on, to be written.
inline void lbPrefetchFloats(const float* p, int n)
{
    for (int i = 0; i < n; i += 16)
        __builtin_prefetch(p + i, 1);
    __builtin_prefetch(p + n - 1, 1);
}

// The same for n pixels of four floats.
inline void lbPrefetchPixels(const float* p, int n) { lbPrefetchFloats(p, 4 * n); }

}  // namespace

}  // namespace lumbra::pipeline

#endif
