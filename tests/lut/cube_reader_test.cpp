/*
 * Checks the .cube reader on text in memory and on real files. Small builders produce a 2-point
 * table whole or split at a line, so a case can slip a line in or replace one; a parameterised
 * test then wants either the expected record or the exact error message. Separate tests cover
 * domain limits and unusual numbers, the order of entries, and loading from disk. The disk tests
 * share a fixture that makes a scratch folder and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lut/CubeLutLoader.h"

using namespace lumbra::lut;

namespace {

// Passed to the parser along with the text; it comes back as the record's path and at the end of
// the error messages.
const std::string kPath = "/luts/test.cube";

// The eight entries of a 2-point table, red fastest, each distinct so that order shows.
std::string entries2(const char* eol = "\n")
{
    // to_string prints six decimals and the cut to five characters keeps three of them: i = 1
    // gives 0.135000, cut to 0.135, and so the line "0.135 0.5 1".
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += std::to_string(i * 0.125 + 0.01).substr(0, 5) + " 0.5 " + std::to_string(i) + eol;
    return s;
}

// The first k lines of entries2() and the rest.
std::string firstLines(int k)
{
    // k must stay within 0 to 8. A ninth search finds no line feed, and npos + 1 wraps to 0, so
    // the result would be empty instead of the whole table.
    const std::string s = entries2();
    size_t at = 0;
    for (int i = 0; i < k; ++i)
        at = s.find('\n', at) + 1;
    return s.substr(0, at);
}
// Complements firstLines(k): joined, the two give entries2() again. One odd line followed by
// afterLines(1) therefore stands in for the first entry and leaves seven good ones.
std::string afterLines(int k) { return entries2().substr(firstLines(k).size()); }

// Builds red from the same shortened text that entries2() writes, so both sides round from one
// decimal string and can be compared exactly. The fourth float of each entry is 1, which the file
// does not contain.
std::vector<float> expectedData2()
{
    std::vector<float> d;
    for (int i = 0; i < 8; ++i) {
        const std::string r = std::to_string(i * 0.125 + 0.01).substr(0, 5);
        d.insert(d.end(), {std::strtof(r.c_str(), nullptr), 0.5f, float(i), 1.0f});
    }
    return d;
}

// One input and its outcome. Success cases have to spell out the entries2() table, since the test
// compares with that data alone.
struct ReadCase {
    const char* name;
    std::string text;
    std::string error;  // empty: the read succeeds with the 2-point entries above
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its reports
// instead of the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CubeReaderCase : public ::testing::TestWithParam<ReadCase> { };

TEST_P(CubeReaderCase, GivesTheRecordOrTheExactMessage)
{
    const ReadCase& c = GetParam();
    std::string error;
    auto lut = parseCubeLut3D(c.text, kPath, error);
    // An empty message selects the success branch, so a case meant to fail must carry its full
    // text.
    if (c.error.empty()) {
        ASSERT_TRUE(lut) << error;
        EXPECT_EQ(lut->size, 2);
        EXPECT_EQ(lut->data, expectedData2());
        EXPECT_EQ(lut->path, kPath);
    } else {
        EXPECT_FALSE(lut);
        EXPECT_EQ(error, c.error);
    }
}

const std::string kSize2 = "LUT_3D_SIZE 2\n";

// Skipped lines are not counted as entries, hence 7 found when one of eight has two numbers.
// NulEndsLine passes the length 13 because a plain literal would end at its NUL. In DomainNotWider
// the maximum is above the minimum, yet the gap is too small to be accepted. DomainBeforeCount has
// both a bad domain and too few entries, and the domain is reported. The lambda turns the names
// into test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, CubeReaderCase,
    ::testing::Values(
        ReadCase{"Plain", kSize2 + entries2(), ""},
        ReadCase{"CrLf", "TITLE \"x\"\r\nLUT_3D_SIZE 2\r\n\r\n# c\r\n" + entries2("\r\n"), ""},
        ReadCase{"Indented", "  \tLUT_3D_SIZE 2\n \t\r DOMAIN_MIN 0 0 0\n\t" + entries2("\n  "), ""},
        ReadCase{"NoFinalLineFeed", kSize2 + entries2().substr(0, entries2().size() - 1), ""},
        ReadCase{"VerticalTabIsNoBlankButStrtofSkipsIt", kSize2 + "\v" + entries2(), ""},
        ReadCase{"DataBeforeSize", entries2() + kSize2, ""},
        ReadCase{"LaterSizeOverrides", "LUT_3D_SIZE 3\n" + kSize2 + entries2(), ""},
        ReadCase{"CommentsBlanksTitleAnywhere",
                 "# top\n\nTITLE a\n" + kSize2 + firstLines(3) + "TITLEwhatever 1 2 3\n# 1 2 3\n   \n" + afterLines(3),
                 ""},
        ReadCase{"TextAfterThirdNumberIgnored",
                 kSize2 + firstLines(1).insert(firstLines(1).size() - 1, " 9 junk") + afterLines(1), ""},
        ReadCase{"UnknownKeywordSkipped", "LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + entries2(), ""},
        ReadCase{"LowerCaseSizeIsNoKeyword", "lut_3d_size 2\n" + entries2(), "expected 0 entries, found 8 in " + kPath},
        ReadCase{"NoSizeLine", entries2(), "expected 0 entries, found 8 in " + kPath},
        ReadCase{"ByteOrderMarkHidesSize", "\xEF\xBB\xBFLUT_3D_SIZE 2\n" + entries2(),
                 "expected 0 entries, found 8 in " + kPath},
        ReadCase{"SizeOne", "LUT_3D_SIZE 1\n0 0 0\n", "unsupported LUT_3D_SIZE 1 in " + kPath},
        ReadCase{"Size257", "LUT_3D_SIZE 257\n", "unsupported LUT_3D_SIZE 257 in " + kPath},
        ReadCase{"SizeWord", "LUT_3D_SIZE two\n", "unsupported LUT_3D_SIZE 0 in " + kPath},
        ReadCase{"SizeNegative", "LUT_3D_SIZE -4\n", "unsupported LUT_3D_SIZE -4 in " + kPath},
        // Beyond the int range the value saturates; plain atoi would wrap 4294967298 round to 2.
        ReadCase{"SizeBeyondInt", "LUT_3D_SIZE 4294967298\n" + entries2(),
                 "unsupported LUT_3D_SIZE 2147483647 in " + kPath},
        ReadCase{"SizeStopsReading", "LUT_3D_SIZE 0\nLUT_1D_SIZE 2\n", "unsupported LUT_3D_SIZE 0 in " + kPath},
        ReadCase{"TwoNumberLineSkipped", kSize2 + "0.1 0.2\n" + afterLines(1),
                 "expected 8 entries, found 7 in " + kPath},
        ReadCase{"CommaSeparatedSkipped", kSize2 + "0.1,0.2,0.3\n" + afterLines(1),
                 "expected 8 entries, found 7 in " + kPath},
        ReadCase{"NulEndsLine", kSize2 + std::string("0.1 0.2\0 0.3\n", 13) + afterLines(1),
                 "expected 8 entries, found 7 in " + kPath},
        ReadCase{"OneEntryTooMany", kSize2 + entries2() + "1 1 1\n", "expected 8 entries, found 9 in " + kPath},
        ReadCase{"OneDAfterValidData", kSize2 + entries2() + "LUT_1D_SIZE 1024\n" + entries2(),
                 "1D LUTs are not supported: " + kPath},
        ReadCase{"BlueRangeZero", kSize2 + "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 0\n" + entries2(),
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"DomainMaxTwoValues", kSize2 + "DOMAIN_MAX 1 1\n" + entries2(),
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"DomainNotWider", kSize2 + "DOMAIN_MIN 0.5 0 0\nDOMAIN_MAX 0.5000001 1 1\n" + entries2(),
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"DomainNaN", kSize2 + "DOMAIN_MIN 0 nan 0\n" + entries2(),
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"DomainInfinite", kSize2 + "DOMAIN_MAX 1 1 inf\n" + entries2(),
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"DomainBeforeCount", kSize2 + "DOMAIN_MAX 0 1 1\n1 1 1\n",
                 "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath},
        ReadCase{"Empty", "", "expected 0 entries, found 0 in " + kPath},
        // Line numbers count every line, comments and blank ones too, from 1.
        ReadCase{"NaNEntry", kSize2 + firstLines(2) + "0.5 nan 0.5\n" + afterLines(3),
                 "non-finite entry on line 4 in " + kPath},
        ReadCase{"InfiniteEntryAfterComments", "# a\n\n" + kSize2 + "-inf 0 0\n" + afterLines(1),
                 "non-finite entry on line 4 in " + kPath},
        ReadCase{"OverflowingEntry", kSize2 + entries2() + "1 1 1e39\n", "non-finite entry on line 10 in " + kPath},
        ReadCase{"NaNWithPayloadInBlue", kSize2 + "0 0 nan(123)\n" + afterLines(1),
                 "non-finite entry on line 2 in " + kPath},
        ReadCase{"CrLfLinesCounted", "LUT_3D_SIZE 2\r\n0 0 0\r\n0 INF 0\r\n", "non-finite entry on line 3 in " + kPath},
        // The first fault in file order is the one reported.
        ReadCase{"NonFiniteBeforeOneD", kSize2 + "nan 0 0\nLUT_1D_SIZE 2\n", "non-finite entry on line 2 in " + kPath},
        ReadCase{"OneDBeforeNonFinite", kSize2 + "LUT_1D_SIZE 2\nnan 0 0\n", "1D LUTs are not supported: " + kPath},
        ReadCase{"NonFiniteBeforeCount", kSize2 + "inf 0 0\n", "non-finite entry on line 2 in " + kPath}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(CubeReader, DomainAndSpecialNumbers)
{
    // One text serves two reads: with the infinite green limit replaced it must parse, and
    // unchanged it must be refused.
    const std::string text = "LUT_3D_SIZE 2\nDOMAIN_MIN -0.5 0x1p-2 -1e-3\nDOMAIN_MAX 1.5 +INF 2\n"
                             "0x1.8p0 -0X.8P1 3.4e38\n"
                             "-0 1e-50 -1e-45\n"
                             "5 6 7\n5 6 7\n5 6 7\n5 6 7\n5 6 7\n5 6 7\n";
    std::string error;
    // DOMAIN_MAX green is infinite, so first read it with a finite value to see the rest parse.
    std::string finite = text;
    finite.replace(finite.find("+INF"), 4, "2.25");
    auto lut = parseCubeLut3D(finite, kPath, error);
    ASSERT_TRUE(lut) << error;
    EXPECT_EQ(lut->domainMin[0], -0.5f);
    EXPECT_EQ(lut->domainMin[1], 0.25f);
    EXPECT_EQ(lut->domainMin[2], -1e-3f);
    EXPECT_EQ(lut->domainMax[0], 1.5f);
    EXPECT_EQ(lut->domainMax[1], 2.25f);
    EXPECT_EQ(lut->domainMax[2], 2.0f);
    const std::vector<float>& d = lut->data;
    // Eight entries of four floats each, so the second entry starts at d[4] and its blue value is
    // d[6].
    ASSERT_EQ(d.size(), 32u);
    EXPECT_EQ(d[0], 1.5f);
    EXPECT_EQ(d[1], -1.0f);
    EXPECT_EQ(d[2], 3.4e38f);  // the largest floats are still finite entries
    // Equality also holds for +0, so the sign of "-0" needs the signbit check that follows.
    EXPECT_EQ(d[4], 0.0f);
    EXPECT_TRUE(std::signbit(d[4]));
    EXPECT_EQ(d[5], 0.0f);     // underflow gives zero, as strtof does
    EXPECT_EQ(d[6], -1e-45f);  // a subnormal is finite
    // Index 3 of each group of four is the filler the reader adds, and it stays 1 whatever the
    // colours are.
    for (size_t i = 3; i < d.size(); i += 4)
        EXPECT_EQ(d[i], 1.0f);

    // error still holds whatever the successful read left in it; the message checked next has to
    // come from this call.
    EXPECT_FALSE(parseCubeLut3D(text, kPath, error));
    EXPECT_EQ(error, "invalid DOMAIN_MIN/DOMAIN_MAX in " + kPath);
}

TEST(CubeReader, EntryOrderIsRedFastest)
{
    // Red counts in ones, green in tens and blue in hundreds, so exchanged axes show up in the
    // values.
    std::string text = "LUT_3D_SIZE 3\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                text += std::to_string(r) + " " + std::to_string(g * 10) + " " + std::to_string(b * 100) + "\n";
    std::string error;
    auto lut = parseCubeLut3D(text, kPath, error);
    ASSERT_TRUE(lut) << error;
    ASSERT_EQ(lut->data.size(), 4u * 27u);
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) {
                // For r = 1, g = 2, b = 0 the entry is (0 * 3 + 2) * 3 + 1 = 7, which starts at
                // float 28 and holds 1, 20, 0.
                const float* e = &lut->data[4 * ((b * 3 + g) * 3 + r)];
                EXPECT_EQ(e[0], r);
                EXPECT_EQ(e[1], g * 10);
                EXPECT_EQ(e[2], b * 100);
            }
}

// Gives each test a fresh folder under /tmp. Files made through write() are removed at the end;
// anything a test creates by other means it must remove itself, because rmdir refuses a folder
// that is not empty.
class CubeReaderFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/lumbra_cube_reader_XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        dir_ = dir;
    }
    void TearDown() override
    {
        for (const std::string& f : files_)
            std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    // Returns the full path and records it for TearDown.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of this
        // statement, so the content is flushed before the caller opens the file.
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(CubeReaderFile, FileReadsAsTheSameTextInMemory)
{
    const std::string crlf = "TITLE \"t\"\r\nLUT_3D_SIZE 2\r\n" + entries2("\r\n");
    const std::string path = write("a.cube", crlf);
    std::string error;
    auto fromFile = loadCubeLut3D(path, error);
    ASSERT_TRUE(fromFile) << error;
    EXPECT_EQ(fromFile->path, path);
    EXPECT_EQ(fromFile->data, expectedData2());

    // A file of some size (about 900 kB), and a failure message naming the resolved path.
    std::string big = "LUT_3D_SIZE 40\n";
    // One line short of 40 * 40 * 40 = 64000. The count of 63999 in the message shows that the
    // long file was read to its end.
    for (int i = 0; i < 40 * 40 * 40 - 1; ++i)
        big += "0.25 0.5 0.75\n";
    const std::string bigPath = write("big.cube", big);
    EXPECT_FALSE(loadCubeLut3D(bigPath, error));
    EXPECT_EQ(error, "expected 64000 entries, found 63999 in " + bigPath);
}

TEST_F(CubeReaderFile, MissingFile)
{
    // Never created, so the open fails and the system's reason must appear in brackets after the
    // path.
    const std::string path = dir_ + "/missing.cube";
    std::string error;
    EXPECT_FALSE(loadCubeLut3D(path, error));
    EXPECT_EQ(error, "cannot open " + path + " (No such file or directory)");
}

// What stands where a LUT file should be but is none: each is refused at once, a FIFO without a
// writer included (a blocking open would wait for ever), and so is a NaN written to a real file.
TEST_F(CubeReaderFile, OnlyRegularFilesWithFiniteEntriesAreRead)
{
    // The folder and the FIFO are made without write(), so files_ does not know them.
    const std::string folder = dir_ + "/folder.cube";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir_ + "/fifo.cube";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string nan = write("nan.cube", "LUT_3D_SIZE 2\n" + firstLines(7) + "0.5 0.5 NaN\n");
    struct Case {
        std::string path, error;
    };
    const Case cases[] = {
        {folder, "not a regular file: " + folder},
        {fifo, "not a regular file: " + fifo},
        {"/dev/null", "not a regular file: /dev/null"},
        {nan, "non-finite entry on line 9 in " + nan},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(loadCubeLut3D(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // Both must be gone before TearDown, or its rmdir would fail and leave the scratch folder
    // behind.
    std::remove(fifo.c_str());
    rmdir(folder.c_str());
}

}  // namespace
