#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "pipeline/GrainSeedHash.h"
#include "pipeline/kernel/grain_hash.h"

using namespace lumbra::pipeline;

// Reference values computed outside this code base from the published PCG RXS-M-XS formula.
TEST(PcgHash, KnownValues)
{
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {{0u, 129708002u}, {1u, 2831084092u}, {0xFFFFFFFFu, 3861530882u}, {123456789u, 4272394698u}};
    for (const Case& c : cases)
        EXPECT_EQ(pcg_hash(c.in), c.out) << "input " << c.in;
}

TEST(GrainSeedHash, KnownValues)
{
    struct Case {
        double seed, time;
        bool animate;
        uint32_t out;
    };
    const Case cases[] = {
        {0.0, 0.0, false, 7744421u},  {1.0, 0.0, false, 6400884u},       {42.0, 10.0, true, 1418767u},
        {42.0, -3.3, true, 9580982u}, {1000.0, 86400.0, true, 1053477u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LumbraGrainSeedHash(c.seed, c.time, c.animate), c.out)
            << "seed " << c.seed << " time " << c.time << " animate " << c.animate;
}

TEST(GrainSeedHash, SeedSteps)
{
    EXPECT_EQ(LumbraGrainSeedHash(-5.0, 0.0, false), LumbraGrainSeedHash(0.0, 0.0, false));
    // 1.0 and 1.03 both become 16 after scaling by 16; 1.07 becomes 17.
    EXPECT_EQ(LumbraGrainSeedHash(1.0, 0.0, false), LumbraGrainSeedHash(1.03, 0.0, false));
    EXPECT_NE(LumbraGrainSeedHash(1.0, 0.0, false), LumbraGrainSeedHash(1.07, 0.0, false));
    // The parameter arrives rounded to float and widened back; that must not move the key.
    EXPECT_EQ(LumbraGrainSeedHash(double(1.03f), 0.0, false), LumbraGrainSeedHash(1.0, 0.0, false));
}

TEST(GrainSeedHash, AnimateAndTime)
{
    for (double t : {0.0, 1.0, 10.0, 10.125, 12345.5})
        EXPECT_EQ(LumbraGrainSeedHash(7.0, t, false), LumbraGrainSeedHash(7.0, 0.0, false)) << "time " << t;
    // 10.0 * 8 = 80 and 10.05 * 8 = 80.4 round to the same frame key; 10.125 * 8 = 81 does not.
    EXPECT_EQ(LumbraGrainSeedHash(7.0, 10.0, true), LumbraGrainSeedHash(7.0, 10.05, true));
    EXPECT_NE(LumbraGrainSeedHash(7.0, 10.0, true), LumbraGrainSeedHash(7.0, 10.125, true));
    // Animate on at frame key 0 is the same state as animate off.
    EXPECT_EQ(LumbraGrainSeedHash(7.0, 0.0, true), LumbraGrainSeedHash(7.0, 0.0, false));
}

TEST(GrainSeedHash, RangeAndSpread)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 16000; ++i) {
        const uint32_t h = LumbraGrainSeedHash(i / 16.0, i * 0.125, (i & 1) != 0);
        EXPECT_GE(h, 17u);
        EXPECT_LE(h, 16777232u);
        seen.insert(h);
    }
    // Distinct keys should practically never collide in 24 bits at this count.
    EXPECT_GT(seen.size(), 15900u);
}
