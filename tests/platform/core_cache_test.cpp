// The size of one core's cache, which sizes the strips of rows the pipeline's workers claim.
#include <gtest/gtest.h>

#include "platform/CoreCache.h"

using namespace lumbra::platform;

namespace {

TEST(CoreCache, SysfsSizeTextsGiveBytesOrNothing)
{
    struct Case {
        const char* text;
        std::size_t bytes;
    };
    for (const Case& c : {Case{"1024K\n", 1u << 20}, Case{"512K", 512u << 10}, Case{"32M\n", 32u << 20},
                          Case{"4096", 4096}, Case{"", 0}, Case{"K", 0}, Case{"-1K", 0}, Case{"0K", 0}, Case{"12Q", 0},
                          Case{"1024K trailing", 0}, Case{"99999999999999999999K", 0}})
        EXPECT_EQ(CacheBytesFromSysfs(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(CoreCache, TheMachineReportsAPlausibleCoreCache)
{
    // Whatever the system says or hides, the strips are sized from something a core can hold.
    const std::size_t bytes = CoreCacheBytes();
    EXPECT_GE(bytes, std::size_t(16) << 10);
    EXPECT_LE(bytes, std::size_t(1) << 30);
}

}  // namespace
