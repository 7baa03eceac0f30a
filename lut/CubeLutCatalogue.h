// The LUTs that ship in the bundle: one label table and one key table per choice, parallel by row.
//
// The labels are the options of the stock and print choice parameters, in the order saved
// projects store as indices, so rows are only ever appended. A key is the file's path relative
// to the bundle's LUT folder. The build reads the keys out of this file (resources/) to place
// a file under every one of them: keep each key a single string literal ending in ".cube".
#ifndef LUMBRA_LUT_CUBE_LUT_CATALOGUE_H
#define LUMBRA_LUT_CUBE_LUT_CATALOGUE_H

namespace lumbra::lut {

inline constexpr int kFilmStockCount = 3;
inline constexpr int kPrintOdtCount = 12;

inline constexpr const char* kFilmStockNames[kFilmStockCount] = {
    "250D Cold",
    "250D",
    "500T",
};

inline constexpr const char* kFilmStockRelPaths[kFilmStockCount] = {
    "Film Stock/250D_Cold.cube",
    "Film Stock/250D.cube",
    "Film Stock/500T.cube",
};

// The separator in the variant labels is a middle dot (U+00B7) with a space on each side.
inline constexpr const char* kPrintOdtNames[kPrintOdtCount] = {
    "Kodak 2383 Middle Gray",
    "Kodak 2383 Middle Gray \u00B7 D55 Warm",
    "Kodak 2383 Middle Gray \u00B7 Tint Cool",
    "Kodak 2383 Film Print",
    "Kodak 2383 Film Print \u00B7 D55 Warm",
    "Kodak 2383 Film Print \u00B7 Tint Cool",
    "Kodak 2383 Rec709",
    "Kodak 2383 Rec709 \u00B7 D55 Warm",
    "Kodak 2383 Rec709 \u00B7 Tint Cool",
    "PFE Kodak 2383 D65 (Rec709)",
    "PFE Kodak 2393 D65 (Rec709)",
    "PFE Fujifilm 3510 D65 (Rec709)",
};

inline constexpr const char* kPrintOdtRelPaths[kPrintOdtCount] = {
    "2383 Print/2383_18MD.cube",
    "2383 Print/2383_18MD_D55.cube",
    "2383 Print/2383_18MD_Tint.cube",
    "2383 Print/2383_FP.cube",
    "2383 Print/2383_FP_D55.cube",
    "2383 Print/2383_FP_Tint.cube",
    "2383 Print/2383_Rec709.cube",
    "2383 Print/2383_Rec709_D55.cube",
    "2383 Print/2383_Rec709_Tint.cube",
    "Print Film Emulation/Rec709_Kodak_2383_D65.cube",
    "Print Film Emulation/Rec709_Kodak_2393_D65.cube",
    "Print Film Emulation/Rec709_Fujifilm_3510_D65.cube",
};

}  // namespace lumbra::lut

#endif
