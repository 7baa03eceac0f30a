// Number parsing for .cube files: the C library's strtof and atoi rules, but always with the
// C locale's decimal point, whatever locale the host process runs under (hosts running with a
// decimal-comma LC_NUMERIC would otherwise read "0.5" as 0).
#ifndef LUMBRA_LUT_CUBE_NUMBER_H
#define LUMBRA_LUT_CUBE_NUMBER_H

namespace lumbra::lut {

// strtof in the C locale: leading white space, sign, decimal with optional exponent,
// hexadecimal, inf / infinity / nan / nan(...). *end is set where parsing stopped, or to s when
// nothing was converted (the result is then 0). s must be NUL-terminated.
float parseCubeFloat(const char* s, const char** end);

// The same conversion through the C library alone, without the fast path for plain decimals;
// parseCubeFloat must agree with it bit for bit.
float parseCubeFloatExact(const char* s, const char** end);

// atoi in the C locale (white space, sign, decimal digits; 0 when no number starts here), except
// that values beyond the int range saturate instead of being undefined.
int parseCubeInt(const char* s);

}  // namespace lumbra::lut

#endif
