// The built bundle: every catalogue entry has a table that reads, whatever its contents.
#include <gtest/gtest.h>

#include <string>

#include "lut/CubeLutCache.h"

using namespace lumbra::lut;

namespace {
// The folder the plug-in hands the cache when it is loaded from the built bundle.
std::string builtLutFolder() { return std::string(LUMBRA_TEST_BUNDLE_RESOURCES_DIR) + "/LUTs"; }
}  // namespace

TEST(BundleLuts, EveryCatalogueRowLoadsFromTheBuiltBundle)
{
    const std::string dir = builtLutFolder();
    for (int i = 0; i < kFilmStockCount + kPrintOdtCount; ++i) {
        const bool stock = i < kFilmStockCount;
        const int row = stock ? i : i - kFilmStockCount;
        std::string error;
        auto lut = stock ? CubeLutCache::getFilmStockLut(row, builtLutFolder, error)
                         : CubeLutCache::getPrintOdtLut(row, builtLutFolder, error);
        const char* key = stock ? kFilmStockRelPaths[row] : kPrintOdtRelPaths[row];
        ASSERT_TRUE(lut) << key << ": " << error;
        EXPECT_EQ(lut->path, dir + "/" + key);
        EXPECT_GE(lut->size, 2);
    }
}
