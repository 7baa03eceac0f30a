/*
 * Finds the level-2 cache size by asking the C library first and parsing the kernel's sysfs text
 * second, with a fixed size when neither answers. The parser's 0 stands for unknown, which makes
 * the caller take the fixed size.
 */
#include "platform/CoreCache.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumbra::platform {

namespace {
constexpr std::size_t kUnknownCacheBytes = 512 * 1024;
}  // namespace

std::size_t CacheBytesFromSysfs(const std::string& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 10);
    // strtoull accepts a minus sign and wraps the value, so "-1" would otherwise parse as a huge
    // number.
    if (errno || end == s || v == 0 || *s == '-')
        return 0;
    unsigned long long scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = 1024, ++end;
    else if (*end == 'M' || *end == 'm')
        scale = 1024 * 1024, ++end;
    while (*end == ' ' || *end == '\n' || *end == '\t')
        ++end;
    // Dividing the limit keeps v * scale from overflowing: with "K", v may reach 2^30, giving 2^40
    // bytes.
    if (*end != '\0' || v > (1ull << 40) / scale)
        return 0;
    return std::size_t(v * scale);
}

std::size_t CoreCacheBytes()
{
#ifdef _SC_LEVEL2_CACHE_SIZE
    const long bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (bytes > 0)
        return std::size_t(bytes);
#endif
    // Virtual machines often hide the cache from the instruction glibc asks; the kernel may know.
    std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index2/size");
    std::ostringstream text;
    text << in.rdbuf();
    const std::size_t fromSysfs = in ? CacheBytesFromSysfs(text.str()) : 0;
    return fromSysfs > 0 ? fromSysfs : kUnknownCacheBytes;
}

}  // namespace lumbra::platform
