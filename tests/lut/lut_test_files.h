// Small helpers shared by the LUT cache and sampler tests: a scratch folder and .cube writers.
#ifndef LUMBRA_TESTS_LUT_TEST_FILES_H
#define LUMBRA_TESTS_LUT_TEST_FILES_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

struct ScratchDir {
    ScratchDir()
    {
        char tmpl[] = "/tmp/lumbra_lut_test_XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// A 2-point table whose every entry is (tag, tag, tag), so tests can tell files apart.
inline void writeTaggedLut(const std::string& file, float tag)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out << "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        out << tag << ' ' << tag << ' ' << tag << '\n';
}

#endif
