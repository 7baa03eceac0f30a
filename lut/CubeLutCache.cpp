/*
 * Turns a catalogue row or a key into a shared table, reading the file at most once per success.
 * The two getters map an index to a key and hand it to loadByRelativePath, which tries the loaded
 * tables, then the recent failures, then the disk. One mutex is held across all three steps, so
 * threads asking for the same key at once cause a single read.
 */
#include "lut/CubeLutCache.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "lut/CubeLutCacheTesting.h"
#include "lut/CubeLutLoader.h"

namespace lumbra::lut {

namespace {

struct LutFailure {
    std::string message;
    std::chrono::steady_clock::time_point time;
};

std::unordered_map<std::string, std::shared_ptr<const CubeLut3D>> g_LutCache;
std::unordered_map<std::string, LutFailure> g_LutFailures;
std::mutex g_LutCacheMutex;

// Failures younger than this are answered from memory, so that a broken installation does not
// re-read files and log on every frame of a playback.
constexpr std::chrono::nanoseconds kRetryAfter{2000000000};

std::atomic<CubeLutCacheTesting::Clock> g_TestClock{nullptr};

std::chrono::steady_clock::time_point now()
{
    // Loaded once, so a concurrent setClock(nullptr) cannot clear the pointer between the test and
    // the call.
    const CubeLutCacheTesting::Clock clock = g_TestClock.load();
    return clock ? clock() : std::chrono::steady_clock::now();
}

const char* const kFolderNotFound =
    "LUT folder not found next to the plugin (expected Contents/Resources/LUTs inside LumbraPRO+.ofx.bundle)";

}  // namespace

std::shared_ptr<const CubeLut3D> CubeLutCache::loadByRelativePath(const std::string& key, LutFolderLookup folder,
                                                                  std::string& error)
{
    std::lock_guard<std::mutex> lock(g_LutCacheMutex);
    if (auto hit = g_LutCache.find(key); hit != g_LutCache.end())
        return hit->second;
    if (auto failed = g_LutFailures.find(key); failed != g_LutFailures.end()) {
        // A failure dated 10.0 s still answers at 11.9 s; at 12.0 s the comparison is false and
        // control falls through to a new attempt.
        if (now() - failed->second.time < kRetryAfter) {
            error = failed->second.message;
            return nullptr;
        }
    }

    std::string message;
    std::shared_ptr<const CubeLut3D> lut;
    if (!key.empty() && key[0] == '/') {
        lut = loadCubeLut3D(key, message);
    } else {
        // The mutex is not recursive, so the lookup must not call back into the cache.
        const std::string dir = folder != nullptr ? folder() : std::string();
        if (dir.empty())
            message = kFolderNotFound;
        else
            lut = loadCubeLut3D(dir + "/" + key, message);
    }

    if (lut) {
        g_LutFailures.erase(key);
        g_LutCache.emplace(key, lut);
        return lut;
    }
    std::fprintf(stderr, "[Lumbra PRO+] Failed to load 3D LUT %s: %s\n", key.c_str(), message.c_str());
    // The clock is read again here, so the wait counts from the end of a slow attempt, not its
    // start.
    g_LutFailures[key] = LutFailure{message, now()};
    error = message;
    return nullptr;
}

std::shared_ptr<const CubeLut3D> CubeLutCache::getFilmStockLut(int index, LutFolderLookup folder, std::string& error)
{
    // A negative index wraps to a huge unsigned value, so one comparison catches both ends: -1 and
    // 3 both give row 0.
    const unsigned row = static_cast<unsigned>(index) < unsigned(kFilmStockCount) ? unsigned(index) : 0u;
    return loadByRelativePath(kFilmStockRelPaths[row], folder, error);
}

std::shared_ptr<const CubeLut3D> CubeLutCache::getPrintOdtLut(int index, LutFolderLookup folder, std::string& error)
{
    const unsigned row = static_cast<unsigned>(index) < unsigned(kPrintOdtCount) ? unsigned(index) : 0u;
    return loadByRelativePath(kPrintOdtRelPaths[row], folder, error);
}

namespace CubeLutCacheTesting {

void setClock(Clock clock) { g_TestClock.store(clock); }

void reset()
{
    // Tables already handed out survive through their holders' shared pointers; a replaced clock
    // stays in place.
    std::lock_guard<std::mutex> lock(g_LutCacheMutex);
    g_LutCache.clear();
    g_LutFailures.clear();
}

}  // namespace CubeLutCacheTesting

}  // namespace lumbra::lut
