// How many processors this process may really use: the CPUs of its affinity mask, capped by the
// CPU quota of its control group (a container's or a batch scheduler's limit). A farm task given
// three CPUs of a 64-core node should start three workers, not 64.
#ifndef LUMBRA_PLATFORM_USABLE_CPUS_H
#define LUMBRA_PLATFORM_USABLE_CPUS_H

#include <optional>
#include <string>

namespace lumbra::platform {

// The CPUs the process may use, at least 1.
unsigned UsableCpuCount();

// The same from its parts, for tests: `affinity` CPUs in the mask (0 when unknown), the text of
// /proc/self/cgroup and the root the cgroup file systems are mounted at (normally /sys/fs/cgroup).
unsigned UsableCpuCountFrom(unsigned affinity, const std::string& procSelfCgroup, const std::string& cgroupRoot);

// The whole CPUs a quota allows, rounded up: "max 100000" is no limit, "150000 100000" is 2.
// cgroup v2's cpu.max text; nullopt when it sets no limit or cannot be read.
std::optional<unsigned> CpuQuotaFromCpuMax(const std::string& cpuMax);
// cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts (a quota of -1 is no limit).
std::optional<unsigned> CpuQuotaFromCfs(const std::string& quotaUs, const std::string& periodUs);

}  // namespace lumbra::platform

#endif
