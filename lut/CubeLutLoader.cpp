#include "lut/CubeLutLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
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
// An entry that is infinite or NaN (an overflowing number such as 1e39 included) would spread
// into every pixel sampled near it, so it fails the file: false with the message in error.
bool appendEntry(const char* p, std::vector<float>& data, int lineNumber, const std::string& path, std::string& error)
{
    float rgb[3];
    if (!parseTriple(p, rgb))
        return true;
    if (!std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
        error = "non-finite entry on line " + std::to_string(lineNumber) + " in " + path;
        return false;
    }
    data.push_back(rgb[0]);
    data.push_back(rgb[1]);
    data.push_back(rgb[2]);
    data.push_back(1.0f);
    return true;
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
    int lineNumber = 0;
    for (char* line = text.data(); line < last;) {
        ++lineNumber;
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
            if (!appendEntry(p, lut->data, lineNumber, path, error))
                return nullptr;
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
        if (!appendEntry(p, lut->data, lineNumber, path, error))
            return nullptr;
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

// Closed on every way out, an exhausted memory included.
struct OpenFile {
    int fd;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; the check
    // below then refuses it, a directory and a device alike, before anything is read.
    const OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int err = errno;
        error = "cannot open " + path + " (" + std::strerror(err) + ")";
        return nullptr;
    }
    struct stat st { };
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file: " + path;
        return nullptr;
    }
    // The whole file in one buffer, sized from its length with room to see the end without
    // growing; a file that grows while it is read is grown into by doubling. A read error ends
    // the input where it happened, as the end of the file would.
    std::vector<char> buffer(static_cast<size_t>(st.st_size) + 2);
    size_t used = 0;
    for (;;) {
        if (buffer.size() - used < 2)
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(file.fd, buffer.data() + used, buffer.size() - used - 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    buffer.resize(used + 1);
    buffer[used] = '\0';
    return parseBuffer(buffer, path, error);
}

}  // namespace lumbra::lut
