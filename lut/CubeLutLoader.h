// The .cube reader: one file in, one complete CubeLut3D or one error message out.
//
// It accepts 3D tables of 2 to 256 points per axis only, from regular files only, with finite
// entries only. It neither logs nor caches: the cache does both. Bad content never throws; only
// exhausted memory does.
#ifndef LUMBRA_LUT_CUBE_LUT_LOADER_H
#define LUMBRA_LUT_CUBE_LUT_LOADER_H

#include <memory>
#include <string>
#include <string_view>

#include "lut/CubeLut3D.h"

namespace lumbra::lut {

// Reads the file at path (the resolved path, which the messages name). Returns the table, or
// an empty pointer with the reason in error.
std::shared_ptr<const CubeLut3D> loadCubeLut3D(const std::string& path, std::string& error);

// The same rules over text already in memory, as if read from a file at path.
std::shared_ptr<const CubeLut3D> parseCubeLut3D(std::string_view text, const std::string& path, std::string& error);

}  // namespace lumbra::lut

#endif
