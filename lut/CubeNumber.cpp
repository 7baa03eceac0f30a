#include "lut/CubeNumber.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace lumbra::lut {

namespace {

locale_t cLocale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0))
            throw std::bad_alloc();  // the C locale is built in: only memory can fail
        return l;
    }();
    return loc;
}

inline bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that are exact in double precision.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

float parseCubeFloatExact(const char* s, const char** end)
{
    char* stop = nullptr;
    const float v = strtof_l(s, &stop, cLocale());
    *end = stop;
    return v;
}

// Plain decimals (the whole of a typical LUT file) are converted here; anything else, and every
// case where this cannot prove the correctly rounded float, goes to the C library. For a decimal
// mantissa m < 2^53 and |exponent| <= 22, m * 10^e is one correctly rounded double operation.
// Rounding that double to float gives the correctly rounded float of the decimal unless the
// double lies exactly halfway between two floats (the double-rounding case), which falls back.
float parseCubeFloat(const char* s, const char** end)
{
    const char* p = s;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X'))
        return parseCubeFloatExact(s, end);

    uint64_t mantissa = 0;
    int significant = 0;
    int64_t exponent = 0;
    bool anyDigit = false;
    for (; isDigit(*p); ++p) {
        anyDigit = true;
        if (mantissa == 0 && *p == '0')
            continue;
        if (significant == 19)
            return parseCubeFloatExact(s, end);
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        ++significant;
    }
    if (*p == '.') {
        for (++p; isDigit(*p); ++p) {
            anyDigit = true;
            if (mantissa == 0 && *p == '0') {
                --exponent;
                continue;
            }
            if (significant == 19)
                return parseCubeFloatExact(s, end);
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            ++significant;
            --exponent;
        }
    }
    if (!anyDigit)
        return parseCubeFloatExact(s, end);  // inf, nan, a lone point, no number at all
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool expNegative = false;
        if (*q == '+' || *q == '-') {
            expNegative = *q == '-';
            ++q;
        }
        if (isDigit(*q)) {  // otherwise the 'e' is not part of the number
            int64_t e = 0;
            for (; isDigit(*q); ++q)
                if (e < 1000000)
                    e = e * 10 + (*q - '0');
            exponent += expNegative ? -e : e;
            p = q;
        }
    }

    if (mantissa == 0) {
        *end = p;
        return negative ? -0.0f : 0.0f;
    }
    if (mantissa > (uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return parseCubeFloatExact(s, end);
    const double d = exponent >= 0 ? static_cast<double>(mantissa) * kPow10[exponent]
                                   : static_cast<double>(mantissa) / kPow10[-exponent];
    // Subnormal and overflowing floats: leave their rounding to the library.
    if (d < 1.1754943508222875e-38 || d > 3.4028234663852886e38)
        return parseCubeFloatExact(s, end);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u)
        return parseCubeFloatExact(s, end);
    const float f = static_cast<float>(d);
    *end = p;
    return negative ? -f : f;
}

int parseCubeInt(const char* s)
{
    const char* p = s;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    for (; isDigit(*p); ++p)
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace lumbra::lut
