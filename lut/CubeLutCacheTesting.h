// Seams for the tests of CubeLutCache. Nothing in the product calls these.
#ifndef LUMBRA_LUT_CUBE_LUT_CACHE_TESTING_H
#define LUMBRA_LUT_CUBE_LUT_CACHE_TESTING_H

#include <chrono>
#include <string>

namespace lumbra::lut {

namespace CubeLutCacheTesting {

// The file the dynamic loader reports for the library's own code (what the folder lookup
// starts from), ignoring any override; "" if the lookup fails.
std::string loaderAnchorFile();

// Makes the folder lookup start from this file instead, as if the library were linked into a
// binary there; "" restores the loader's answer. Lets a test place a bundle layout anywhere.
void setAnchorFile(const std::string& file);

// Replaces the steady clock that dates failures and decides retries; nullptr restores it.
using Clock = std::chrono::steady_clock::time_point (*)();
void setClock(Clock now);

// Forgets every cached table and remembered failure.
void reset();

}  // namespace CubeLutCacheTesting

}  // namespace lumbra::lut

#endif
