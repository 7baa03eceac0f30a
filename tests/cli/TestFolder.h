// A fresh folder of the test's own under the system's temporary folder, removed after the test, and
// what is in it.
#ifndef LUMBRA_TESTS_CLI_TEST_FOLDER_H
#define LUMBRA_TESTS_CLI_TEST_FOLDER_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lumbra_test {

class TestFolder : public ::testing::Test {
protected:
    // The folder's name is the prefix, the process and the test, so parallel runs never share one.
    explicit TestFolder(std::string prefix) : prefix_(std::move(prefix)) { }

    void SetUp() override
    {
        dir =
            std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The names in the folder, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;

private:
    std::string prefix_;
};

// A file's bytes.
inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace lumbra_test

#endif
