#include "lut/CubeLutLoader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lut/CubeNumber.h"

namespace lumbra::lut {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool startsWith(const char* s, const char* keyword) { return std::strncmp(s, keyword, std::strlen(keyword)) == 0; }

// Three numbers in a row, each parse starting where the previous one stopped. A value that does
// not parse is 0 and the next one starts at the same place; returns whether all three parsed.
bool parseTriple(const char* s, float out[3])
{
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        const char* end = s;
        out[i] = parseCubeFloat(s, &end);
        if (end == s)
            all = false;
        s = end;
    }
    return all;
}

// A data line: three numbers make an entry; a line where any of them does not parse is skipped
// without a word (unknown keywords, stray text). Anything after the third number is ignored.
void appendEntry(const char* p, std::vector<float>& data)
{
    float rgb[3];
    if (!parseTriple(p, rgb))
        return;
    data.push_back(rgb[0]);
    data.push_back(rgb[1]);
    data.push_back(rgb[2]);
    data.push_back(1.0f);
}

// text holds the file followed by one NUL. Lines are split at line feeds only (a carriage
// return stays in the line, where it counts as a blank), and a line's content ends at its first
// NUL: each line feed is overwritten with a NUL so that every line is a C string and no number
// parse can run on into the next line.
std::shared_ptr<const CubeLut3D> parseBuffer(std::vector<char>& text, const std::string& path, std::string& error)
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->path = path;
    char* const last = text.data() + text.size() - 1;  // the terminating NUL
    for (char* line = text.data(); line < last;) {
        char* feed = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(last - line)));
        char* next = feed ? feed + 1 : last;
        if (feed)
            *feed = '\0';

        const char* p = line;
        line = next;
        while (isBlank(*p))
            ++p;
        if (*p == '\0' || *p == '#')
            continue;
        // Every keyword starts with T, L or D; data lines (nearly every line) skip the tests.
        if (*p != 'T' && *p != 'L' && *p != 'D') {
            appendEntry(p, lut->data);
            continue;
        }
        if (startsWith(p, "TITLE"))
            continue;
        if (startsWith(p, "LUT_3D_SIZE")) {
            const int n = parseCubeInt(p + 11);
            if (n < 2 || n > 256) {
                error = "unsupported LUT_3D_SIZE " + std::to_string(n) + " in " + path;
                return nullptr;
            }
            lut->size = n;
            lut->data.reserve(4 * static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(n));
            continue;
        }
        if (startsWith(p, "DOMAIN_MIN")) {
            parseTriple(p + 10, lut->domainMin);
            continue;
        }
        if (startsWith(p, "DOMAIN_MAX")) {
            parseTriple(p + 10, lut->domainMax);
            continue;
        }
        if (startsWith(p, "LUT_1D_SIZE")) {
            error = "1D LUTs are not supported: " + path;
            return nullptr;
        }
        appendEntry(p, lut->data);
    }

    for (int c = 0; c < 3; ++c) {
        const float lo = lut->domainMin[c];
        const float hi = lut->domainMax[c];
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 1e-6f)) {
            error = "invalid DOMAIN_MIN/DOMAIN_MAX in " + path;
            return nullptr;
        }
    }
    const size_t n = static_cast<size_t>(lut->size);
    const size_t expected = n * n * n;
    const size_t found = lut->data.size() / 4;
    if (lut->size <= 1 || found != expected) {
        error = "expected " + std::to_string(expected) + " entries, found " + std::to_string(found) + " in " + path;
        return nullptr;
    }
    return lut;
}

}  // namespace

std::shared_ptr<const CubeLut3D> parseCubeLut3D(std::string_view text, const std::string& path, std::string& error)
{
    std::vector<char> buffer(text.size() + 1);
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer.back() = '\0';
    return parseBuffer(buffer, path, error);
}

std::shared_ptr<const CubeLut3D> loadCubeLut3D(const std::string& path, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int err = errno;
        error = "cannot open " + path + " (" + std::strerror(err) + ")";
        return nullptr;
    }
    // The whole file in one buffer; a read error ends the input where it happened, as the end of
    // the file would. Sized from the file's length when it has one, with room to see the end
    // without growing; grown by doubling otherwise.
    size_t capacity = 65536;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0)
            capacity = static_cast<size_t>(length) + 2;
        std::rewind(file);
    }
    std::vector<char> buffer(capacity);
    size_t used = 0;
    for (;;) {
        if (buffer.size() - used < 2)
            buffer.resize(buffer.size() * 2);
        const size_t got = std::fread(buffer.data() + used, 1, buffer.size() - used - 1, file);
        used += got;
        if (got == 0)
            break;
    }
    std::fclose(file);
    buffer.resize(used + 1);
    buffer[used] = '\0';
    return parseBuffer(buffer, path, error);
}

}  // namespace lumbra::lut
