// The bundle's LUTs by catalogue index, the process-wide cache of loaded tables and recent load
// failures, and tetrahedral sampling of one table.
//
// The cache knows no bundle: the caller says where the catalogue's folder is, through a lookup the
// cache calls only when it is about to read a file.
//
// Every lookup and every file read is serialised by one process-wide mutex; a key that failed
// to load is tried again at most once every two seconds, each attempt logging one line to the
// standard error stream. Getters may be called from any thread.
#ifndef LUMBRA_LUT_CUBE_LUT_CACHE_H
#define LUMBRA_LUT_CUBE_LUT_CACHE_H

#include <cstddef>
#include <memory>
#include <string>

#include "lut/CubeLut3D.h"
#include "lut/CubeLutCatalogue.h"
#include "pipeline/kernel/lut_sample.h"

namespace lumbra::lut {

// The folder the catalogue keys are relative to, "" when there is none. Called under the cache's
// lock, on every attempt to read a catalogue file and never for a table already loaded, so that a
// folder that appears later is found by the next attempt while loaded tables cost no disk access.
using LutFolderLookup = std::string (*)();

class CubeLutCache {
public:
    CubeLutCache() = delete;

    // Catalogue lookups; an index outside the catalogue selects row 0. On failure the result is
    // empty and the message is assigned to error; on success error is left untouched.
    static std::shared_ptr<const CubeLut3D> getFilmStockLut(int index, LutFolderLookup folder, std::string& error);
    static std::shared_ptr<const CubeLut3D> getPrintOdtLut(int index, LutFolderLookup folder, std::string& error);

    // key is a catalogue key (relative to the folder) or an absolute path starting with "/", which
    // needs no folder. The result is cached under the key string itself, wherever the folder is.
    static std::shared_ptr<const CubeLut3D> loadByRelativePath(const std::string& key, LutFolderLookup folder,
                                                               std::string& error);

    // Applies the table to one RGB value. Inputs outside the domain, infinite or NaN clamp to
    // the lattice (NaN as the domain minimum); no read ever leaves it. Lock-free.
    static void sampleTetrahedral(const CubeLut3D& lut, float r, float g, float b, float& outR, float& outG,
                                  float& outB);
};

// Inline: the CPU stock and print passes call it once per pixel. The interpolation itself is the
// kernel dialect's sample_lut_tetrahedral, the one the GPU kernels run too.
inline void CubeLutCache::sampleTetrahedral(const CubeLut3D& lut, float r, float g, float b, float& outR, float& outG,
                                            float& outB)
{
    const int n = lut.size;
    const size_t points = size_t(n > 0 ? n : 0);
    // A record not made by the reader could claim more entries than it holds: pass it through.
    if (n < 2 || lut.data.size() < 4 * points * points * points) {
        outR = r;
        outG = g;
        outB = b;
        return;
    }
    const float3 out =
        sample_lut_tetrahedral(lut.data.data(), n, make_float3(lut.domainMin[0], lut.domainMin[1], lut.domainMin[2]),
                               make_float3(lut.domainMax[0], lut.domainMax[1], lut.domainMax[2]), make_float3(r, g, b));
    outR = out.x;
    outG = out.y;
    outB = out.z;
}

}  // namespace lumbra::lut

#endif
