// The bundle's LUTs by catalogue index, the process-wide cache of loaded tables and recent load
// failures, and tetrahedral sampling of one table.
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

namespace lumbra::lut {

class CubeLutCache {
public:
    CubeLutCache() = delete;

    // Catalogue lookups; an index outside the catalogue selects row 0. On failure the result is
    // empty and, when error is given, the message is assigned to it; on success error is left
    // untouched.
    static std::shared_ptr<const CubeLut3D> getFilmStockLut(int index, std::string* error = nullptr);
    static std::shared_ptr<const CubeLut3D> getPrintOdtLut(int index, std::string* error = nullptr);

    // key is a catalogue key (relative to the LUT folder) or an absolute path starting with "/".
    // The result is cached under the key string itself.
    static std::shared_ptr<const CubeLut3D> loadByRelativePath(const std::string& key, std::string* error = nullptr);

    // The LUT folder beside the binary holding this library: <Contents>/Resources/LUTs inside
    // the bundle, else a "luts" folder beside the folder that holds the bundle; "" if neither
    // is a directory. Looked up anew on every call.
    static std::string getBundleResourcesLutDir();

    // Applies the table to one RGB value. Inputs outside the domain, infinite or NaN clamp to
    // the lattice (NaN as the domain minimum); no read ever leaves it. Lock-free.
    static void sampleTetrahedral(const CubeLut3D& lut, float r, float g, float b, float& outR, float& outG,
                                  float& outB);
};

// Inline: the CPU stock and print passes call it once per pixel.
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
    const float in[3] = {r, g, b};
    const float top = float(n - 1);
    float f[3];
    int cell[3];
    for (int c = 0; c < 3; ++c) {
        float u = (in[c] - lut.domainMin[c]) / (lut.domainMax[c] - lut.domainMin[c]);
        // Clamped as a float before any conversion to int, which would be undefined for NaN or
        // out-of-range values. Comparisons with NaN are false, so NaN goes to 0.
        u = u > 0.0f ? u : 0.0f;
        u = u < 1.0f ? u : 1.0f;
        const float t = u * top;
        int i = int(t);  // t lies in 0 ... N - 1 here, so truncation is floor
        if (i > n - 2)
            i = n - 2;
        cell[c] = i;
        f[c] = t - float(i);
    }
    const float fr = f[0], fg = f[1], fb = f[2];
    const size_t dr = 4, dg = 4 * points, db = 4 * points * points;
    const float* c000 = lut.data.data() + 4 * ((size_t(cell[2]) * points + size_t(cell[1])) * points + size_t(cell[0]));
    const float* c111 = c000 + dr + dg + db;
    const float *p1, *p2;
    float w0, w1, w2, w3;
    // Strict comparisons top to bottom: ties fall to the later tetrahedra.
    if (fr > fg) {
        if (fg > fb) {
            p1 = c000 + dr, p2 = c000 + dr + dg, w0 = 1.0f - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
        } else if (fr > fb) {
            p1 = c000 + dr, p2 = c000 + dr + db, w0 = 1.0f - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
        } else {
            p1 = c000 + db, p2 = c000 + dr + db, w0 = 1.0f - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
        }
    } else {
        if (fb > fg) {
            p1 = c000 + db, p2 = c000 + dg + db, w0 = 1.0f - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
        } else if (fb > fr) {
            p1 = c000 + dg, p2 = c000 + dg + db, w0 = 1.0f - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
        } else {
            p1 = c000 + dg, p2 = c000 + dr + dg, w0 = 1.0f - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
        }
    }
    outR = ((w0 * c000[0] + w1 * p1[0]) + w2 * p2[0]) + w3 * c111[0];
    outG = ((w0 * c000[1] + w1 * p1[1]) + w2 * p2[1]) + w3 * c111[1];
    outB = ((w0 * c000[2] + w1 * p1[2]) + w2 * p2[2]) + w3 * c111[2];
}

}  // namespace lumbra::lut

#endif
