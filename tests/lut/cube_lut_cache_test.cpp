#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutCacheTesting.h"
#include "tests/lut/lut_test_files.h"

using namespace lumbra::lut;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kFolderNotFound =
    "LUT folder not found next to the plugin (expected Contents/Resources/LUTs inside LumbraPRO+.ofx.bundle)";

std::chrono::steady_clock::time_point g_now;
std::chrono::steady_clock::time_point testNow() { return g_now; }

// The folder the tests hand the cache: the LUT folder of the scratch bundle while it exists, as the
// plug-in's lookup answers, and how often the cache asked.
std::string g_lutFolder;
std::atomic<int> g_folderLookups{0};
std::string scratchLutFolder()
{
    ++g_folderLookups;
    return fs::is_directory(g_lutFolder) ? g_lutFolder : std::string();
}

std::string logLine(const std::string& key, const std::string& message)
{
    return "[Lumbra PRO+] Failed to load 3D LUT " + key + ": " + message + "\n";
}

// A bundle laid out under a scratch folder: <root>/Plugins/LumbraPRO+.ofx.bundle/Contents/...,
// whose Resources/LUTs folder the cache is handed once it exists.
class CubeLutCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch_.path.empty());
        root_ = scratch_.path;
        contents_ = root_ + "/Plugins/LumbraPRO+.ofx.bundle/Contents";
        fs::create_directories(contents_ + "/Linux-x86-64");
        CubeLutCacheTesting::reset();
        g_lutFolder = lutDir();
        g_folderLookups = 0;
        g_now = std::chrono::steady_clock::time_point(1000s);
        CubeLutCacheTesting::setClock(&testNow);
    }
    void TearDown() override
    {
        CubeLutCacheTesting::setClock(nullptr);
        CubeLutCacheTesting::reset();
    }
    std::string lutDir() const { return contents_ + "/Resources/LUTs"; }

    ScratchDir scratch_;
    std::string root_, contents_;
};

TEST_F(CubeLutCacheTest, TheFolderIsAskedForOnlyWhenAFileIsRead)
{
    writeTaggedLut(lutDir() + "/" + kFilmStockRelPaths[0], 0.5f);
    std::string error;
    ASSERT_TRUE(CubeLutCache::getFilmStockLut(0, scratchLutFolder, error)) << error;
    EXPECT_EQ(g_folderLookups, 1);
    // Loaded tables cost no lookup, and neither do absolute keys.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(CubeLutCache::getFilmStockLut(0, scratchLutFolder, error));
    writeTaggedLut(root_ + "/elsewhere.cube", 0.25f);
    ASSERT_TRUE(CubeLutCache::loadByRelativePath(root_ + "/elsewhere.cube", scratchLutFolder, error));
    EXPECT_EQ(g_folderLookups, 1);
    // No lookup at all is a missing folder.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CubeLutCache::getPrintOdtLut(0, nullptr, error));
    EXPECT_EQ(error, kFolderNotFound);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), logLine(kPrintOdtRelPaths[0], kFolderNotFound));
}

TEST_F(CubeLutCacheTest, CatalogueIndexFallsBackToRowZero)
{
    writeTaggedLut(lutDir() + "/Film Stock/250D_Cold.cube", 0.25f);
    writeTaggedLut(lutDir() + "/Film Stock/500T.cube", 0.5f);
    writeTaggedLut(lutDir() + "/2383 Print/2383_18MD.cube", 0.75f);
    writeTaggedLut(lutDir() + "/Print Film Emulation/Rec709_Fujifilm_3510_D65.cube", 1.0f);

    std::string error;
    auto stock0 = CubeLutCache::getFilmStockLut(0, scratchLutFolder, error);
    ASSERT_TRUE(stock0) << error;
    EXPECT_EQ(stock0->data[0], 0.25f);
    EXPECT_EQ(stock0->path, lutDir() + "/Film Stock/250D_Cold.cube");
    for (int index : {3, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(CubeLutCache::getFilmStockLut(index, scratchLutFolder, error), stock0) << index;
    ASSERT_TRUE(CubeLutCache::getFilmStockLut(2, scratchLutFolder, error));
    EXPECT_EQ(CubeLutCache::getFilmStockLut(2, scratchLutFolder, error)->data[0], 0.5f);

    auto print0 = CubeLutCache::getPrintOdtLut(0, scratchLutFolder, error);
    ASSERT_TRUE(print0);
    EXPECT_EQ(print0->data[0], 0.75f);
    for (int index : {12, -1})
        EXPECT_EQ(CubeLutCache::getPrintOdtLut(index, scratchLutFolder, error), print0) << index;
    ASSERT_TRUE(CubeLutCache::getPrintOdtLut(11, scratchLutFolder, error));
    EXPECT_EQ(CubeLutCache::getPrintOdtLut(11, scratchLutFolder, error)->data[0], 1.0f);

    // A missing row fails on its own and names its key; the others stay served.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CubeLutCache::getFilmStockLut(1, scratchLutFolder, error));
    const std::string path = lutDir() + "/Film Stock/250D.cube";
    EXPECT_EQ(error, "cannot open " + path + " (No such file or directory)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), logLine("Film Stock/250D.cube", error));
    EXPECT_EQ(CubeLutCache::getFilmStockLut(0, scratchLutFolder, error), stock0);
}

TEST_F(CubeLutCacheTest, FailureRememberedForTwoSecondsThenRetried)
{
    const std::string key = kFilmStockRelPaths[0];
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CubeLutCache::getFilmStockLut(0, scratchLutFolder, error));
    EXPECT_EQ(error, kFolderNotFound);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), logLine(key, kFolderNotFound));

    // Within the window: the stored message, no new line, and no look at the disk (the folder
    // and file that appear now are not seen yet).
    writeTaggedLut(lutDir() + "/" + key, 0.5f);
    g_now += 1999999999ns;
    error.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CubeLutCache::loadByRelativePath(key, scratchLutFolder, error));
    std::string again;
    EXPECT_FALSE(CubeLutCache::loadByRelativePath(key, scratchLutFolder, again));  // every caller in the window is told
    EXPECT_EQ(error, kFolderNotFound);
    EXPECT_EQ(again, kFolderNotFound);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Two seconds after the failure the folder is searched again.
    g_now += 1ns;
    error = "untouched";
    testing::internal::CaptureStderr();
    auto lut = CubeLutCache::loadByRelativePath(key, scratchLutFolder, error);
    ASSERT_TRUE(lut);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Loaded is final: gone files or later clocks change nothing.
    fs::remove_all(lutDir());
    g_now += 10s;
    EXPECT_EQ(CubeLutCache::loadByRelativePath(key, scratchLutFolder, error), lut);
    EXPECT_EQ(error, "untouched");
}

