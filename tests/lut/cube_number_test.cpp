/*
 * Checks the .cube number parsers for value and stopping point. parseCubeFloat runs beside
 * parseCubeFloatExact on the same text, and the two must agree on both; a table of hand-written
 * results also catches the two going wrong alike. A loop then sends 200000 generated strings
 * through the same comparison. parseCubeInt has its own table of blanks, signs, trailing text and
 * out-of-range values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "lut/CubeNumber.h"

using namespace lumbra::lut;

namespace {

// Compares floats by representation, because == calls -0.0 and 0.0 equal.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The fast path must give the C library's float bit for bit and stop at the same character.
void expectSameAsLibrary(const std::string& s)
{
    const char* fastEnd = nullptr;
    const char* exactEnd = nullptr;
    const float fast = parseCubeFloat(s.c_str(), &fastEnd);
    const float exact = parseCubeFloatExact(s.c_str(), &exactEnd);
    // A failed ASSERT returns from this helper alone, so a calling loop has to test
    // HasFatalFailure to stop.
    ASSERT_EQ(fastEnd - s.c_str(), exactEnd - s.c_str()) << "stop position for \"" << s << "\"";
    // A NaN compares unequal even to itself, and its payload is not checked, so it is enough that
    // both results are NaN.
    if (std::isnan(exact))
        ASSERT_TRUE(std::isnan(fast)) << s;
    else
        ASSERT_EQ(bitsOf(fast), bitsOf(exact)) << "\"" << s << "\": " << fast << " vs " << exact;
}

TEST(CubeNumber, StrtofForms)
{
    struct Case {
        const char* text;
        float value;  // NAN for a NaN result
        int stop;     // characters consumed
    };
    // The stop counts from the start of the text, leading blanks included: "  \t-0.25x" stops at
    // 8, three blanks and five characters. An exponent or hex prefix without digits is given back,
    // so "1e+" stops at 1 and "0x" just after the zero. A stop of 0 means no number was found.
    const Case cases[] = {
        {"0.5", 0.5f, 3},
        {"  \t-0.25x", -0.25f, 8},
        {"+1.", 1.0f, 3},
        {".5", 0.5f, 2},
        {"1e3", 1000.0f, 3},
        {"1e", 1.0f, 1},
        {"1e+", 1.0f, 1},
        {"2E-1 ", 0.2f, 4},
        {"0x1p-1", 0.5f, 6},
        {"0X.8P1", 1.0f, 6},
        {"0x", 0.0f, 1},
        {"inf", INFINITY, 3},
        {"-Infinity", -INFINITY, 9},
        {"infinit", INFINITY, 3},
        {"nan", NAN, 3},
        {"NAN(abc_1)", NAN, 10},
        {"nan(", NAN, 3},
        {"1e40", INFINITY, 4},
        {".", 0.0f, 0},
        {"-", 0.0f, 0},
        {"", 0.0f, 0},
        {"abc", 0.0f, 0},
        {"1,5", 1.0f, 1},
        {"00012.5000", 12.5f, 10},
        {"\v\f\r 7", 7.0f, 5},
        {"16777217", 16777216.0f, 8},
        // Just above the tie between two floats: must round up, not to even.
        {"16777217.000000001", 16777218.0f, 18},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        const float v = parseCubeFloat(c.text, &end);
        EXPECT_EQ(end - c.text, c.stop) << "\"" << c.text << "\"";
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_EQ(bitsOf(v), bitsOf(c.value)) << "\"" << c.text << "\" gave " << v;
        expectSameAsLibrary(c.text);
    }
}

TEST(CubeNumber, FastPathMatchesLibraryBitForBit)
{
    std::mt19937_64 rng(20261221);
    char buf[96];
    // Decimal strings as LUT writers print them, and long or extreme ones that must fall back.
    for (int i = 0; i < 200000; ++i) {
        const int form = i % 4;
        if (form == 0) {
            // The shift leaves 53 random bits, which ldexp scales into [0, 1); the value then lies
            // from -1 up to 3 before it is rounded to 0 to 11 decimals.
            std::snprintf(buf, sizeof buf, "%.*f", int(rng() % 12), std::ldexp(double(rng() >> 11), -53) * 4.0 - 1.0);
        } else if (form == 1) {
            std::snprintf(buf, sizeof buf, "%.*e", int(rng() % 20),
                          std::ldexp(double(rng() >> 11), int(rng() % 300) - 150));
        } else if (form == 2) {
            // Near midpoints between adjacent floats, printed with 15 to 19 significant digits.
            const float f = std::ldexp(float(rng() % (1u << 24)), int(rng() % 60) - 40);
            // The sum of two neighbouring floats fits a double exactly, so mid is the true tie;
            // cutting it to 15 to 19 digits may land on either side of it.
            const double mid = (double(f) + double(std::nextafter(f, INFINITY))) / 2.0;
            std::snprintf(buf, sizeof buf, "%.*g", 15 + int(rng() % 5), mid);
        } else {
            int n = 0;
            if (rng() % 2)
                buf[n++] = '-';
            const int digits = 1 + int(rng() % 24);
            // May equal digits, and then no point is written: with 3 digits, 0 gives ".ddd" and 3
            // gives "ddd".
            const int point = int(rng() % (digits + 1));
            for (int d = 0; d < digits; ++d) {
                if (d == point)
                    buf[n++] = '.';
                buf[n++] = char('0' + rng() % 10);
            }
            if (rng() % 3 == 0)
                n += std::snprintf(buf + n, sizeof buf - n, "e%d", int(rng() % 90) - 45);
            buf[n] = '\0';
        }
        expectSameAsLibrary(buf);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(CubeNumber, IntegerLikeAtoi)
{
    struct Case {
        const char* text;
        int value;
    };
    // Text without a leading number gives 0, and so does a sign cut off from its digits, as in "-
    // 3". Values outside the int range stop at its nearer end: 2147483648 gives 2147483647.
    const Case cases[] = {{" 65", 65},
                          {"\t-4", -4},
                          {"+2x", 2},
                          {"two", 0},
                          {"", 0},
                          {"33.9", 33},
                          {"- 3", 0},
                          {"2147483647", 2147483647},
                          {"2147483648", 2147483647},
                          {"-2147483648", -2147483647 - 1},
                          {"-99999999999999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(parseCubeInt(c.text), c.value) << "\"" << c.text << "\"";
}

}  // namespace
