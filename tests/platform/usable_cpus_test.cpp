// The CPUs a process may use: its affinity mask, capped by the CPU quota of its control group and of
// every group above it, for both cgroup versions.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/UsableCpus.h"

namespace fs = std::filesystem;
using namespace lumbra::platform;

namespace {

TEST(UsableCpus, QuotaTextsGiveWholeCpusRoundedUp)
{
    struct Case {
        const char* cpuMax;
        std::optional<unsigned> cpus;
    };
    for (const Case& c :
         {Case{"max 100000\n", std::nullopt}, Case{"300000 100000\n", 3u}, Case{"150000 100000", 2u},
          Case{"50000 100000\n", 1u}, Case{"", std::nullopt}, Case{"garbage", std::nullopt},
          Case{"-1 100000", std::nullopt}, Case{"100000 0", std::nullopt}, Case{"100000x 100000", std::nullopt}})
        EXPECT_EQ(CpuQuotaFromCpuMax(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
    EXPECT_EQ(CpuQuotaFromCfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(CpuQuotaFromCfs("250000\n", "100000\n"), 3u);
    EXPECT_EQ(CpuQuotaFromCfs("", ""), std::nullopt);
}

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("lumbra_cgroup_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void put(const std::string& relative, const std::string& text)
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    fs::path root;
};

TEST_F(CgroupTree, TheTightestQuotaOnThePathToTheRootCapsTheAffinity)
{
    // A scheduler's job group limits to 3 CPUs; the task's own group below it sets none.
    put("slurm/job_7/cpu.max", "300000 100000\n");
    put("slurm/job_7/step_0/cpu.max", "max 100000\n");
    const std::string self = "0::/slurm/job_7/step_0\n";
    EXPECT_EQ(UsableCpuCountFrom(16, self, root.string()), 3u);
    EXPECT_EQ(UsableCpuCountFrom(2, self, root.string()), 2u) << "an affinity below the quota stays";
    put("slurm/job_7/step_0/cpu.max", "100000 100000\n");
    EXPECT_EQ(UsableCpuCountFrom(16, self, root.string()), 1u);
    // No quota anywhere, or no cgroup file system at all: the affinity alone.
    EXPECT_EQ(UsableCpuCountFrom(5, "0::/elsewhere\n", root.string()), 5u);
    EXPECT_EQ(UsableCpuCountFrom(5, "", (root / "missing").string()), 5u);
}

TEST_F(CgroupTree, VersionOneCpuControllerIsReadToo)
{
    put("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "200000\n");
    put("cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
    const std::string self = "12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n";
    EXPECT_EQ(UsableCpuCountFrom(8, self, root.string()), 2u);
    // A path that climbs out of the tree is not followed.
    EXPECT_EQ(UsableCpuCountFrom(8, "4:cpu,cpuacct:/../../etc\n", root.string()), 8u);
}

TEST(UsableCpus, ThisProcessCountsItsAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const unsigned mask = unsigned(CPU_COUNT(&set));
    const unsigned n = UsableCpuCount();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, mask);
    // Confined to one CPU, the count follows.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) {
                CPU_SET(c, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(UsableCpuCount(), 1u);
    }).join();
}

}  // namespace
