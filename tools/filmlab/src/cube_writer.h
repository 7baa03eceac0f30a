#ifndef LUMBRA_FILMLAB_CUBE_WRITER_H
#define LUMBRA_FILMLAB_CUBE_WRITER_H
// Writes a 3D .cube file (red index fastest), atomically: the file appears complete
// or not at all.
#include <string>
#include <vector>

namespace filmlab {

// `rgb` holds 3 * size^3 values. Returns false and fills `error` on failure.
bool writeCubeFile(const std::string& path, const std::string& title, int size, const std::vector<float>& rgb,
                   std::string& error);

}  // namespace filmlab

#endif
