// The built bundle: every catalogue entry has a table that reads, whatever its contents.
#include <gtest/gtest.h>

#include <string>

#include "lut/CubeLutCache.h"
#include "lut/CubeLutCacheTesting.h"

using namespace lumbra::lut;

TEST(BundleLuts, EveryCatalogueRowLoadsFromTheBuiltBundle)
{
    // As if this library were the plug-in binary inside the bundle.
    CubeLutCacheTesting::setAnchorFile(std::string(LUMBRA_TEST_BUNDLE_ARCH_DIR) + "/LumbraPRO+.ofx");
    const std::string dir = CubeLutCache::getBundleResourcesLutDir();
    ASSERT_EQ(dir, std::string(LUMBRA_TEST_BUNDLE_RESOURCES_DIR) + "/LUTs");
    for (int i = 0; i < kFilmStockCount + kPrintOdtCount; ++i) {
        const bool stock = i < kFilmStockCount;
        const int row = stock ? i : i - kFilmStockCount;
        std::string error;
        auto lut = stock ? CubeLutCache::getFilmStockLut(row, error) : CubeLutCache::getPrintOdtLut(row, error);
        const char* key = stock ? kFilmStockRelPaths[row] : kPrintOdtRelPaths[row];
        ASSERT_TRUE(lut) << key << ": " << error;
        EXPECT_EQ(lut->path, dir + "/" + key);
        EXPECT_GE(lut->size, 2);
    }
    CubeLutCacheTesting::setAnchorFile("");
}
