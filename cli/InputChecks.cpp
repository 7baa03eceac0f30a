/*
 * Compares what a DPX or EXR header promises with the bytes the file holds, without decoding
 * pixels. checkFileStructure opens one Bytes reader, picks the format from the first four bytes
 * and passes the reader to checkDpx or checkExr, which fetch headers, tables and block heads
 * through it by offset. False comes with a reason. True means either that the checks held or that
 * they met something they do not parse, and then the verdict is left to the library that reads the
 * file next. Sizes taken from the file are compared with its real size or a fixed cap before
 * memory is allocated for them.
 */
#include "cli/InputChecks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace lumbra::cli {
namespace {

// A file's bytes read on demand, with its size; reads past the end come back short.
struct Bytes {
    std::ifstream f;
    // Stays 0 when the file did not open, so a read of even one byte is refused.
    std::uint64_t size = 0;

    explicit Bytes(const std::string& path) : f(path, std::ios::binary)
    {
        if (f) {
            f.seekg(0, std::ios::end);
            size = std::uint64_t(f.tellg());
        }
    }
    bool read(std::uint64_t offset, void* out, size_t n)
    {
        // Compared by subtraction because offset + n could wrap for a huge offset read from a
        // file. With size 100, offset 96 and n 8, 8 > 4 refuses the read and leaves `out`
        // untouched.
        if (offset > size || n > size - offset)
            return false;
        // An earlier failed read leaves its flags set, and seekg does nothing while the fail flag
        // stands.
        f.clear();
        f.seekg(std::streamoff(offset));
        return bool(f.read(static_cast<char*>(out), std::streamsize(n)));
    }
};

// ---- DPX ----

struct DpxFields {
    bool bigEndian = false;
    // Borrowed from the caller's array, which must outlive this object; u32 and u16 do not check
    // `at` against its end.
    const unsigned char* h = nullptr;  // the file and image headers, 1664 bytes

