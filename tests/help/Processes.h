// The test process's own children, read from /proc, and starting one with a pipe as its input.
#ifndef LUMBRA_TESTS_HELP_PROCESSES_H
#define LUMBRA_TESTS_HELP_PROCESSES_H

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace guide_test {

// Children of this process; with zombiesOnly, those that exited and were not reaped.
inline std::vector<long> childProcesses(bool zombiesOnly)
{
    std::vector<long> out;
    DIR* dir = opendir("/proc");
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        const long pid = std::atol(e->d_name);
        if (pid <= 0)
            continue;
        // A process that ends between the listing and the read fails the read (ESRCH), which the
        // stream's buffer reports by throwing: such a process is no child left behind.
        std::string stat;
        try {
            std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
            stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;
        }
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid() && (!zombiesOnly || state == 'Z'))
            out.push_back(pid);
    }
    if (dir)
        closedir(dir);
    return out;
}

// Starts `program` with `args` (argv[0] first) and a pipe as its standard input, whose write
// end goes to `input`; 0 when it cannot start.
inline pid_t spawnWithInput(const std::string& program, std::vector<std::string> args, int& input)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (failed) {
        close(ends[1]);
        return 0;
    }
    input = ends[1];
    return pid;
}

}  // namespace guide_test

#endif
