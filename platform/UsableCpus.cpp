/*
 * Counts the CPUs in the process's affinity mask, then lowers that count to the tightest cgroup
 * quota found. The quota search reads the process's group paths, walks each one up to the root and
 * parses the limit files of both cgroup versions. Unreadable or malformed limits become nullopt
 * and leave the count alone, while an unknown affinity falls back to the hardware thread count.
 */
#include "platform/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace lumbra::platform {
namespace {

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened gives an empty string, which the quota parsers treat as no
    // limit.
    return in ? text.str() : std::string();
}

// A whole positive number followed by nothing but white space; 0 otherwise.
long long positive(const std::string& s)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || end == s.c_str() || v <= 0)
        return 0;
    for (; *end; ++end)
        if (*end != ' ' && *end != '\n' && *end != '\t')
            return 0;
    return v;
}

std::optional<unsigned> wholeCpus(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    // Adding period - 1 rounds up: 250000 over 100000 gives 349999 / 100000 = 3, and 50000 gives
    // 1.
    const long long cpus = (quota + period - 1) / period;
    return unsigned(std::clamp<long long>(cpus, 1, 1 << 20));
}

unsigned affinityCount()
{
    // Masks for machines of more than 1024 CPUs need a larger set than cpu_set_t.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            return 0;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            const int n = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return unsigned(n);
        }
        CPU_FREE(set);
        // EINVAL means the set is smaller than the kernel's mask, so the loop retries with 4096,
        // 16384 and 65536 CPUs. Any other error ends with 0, meaning unknown.
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

// The tightest quota on the way from the process's own group up to the root: a limit set on a
// parent (a scheduler's job group) binds every group below it.
std::optional<unsigned> quotaOf(const std::string& procSelfCgroup, const std::string& root)
{
    std::optional<unsigned> tightest;
    auto keep = [&](std::optional<unsigned> q) {
        if (q && (!tightest || *q < *tightest))
            tightest = q;
    };
    std::istringstream lines(procSelfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path
        const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        // The path is appended to the mount root, so one containing ".." would climb out of it.
        if (path.find("..") != std::string::npos || path.empty() || path[0] != '/')
            continue;
        // The v2 entry has the form "0::/path", with hierarchy 0 and no controllers; other lines
        // are handled as v1.
        const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
        std::vector<std::string> v1Folders;
        if (!v2) {
            std::istringstream names(controllers);
            bool cpu = false;
            // Whole names are compared, so "cpuset" or "cpuacct" alone does not count as the cpu
            // controller.
            for (std::string c; std::getline(names, c, ',');)
                cpu = cpu || c == "cpu";
            if (!cpu)
                continue;
            // A v1 hierarchy may be mounted under its full controller list, such as "cpu,cpuacct",
            // or under plain "cpu". Both are tried, and a folder that does not exist adds no
            // limit.
            v1Folders = {root + "/" + controllers, root + "/cpu"};
        }
        for (;;) {
            if (v2) {
                keep(CpuQuotaFromCpuMax(readSmallFile(root + path + "/cpu.max")));
            } else {
                for (const std::string& f : v1Folders)
                    keep(CpuQuotaFromCfs(readSmallFile(f + path + "/cpu.cfs_quota_us"),
                                         readSmallFile(f + path + "/cpu.cfs_period_us")));
            }
            if (path == "/" || path.empty())
                break;
            const size_t slash = path.find_last_of('/');
            // "/a/b" becomes "/a", then "/", which gets its own pass before the loop ends.
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
    }
    return tightest;
}

}  // namespace

std::optional<unsigned> CpuQuotaFromCpuMax(const std::string& cpuMax)
{
    std::istringstream words(cpuMax);
    std::string quota, period;
    if (!(words >> quota >> period) || quota == "max")
        return std::nullopt;
    return wholeCpus(positive(quota), positive(period));
}

std::optional<unsigned> CpuQuotaFromCfs(const std::string& quotaUs, const std::string& periodUs)
{
    return wholeCpus(positive(quotaUs), positive(periodUs));
}

unsigned UsableCpuCountFrom(unsigned affinity, const std::string& procSelfCgroup, const std::string& cgroupRoot)
{
    unsigned n = affinity;
    if (n == 0)
        n = std::max(1u, std::thread::hardware_concurrency());
    if (const auto quota = quotaOf(procSelfCgroup, cgroupRoot))
        n = std::min(n, *quota);
    return std::max(1u, n);
}

unsigned UsableCpuCount()
{
    return UsableCpuCountFrom(affinityCount(), readSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
}

}  // namespace lumbra::platform
