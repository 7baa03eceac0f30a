// Seams for the tests of CubeLutCache. Nothing in the product calls these.
#ifndef LUMBRA_LUT_CUBE_LUT_CACHE_TESTING_H
#define LUMBRA_LUT_CUBE_LUT_CACHE_TESTING_H

#include <chrono>

namespace lumbra::lut {

namespace CubeLutCacheTesting {

// Replaces the steady clock that dates failures and decides retries; nullptr restores it.
using Clock = std::chrono::steady_clock::time_point (*)();
void setClock(Clock now);

// Forgets every cached table and remembered failure.
void reset();

}  // namespace CubeLutCacheTesting

}  // namespace lumbra::lut

#endif
