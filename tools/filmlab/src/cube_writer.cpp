/*
 * Checks the entries, writes them as text to a temporary file beside the target, and renames that
 * onto the target once it is closed without error. A failed write thus leaves the target path as
 * it was. Errors found before the file is opened carry no system reason; later ones add the text
 * of errno.
 */
#include "cube_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace filmlab {

bool writeCubeFile(const std::string& path, const std::string& title, int size, const std::vector<float>& rgb,
                   std::string& error)
{
    auto fail = [&](const std::string& what) {
        error = what + " " + path + " (" + std::strerror(errno) + ")";
        return false;
    };
    // Removing the temporary may set errno itself; the reason given is the failure's.
    auto failAndRemove = [&](const std::string& what, const std::string& tmp) {
        const int cause = errno;
        std::remove(tmp.c_str());
        errno = cause;
        return fail(what);
    };
    size_t count = static_cast<size_t>(size) * size * size;
    if (size < 2 || rgb.size() != 3 * count) {
        error = "wrong entry count for " + path;
        return false;
    }
    // Checked before anything is created, so bad values leave no temporary behind.
    for (float v : rgb)
        if (!std::isfinite(v)) {
            error = "non-finite entry for " + path;
            return false;
        }
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return fail("cannot create");
    std::fprintf(f, "TITLE \"%s\"\n", title.c_str());
    std::fprintf(f, "# Baked by filmlab from the film data; regenerate rather than edit.\n");
    std::fprintf(f, "LUT_3D_SIZE %d\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n", size);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(f, "%.6f %.6f %.6f\n", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    // The results of fprintf are not tested one by one, because a failed write stays recorded in
    // the stream's error flag.
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    // fclose stands first so that it runs even after an earlier failure; it can report an error of
    // its own.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return failAndRemove("cannot write", tmp);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return failAndRemove("cannot rename onto", tmp);
    return true;
}

}  // namespace filmlab
