/*
 * Checks the two catalogue tables, film stocks and print outputs, in two ways. One test walks both
 * through a shared lambda that wants each key in a known folder, ending in .cube, and each key and
 * label unique across the tables. The other pins chosen rows by index, so moving or renaming one
 * of them fails.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lut/CubeLut3D.h"
#include "lut/CubeLutCatalogue.h"

using namespace lumbra::lut;

TEST(CubeLutCatalogue, KeysNameFilesInTheThreeFolders)
{
    std::set<std::string> keys, names;
    auto check = [&](const char* name, const char* key) {
        const std::string k = key;
        EXPECT_TRUE(k.rfind("Film Stock/", 0) == 0 || k.rfind("2383 Print/", 0) == 0 ||
                    k.rfind("Print Film Emulation/", 0) == 0)
            << k;
        EXPECT_EQ(k.substr(k.size() - 5), ".cube") << k;
        EXPECT_TRUE(keys.insert(k).second) << "duplicate key " << k;
        EXPECT_TRUE(names.insert(name).second) << "duplicate label " << name;
    };
    for (int i = 0; i < kFilmStockCount; ++i)
        check(kFilmStockNames[i], kFilmStockRelPaths[i]);
    for (int i = 0; i < kPrintOdtCount; ++i)
        check(kPrintOdtNames[i], kPrintOdtRelPaths[i]);
    // Both loops fill the same sets, so 15 is the rows of both tables together; a repeated key
    // would leave the set smaller.
    EXPECT_EQ(keys.size(), 15u);
}

TEST(CubeLutCatalogue, LabelsAsSavedProjectsKnowThem)
{
    // Indices are stored in projects: the first and last rows pin the order, the variant label
    // pins the UTF-8 middle-dot separator.
    EXPECT_STREQ(kFilmStockNames[0], "250D Cold");
    EXPECT_STREQ(kFilmStockRelPaths[2], "Film Stock/500T.cube");
    EXPECT_STREQ(kPrintOdtNames[1], "Kodak 2383 Middle Gray \xC2\xB7 D55 Warm");
    EXPECT_STREQ(kPrintOdtRelPaths[0], "2383 Print/2383_18MD.cube");
    EXPECT_STREQ(kPrintOdtNames[11], "PFE Fujifilm 3510 D65 (Rec709)");
    EXPECT_STREQ(kPrintOdtRelPaths[11], "Print Film Emulation/Rec709_Fujifilm_3510_D65.cube");
}
