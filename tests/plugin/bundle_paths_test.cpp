// Where the plug-in finds its bundle's files: from the binary's own file, by the bundle layout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/BundlePaths.h"
#include "plugin/BundlePathsTesting.h"

namespace fs = std::filesystem;
using namespace lumbra::plugin;

namespace {

// A bundle laid out under a scratch folder, <root>/Plugins/LumbraPRO+.ofx.bundle/Contents/...,
// with the lookup starting at the plug-in binary inside it (which need not exist).
class BundlePathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = (fs::temp_directory_path() / "lumbra_bundle_paths_XXXXXX").string();
        ASSERT_NE(mkdtemp(root_.data()), nullptr);
        contents_ = root_ + "/Plugins/LumbraPRO+.ofx.bundle/Contents";
        binary_ = contents_ + "/Linux-x86-64/LumbraPRO+.ofx";
        fs::create_directories(contents_ + "/Linux-x86-64");
        BundlePathsTesting::setBinaryFile(binary_);
    }
    void TearDown() override
    {
        BundlePathsTesting::setBinaryFile("");
        fs::remove_all(root_);
    }
    std::string root_, contents_, binary_;
};

TEST_F(BundlePathsTest, LutFolderInTheBundleElseBesideIt)
{
    const std::string inBundle = contents_ + "/Resources/LUTs", beside = root_ + "/luts";
    EXPECT_EQ(lutFolderOf(binary_), "");
    EXPECT_EQ(bundleLutFolder(), "");

    // A file of that name is not a folder.
    {
        std::ofstream(beside) << "not a folder";
    }
    EXPECT_EQ(lutFolderOf(binary_), "");
    fs::remove(beside);

    fs::create_directories(beside);
    EXPECT_EQ(lutFolderOf(binary_), beside);
    EXPECT_EQ(bundleLutFolder(), beside);  // looked at again: the folder that appeared is found
    EXPECT_EQ(bundleIconFile(), root_ + "/com.lumbra.LumbraProPlus.png");

    fs::create_directories(inBundle);
    EXPECT_EQ(lutFolderOf(binary_), inBundle);  // the bundle's own folder wins
    EXPECT_EQ(bundleIconFile(), contents_ + "/Resources/com.lumbra.LumbraProPlus.png");
    EXPECT_EQ(bundleGuideProgram(), contents_ + "/Linux-x86-64/lumbra-guide");
}

TEST(BundlePaths, PathsWithoutFolders)
{
    const struct {
        const char* file;
        const char* lutFolder;
        const char* guide;
    } cases[] = {
        {"", "", ""},
        {"LumbraPRO+.ofx", "", ""},
        {"/LumbraPRO+.ofx", "", "/lumbra-guide"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lutFolderOf(c.file), c.lutFolder) << c.file;
        EXPECT_EQ(guideProgramOf(c.file), c.guide) << c.file;
    }
    EXPECT_EQ(iconFileOf(""), "");
    EXPECT_EQ(iconFileOf("luts"), "");
    EXPECT_EQ(iconFileOf("/luts"), "/com.lumbra.LumbraProPlus.png");
}

TEST(BundlePaths, TheBinaryIsTheOneHoldingThePluginsCode)
{
    // The plug-in's objects are linked into this test program, as into the bundle's binary.
    const std::string& file = pluginBinaryFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::canonical(file), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(&pluginBinaryFile(), &file);  // asked once
}

TEST(BundlePaths, TheBuiltBundleFindsItsOwnFolders)
{
    const std::string arch = std::string(LUMBRA_TEST_BUNDLE_DIR) + "/Contents/Linux-x86-64";
    const std::string resources = std::string(LUMBRA_TEST_BUNDLE_DIR) + "/Contents/Resources";
    const std::string lutFolder = lutFolderOf(arch + "/LumbraPRO+.ofx");
    EXPECT_EQ(lutFolder, resources + "/LUTs");
    EXPECT_TRUE(fs::is_regular_file(iconFileOf(lutFolder))) << iconFileOf(lutFolder);
    EXPECT_EQ(guideProgramOf(arch + "/LumbraPRO+.ofx"), arch + "/lumbra-guide");
}

}  // namespace