    std::uint32_t u32(size_t at) const
    {
        // The bytes 00 00 07 80 give 1920 in big-endian order; a little-endian file holds the same
        // number as 80 07 00 00.
        const unsigned char* p = h + at;
        return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                         : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    std::uint32_t u16(size_t at) const
    {
        const unsigned char* p = h + at;
        return bigEndian ? std::uint32_t(p[0]) << 8 | p[1] : std::uint32_t(p[1]) << 8 | p[0];
    }
};

// Components per pixel of a descriptor (SMPTE 268), 0 for one that is not defined.
int dpxComponents(unsigned descriptor)
{
    // The count feeds a minimum size, so a user-defined descriptor counts as one component: a
    // larger guess could refuse a good file.
    switch (descriptor) {
    case 0:  // user-defined: at least one
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9: return 1;
    case 7:
    case 100: return 2;
    case 50:
    case 101:
    case 102: return 3;
    case 51:
    case 52:
    case 103: return 4;
    // 150 gives 2 components and 156 gives 8.
    default: return descriptor >= 150 && descriptor <= 156 ? int(descriptor) - 148 : 0;
    }
}

// Stops at the first field out of range, so `reason` names one fault even if several fields are
// wrong. The number of elements is checked, but the fields after it are those of the first
// element.
bool checkDpx(Bytes& file, std::string& reason)
{
    // The generic file header (768 bytes), then the image header from 768 with its first element at
    // 780: descriptor 800, bit depth 803, packing 804, encoding 806, data offset 808.
    std::array<unsigned char, 1664> header{};
    if (!file.read(0, header.data(), header.size())) {
        reason = "the DPX file ends inside its header (" + std::to_string(file.size) + " bytes)";
        return false;
    }
    // The caller lets in just SDPX and XPDS, so anything but SDPX here means little-endian fields.
    DpxFields d{std::memcmp(header.data(), "SDPX", 4) == 0, header.data()};
    const unsigned elements = d.u16(770);
    if (elements < 1 || elements > 8) {
        reason = "DPX number of image elements " + std::to_string(elements) + " is not 1 to 8";
        return false;
    }
    // These two are single bytes, so byte order does not touch them.
    const unsigned descriptor = header[800], bits = header[803];
    const unsigned packing = d.u16(804), encoding = d.u16(806);
    const std::uint64_t width = d.u32(772), height = d.u32(776), offset = d.u32(808);
    if (bits != 1 && bits != 8 && bits != 10 && bits != 12 && bits != 16 && bits != 32) {
        reason = "DPX bit depth " + std::to_string(bits) + " is not supported (1, 8, 10, 12, 16 or 32)";
        return false;
    }
    if (packing > 2) {
        reason = "DPX packing " + std::to_string(packing) + " is not 0, 1 or 2";
        return false;
    }
    const int components = dpxComponents(descriptor);
    if (components == 0) {
        reason = "DPX descriptor " + std::to_string(descriptor) + " is not one SMPTE 268 defines";
        return false;
    }
    // Has to come before the size check: file.size - offset is unsigned and would wrap to a huge
    // number for an offset past the end.
    if (offset >= file.size) {
        reason = "DPX image data offset " + std::to_string(offset) + " is past the end of the file (" +
                 std::to_string(file.size) + " bytes)";
        return false;
    }
    // Run-length encoded data may be shorter; raw data holds at least the packed bits of every row.
    if (encoding == 0) {
        // Bits are rounded up to whole bytes per row. For 1920x1080 with 3 components of 10 bits,
        // 57600 bits make 7200 bytes a row and 7776000 in all. Padding to words only makes the
        // real data longer, so this is a lower bound.
        const std::uint64_t rowBytes = (width * std::uint64_t(components) * bits + 7) / 8;
        const std::uint64_t need = rowBytes * height;
        // Two 32-bit sides could wrap `need` to a small number that passes. With both sides at
        // most 2^24, and at most 8 components of 32 bits, it stays within 2^53.
        if (width > (std::uint64_t(1) << 24) || height > (std::uint64_t(1) << 24) || need > file.size - offset) {
            reason = "DPX image of " + std::to_string(width) + "x" + std::to_string(height) + " needs " +
                     std::to_string(need) + " bytes from offset " + std::to_string(offset) + ", where the file holds " +
                     std::to_string(file.size - offset);
            return false;
        }
    }
    return true;
}

// ---- EXR ----

struct ExrChannel {
    std::string name;
    int bytes = 0;  // per sample: UINT and FLOAT 4, HALF 2
    // A rate of 2 stores a sample at every second column or line. The parser raises rates below 1
    // to 1, since sampled divides by them.
    int xSampling = 1, ySampling = 1;
};

std::int32_t le32(const unsigned char* p)
{
    // Built from unsigned bytes, so the host's byte order does not matter; ff ff ff ff gives -1.
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

// The samples of [from, to] whose coordinate a sampling rate divides.
std::int64_t sampled(std::int64_t from, std::int64_t to, int rate)
{
    // Rounds down for negative coordinates too, where C++ division rounds towards zero. From -2 to
    // 3 at rate 2 the samples are -2, 0 and 2: floorDiv(3) = 1 less floorDiv(-3) = -2 gives 3,
    // while plain division would give 2.
    auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return to < from ? 0 : floorDiv(to, rate) - floorDiv(from - 1, rate);
}

// Scan lines per block of each compression (OpenEXR's numbering), 0 for an unknown one.
int exrLinesPerBlock(int compression)
{
    // Indexed by the header's compression byte: 0 has one line a block, 3 has 16, 9 has 256. The
    // -1 of a header without that attribute gives 0 as well.
    static const int lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression < 10 ? lines[compression] : 0;
}

// Walks the version flags, the attributes, the block offset table and then the head of each block.
// The table's position is not stored anywhere: it begins right after the empty name that ends the
// attributes, so `at` must advance by exactly what was parsed.
bool checkExr(Bytes& file, std::string& reason)
{
    unsigned char version[4];
    if (!file.read(4, version, 4))
        return true;  // the reader reports a file this short
    const bool tiled = version[1] & 0x02, deep = version[1] & 0x08, multipart = version[1] & 0x10;
    // A deep part inside a multipart file gets past this test and leaves by the next one,
    // unchecked.
    if (deep && !multipart) {
        reason = "deep images are not supported";
        return false;
    }
    if (tiled || multipart)
        return true;
    // The header's attributes: name, type, size, value, up to an empty name.
    std::vector<ExrChannel> channels;
    int compression = -1;
    // Starts as an empty window, so a header without a dataWindow fails the test after the loop
    // and passes unchecked.
    std::int32_t box[4] = {0, 0, -1, -1};  // xMin, yMin, xMax, yMax
    // The magic number and the version take four bytes each.
    std::uint64_t at = 8;
    auto readName = [&](std::string& out) {
        out.clear();
        // Leaves `at` just past the terminating zero. A name of 256 characters or more returns
        // false, which bounds the work on a file with no zeros.
        for (char c; out.size() < 256;) {
            if (!file.read(at++, &c, 1))
                return false;
            if (c == '\0')
                return true;
            out += c;
        }
        return false;
    };
    for (;;) {
        std::string name, type;
        if (!readName(name))
            return true;  // a header the reader cannot parse either: its reason is better
        if (name.empty())
            break;
        unsigned char sizeBytes[4];
        if (!readName(type) || !file.read(at, sizeBytes, 4))
            return true;
        const std::int32_t size = le32(sizeBytes);
        at += 4;
        // The claimed length must fit in the rest of the file before it sizes an allocation.
        if (size < 0 || std::uint64_t(size) > file.size - std::min(at, file.size))
            return true;
        std::vector<unsigned char> value(size_t(size) + 1);
        if (!file.read(at, value.data(), size_t(size)))
            return true;
        at += std::uint64_t(size);
        // An attribute counts only if its type, and where fixed its size, match too; otherwise it
        // is skipped and the starting value stays.
        if (name == "compression" && type == "compression" && size == 1) {
            compression = value[0];
        } else if (name == "dataWindow" && type == "box2i" && size == 16) {
            for (int k = 0; k < 4; ++k)
                box[k] = le32(&value[4 * size_t(k)]);
        } else if (name == "channels" && type == "chlist") {
            for (size_t p = 0; p < size_t(size) && value[p] != 0;) {
                ExrChannel c;
                while (p < size_t(size) && value[p] != 0)
                    c.name += char(value[p++]);
                // From the zero that ends the name, a record takes 17 bytes: the zero, pixel type
                // at +1, four bytes not used here, then the x and y rates at +9 and +13. A name
                // that runs to the end of the value is caught here as well.
                if (p + 17 > size_t(size))
                    return true;
                const std::int32_t pixelType = le32(&value[p + 1]);
                c.bytes = pixelType == 1 ? 2 : 4;
                c.xSampling = std::max(1, le32(&value[p + 9]));
                c.ySampling = std::max(1, le32(&value[p + 13]));
                channels.push_back(c);
                p += 17;
            }
        }
    }
    const int linesPerBlock = exrLinesPerBlock(compression);
    if (linesPerBlock == 0 || box[2] < box[0] || box[3] < box[1] || channels.empty())
        return true;
    const std::int64_t lines = std::int64_t(box[3]) - box[1] + 1;
    // Rounded up for a shorter last block: 1080 lines at 16 a block make 68 blocks, the last with
    // 8 lines.
    const std::int64_t blocks = (lines + linesPerBlock - 1) / linesPerBlock;
    // Keeps the table below at 512 MiB or less; a file with more blocks passes unchecked.
    if (blocks > (std::int64_t(1) << 26))
        return true;
    std::vector<unsigned char> table(size_t(blocks) * 8);
    if (!file.read(at, table.data(), table.size())) {
        reason = "the EXR file ends inside its table of " + std::to_string(blocks) + " blocks";
        return false;
    }
    for (std::int64_t b = 0; b < blocks; ++b) {
        std::uint64_t offset = 0;
        // Little-endian, so the loop starts from the highest byte.
        for (int k = 7; k >= 0; --k)
            offset = offset << 8 | table[size_t(b) * 8 + size_t(k)];
        const std::int64_t y0 = box[1] + b * linesPerBlock, y1 = std::min<std::int64_t>(box[3], y0 + linesPerBlock - 1);
        unsigned char head[8];
        // Offset 0 would be the file's own magic number, so it can only mean that no block was
        // written.
        if (offset == 0 || !file.read(offset, head, 8)) {
            reason = "the EXR block of lines " + std::to_string(y0) + " to " + std::to_string(y1) +
                     " is missing (the file ends at " + std::to_string(file.size) + " bytes)";
            return false;
        }
        // Kept signed so that `complete` can turn down a negative length first; cast to unsigned
        // it would look enormous. The later comparison with the end of the file is reached only by
        // lengths that passed.
        const std::int32_t size = le32(head + 4);
        std::uint64_t need = 0;
        // Sixteen lines of 1920 pixels in three HALF channels need 16 * 1920 * 2 * 3 = 184320
        // bytes.
        for (const ExrChannel& c : channels)
            need += std::uint64_t(sampled(y0, y1, c.ySampling) * sampled(box[0], box[2], c.xSampling) * c.bytes);
        // Uncompressed blocks hold exactly their channels' bytes; a compressed one never more (a
        // block that would not shrink is stored raw).
        const bool complete =
            size >= 0 && (compression == 0 ? std::uint64_t(size) == need : std::uint64_t(size) <= need);
        const std::string lines = "the EXR block of lines " + std::to_string(y0) + " to " + std::to_string(y1);
        if (le32(head) != y0)
            reason = lines + " is labelled line " + std::to_string(le32(head));
        else if (!complete)
            reason =
                lines + " holds " + std::to_string(size) + " bytes where its channels need " + std::to_string(need);
        else if (std::uint64_t(size) > file.size - offset - 8)
            reason = lines + " is cut short by the end of the file";
        else
            continue;
        // Reached from each branch but the `continue`, so the first bad block ends the check.
        return false;
    }
    return true;
}

}  // namespace

bool checkFileStructure(const std::string& path, std::string& reason)
{
    Bytes file(path);
    unsigned char magic[4];
    // A file of fewer than four bytes passes as well.
    if (!file.f || !file.read(0, magic, 4))
        return true;
    if (std::memcmp(magic, "SDPX", 4) == 0 || std::memcmp(magic, "XPDS", 4) == 0)
        return checkDpx(file, reason);
    if (magic[0] == 0x76 && magic[1] == 0x2f && magic[2] == 0x31 && magic[3] == 0x01)
        return checkExr(file, reason);
    return true;
}

}  // namespace lumbra::cli
