// The cache one core has to itself (its level-2 cache on the machines we run on), which sizes the
// strips of rows the pipeline's workers claim: a strip that fits stays in the core that works on it.
#ifndef LUMBRA_PLATFORM_CORE_CACHE_H
#define LUMBRA_PLATFORM_CORE_CACHE_H

#include <cstddef>
#include <string>

namespace lumbra::platform {

// Bytes of the level-2 cache of the first CPU; a common size (512 KiB) when the system does not say.
std::size_t CoreCacheBytes();

// A cache size as the kernel's sysfs writes it ("1024K", "32M", "512"); 0 when unreadable.
std::size_t CacheBytesFromSysfs(const std::string& text);

}  // namespace lumbra::platform

#endif
