// The structure checks of DPX and EXR files on headers written here field by field, in both byte
// orders a DPX may have, so that each field's check shows on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "cli/InputChecks.h"

namespace {

class InputChecks : public lumbra_test::TestFolder {
protected:
    InputChecks() : TestFolder("lumbra_input_checks_") { }

    // True when the file passes; else false with the reason in `reason`.
    bool check(const std::vector<unsigned char>& bytes, std::string& reason)
    {
        const auto path = dir / "file";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        reason.clear();
        return lumbra::cli::checkFileStructure(path.string(), reason);
    }
};

// A DPX of one 10-bit RGB element, filled (3 samples a 32-bit word), with 8 bytes of data a pixel:
// room for any of the depths and descriptors the cases give it.
struct Dpx {
    bool big;
    std::vector<unsigned char> b = std::vector<unsigned char>(2048, 0);

    void put(size_t at, std::uint32_t v, int size)
    {
        for (int k = 0; k < size; ++k)
            b[at + size_t(big ? size - 1 - k : k)] = (unsigned char)(v >> (8 * k));
    }
    Dpx(bool bigEndian, std::uint32_t width, std::uint32_t height) : big(bigEndian)
    {
        const char* magic = big ? "SDPX" : "XPDS";
        std::copy(magic, magic + 4, b.begin());
        put(4, 2048, 4);  // the file header's offset to the image data
        put(770, 1, 2);   // elements
        put(772, width, 4);
        put(776, height, 4);
        b[800] = 50;  // RGB
        b[803] = 10;
        put(804, 1, 2);  // filled
        put(808, 2048, 4);
        b.resize(2048 + size_t(width) * height * 8);
    }
};

TEST_F(InputChecks, DpxFieldsInBothByteOrders)
{
    struct Case {
        const char* what;
        size_t at;
        std::uint32_t value;
        int size;
        const char* reason;    // "" when the file passes
        size_t dataBytes = 0;  // the file cut to this much data, or as made
    };
    const std::vector<Case> cases = {
        {"as written", 0, 0, 0, ""},
        {"8 bits", 803, 8, 1, ""},
        {"16 bits", 803, 16, 1, ""},
        {"bit depth 64", 803, 64, 1, "DPX bit depth 64 is not supported (1, 8, 10, 12, 16 or 32)"},
        {"packing 3", 804, 3, 2, "DPX packing 3 is not 0, 1 or 2"},
        {"descriptor 51 (RGBA)", 800, 51, 1, ""},
        {"descriptor 5", 800, 5, 1, "DPX descriptor 5 is not one SMPTE 268 defines"},
        {"no elements", 770, 0, 2, "DPX number of image elements 0 is not 1 to 8"},
        {"nine elements", 770, 9, 2, "DPX number of image elements 9 is not 1 to 8"},
        {"offset at the end", 808, 2048 + 16 * 4 * 8, 4, "DPX image data offset 2560 is past the end of the file"},
        {"taller", 776, 12, 4, "DPX image of 16x12 needs 720 bytes from offset 2048, where the file holds 512"},
        {"run-length encoded and shorter", 806, 1, 2, "", 100},
        {"raw and as short", 0, 0, 0, "DPX image of 16x4 needs 240 bytes from offset 2048, where the file holds 100",
         100},
    };
    for (bool big : {false, true})
        for (const Case& c : cases) {
            Dpx d(big, 16, 4);
            if (c.size)
                d.put(c.at, c.value, c.size);
            if (c.dataBytes)
                d.b.resize(2048 + c.dataBytes);
            std::string reason;
            EXPECT_EQ(check(d.b, reason), *c.reason == '\0') << c.what << (big ? " (big-endian)" : "");
            EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason) << c.what;
        }
    std::string reason;
    EXPECT_FALSE(check(std::vector<unsigned char>{'S', 'D', 'P', 'X', 0, 0}, reason));
    EXPECT_EQ(reason, "the DPX file ends inside its header (6 bytes)");
}

// A scanline EXR of 4x2 pixels, uncompressed unless told, with the channels and blocks given.
std::vector<unsigned char> exr(const std::vector<std::pair<std::string, int>>& channels, int compression,
                               const std::vector<std::int32_t>& blockSizes, int flags = 0)
{
    std::vector<unsigned char> b = {0x76, 0x2f, 0x31, 0x01, 2, (unsigned char)flags, 0, 0};
    auto text = [&](const std::string& s) { b.insert(b.end(), s.begin(), s.end()), b.push_back(0); };
    auto i32 = [&](std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back((unsigned char)(std::uint32_t(v) >> (8 * k)));
    };
    text("channels"), text("chlist");
    std::int32_t listSize = 1;
    for (const auto& c : channels)
        listSize += std::int32_t(c.first.size()) + 1 + 16;
    i32(listSize);
    for (const auto& [name, type] : channels) {
        text(name);
        i32(type), i32(0), i32(1), i32(1);
    }
    b.push_back(0);
    text("compression"), text("compression"), i32(1), b.push_back((unsigned char)compression);
    text("dataWindow"), text("box2i"), i32(16), i32(0), i32(0), i32(3), i32(1);
    b.push_back(0);
    const size_t table = b.size();
    b.resize(b.size() + 8 * blockSizes.size());
    for (size_t k = 0; k < blockSizes.size(); ++k) {
        const std::uint64_t at = b.size();
        for (int j = 0; j < 8; ++j)
            b[table + 8 * k + size_t(j)] = (unsigned char)(at >> (8 * j));
        i32(std::int32_t(k));  // the block's first line
        i32(blockSizes[k]);
        b.resize(b.size() + size_t(std::max(blockSizes[k], 0)));
    }
    return b;
}

TEST_F(InputChecks, ExrBlocksHoldWhatTheirChannelsNeed)
{
    // Per line of 4 pixels: HALF 8 bytes, FLOAT and UINT 16.
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"half, whole", exr({{"R", 1}, {"G", 1}}, 0, {16, 16}), ""},
        {"uint, whole", exr({{"Y", 0}}, 0, {16, 16}), ""},
        {"uint, blocks of half", exr({{"Y", 0}}, 0, {8, 8}),
         "the EXR block of lines 0 to 0 holds 8 bytes where its channels need 16"},
        {"float, longer", exr({{"Z", 2}}, 0, {20, 16}),
         "the EXR block of lines 0 to 0 holds 20 bytes where its channels need 16"},
        {"zip, shorter", exr({{"R", 1}}, 3, {5}), ""},
        {"zip, longer than raw", exr({{"R", 1}}, 3, {17}),
         "the EXR block of lines 0 to 1 holds 17 bytes where its channels need 16"},
        {"tiled: not checked", exr({{"R", 1}}, 0, {1, 1}, 0x02), ""},
        {"deep", exr({{"Z", 2}}, 0, {16, 16}, 0x08), "deep images are not supported"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(check(c.file, reason), *c.reason == '\0') << c.what << ": " << reason;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
    // A block cut off by the end of the file, and one the table points past the end.
    std::vector<unsigned char> cut = exr({{"R", 1}}, 0, {8, 8});
    cut.resize(cut.size() - 3);
    std::string reason;
    EXPECT_FALSE(check(cut, reason));
    EXPECT_EQ(reason, "the EXR block of lines 1 to 1 is cut short by the end of the file");
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(check(cut, reason));
    EXPECT_EQ(reason.rfind("the EXR block of lines 1 to 1 is missing", 0), 0u) << reason;
}

}  // namespace