TEST_F(CubeLutCacheTest, EachRetryLogsOneLine)
{
    const std::string key = kPrintOdtRelPaths[4];
    fs::create_directories(lutDir());
    const std::string message = "cannot open " + lutDir() + "/" + key + " (No such file or directory)";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) {  // requests every 0.5 s from 0 to 3.5 s: the file is tried at 0 and at 2 s
        std::string error;
        EXPECT_FALSE(CubeLutCache::getPrintOdtLut(4, scratchLutFolder, error));
        EXPECT_EQ(error, message);
        g_now += 500ms;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), logLine(key, message) + logLine(key, message));
}

TEST_F(CubeLutCacheTest, ReaderMessagesReachTheCallerAndTheLog)
{
    const std::string key = kFilmStockRelPaths[1];
    const std::string path = lutDir() + "/" + key;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n";
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CubeLutCache::getFilmStockLut(1, scratchLutFolder, error));
    EXPECT_EQ(error, "expected 8 entries, found 1 in " + path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), logLine(key, error));
}

TEST_F(CubeLutCacheTest, AbsoluteKeysNeedNoFolderAndCacheByTheirString)
{
    // No LUT folder exists; absolute keys do not look for one.
    const std::string file = root_ + "/home/grades/look.cube";
    writeTaggedLut(file, 0.125f);
    std::string error;
    auto a = CubeLutCache::loadByRelativePath(file, scratchLutFolder, error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->path, file);
    auto b = CubeLutCache::loadByRelativePath(root_ + "/home//grades/look.cube", scratchLutFolder, error);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);  // another key naming the same file is another record
    EXPECT_EQ(a->data, b->data);

    // A catalogue key and an absolute key for one file are two records too.
    writeTaggedLut(lutDir() + "/" + kFilmStockRelPaths[2], 0.5f);
    auto byKey = CubeLutCache::getFilmStockLut(2, scratchLutFolder, error);
    auto byPath = CubeLutCache::loadByRelativePath(lutDir() + "/" + kFilmStockRelPaths[2], scratchLutFolder, error);
    ASSERT_TRUE(byKey && byPath);
    EXPECT_NE(byKey, byPath);

    fs::remove(file);
    EXPECT_EQ(CubeLutCache::loadByRelativePath(file, scratchLutFolder, error), a);  // served from the cache
}

TEST_F(CubeLutCacheTest, ManyThreadsAtOnce)
{
    writeTaggedLut(lutDir() + "/" + kFilmStockRelPaths[0], 0.5f);
    constexpr int kThreads = 16;
    std::vector<std::shared_ptr<const CubeLut3D>> got(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    testing::internal::CaptureStderr();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string stockError;
                auto lut = CubeLutCache::getFilmStockLut(0, scratchLutFolder, stockError);
                if (!got[t])
                    got[t] = lut;
                if (lut != got[t])
                    got[t] = nullptr;  // must be one and the same record throughout
                CubeLutCache::getPrintOdtLut(t % 12, scratchLutFolder, errors[t]);
            }
        });
    for (std::thread& th : threads)
        th.join();
    // Twelve print keys are missing: each was tried once (the clock stands still) and logged once.
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char c : log)
        lines += c == '\n';
    EXPECT_EQ(lines, 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(log.find("Failed to load 3D LUT " + std::string(kPrintOdtRelPaths[i]) + ": cannot open "),
                  std::string::npos)
            << kPrintOdtRelPaths[i];
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(got[t]) << "thread " << t;
        EXPECT_EQ(got[t], got[0]);
        EXPECT_EQ(errors[t].rfind("cannot open " + lutDir() + "/" + kPrintOdtRelPaths[t % 12], 0), 0u) << errors[t];
    }
}

}  // namespace
