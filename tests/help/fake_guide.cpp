// A stand-in for lumbra-guide that needs no display: it writes what it inherited and every
// message it receives to the file named by LUMBRA_FAKE_GUIDE_LOG, one line each.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/help/GuideMessage.h"

namespace {

int g_Log = -1;

// The line and its newline go out in one write to a file opened for appending, so a program
// started later adds to the log after the earlier one's lines.
void logLine(const std::string& line)
{
    const std::string l = line + "\n";
    (void)!write(g_Log, l.data(), l.size());
}

std::string openDescriptors()
{
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return "?";
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const int fd = std::atoi(e->d_name);
        // The listing's own descriptor shows up in the directory too, and was not inherited.
        if (fd == dirfd(dir))
            continue;
        if (!list.empty())
            list += ',';
        list += std::to_string(fd);
    }
    closedir(dir);
    return list;
}

}  // namespace

int main()
{
    // Looked at before anything of ours is opened.
    const std::string fds = openDescriptors();
    sigset_t mask;
    // With a null set this changes nothing and only reads the mask received across exec.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    struct sigaction pipeAction { };
    sigaction(SIGPIPE, nullptr, &pipeAction);
    const char* path = std::getenv("LUMBRA_FAKE_GUIDE_LOG");
    if (!path)
        return 1;
    g_Log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_Log < 0)
        return 1;
    logLine("start " + std::to_string(getpid()) + " fds " + fds + " blocked " +
            std::to_string(sigismember(&mask, SIGUSR1)) + " sigpipe-default " +
            std::to_string(pipeAction.sa_handler == SIG_DFL));
    std::string stream;
    char chunk[65536];
    for (;;) {
        // Zero means that the other end closed; an error ends the loop in the same way.
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0)
            break;
        stream.append(chunk, size_t(n));
        lumbra::plugin::guide::Message m;
        lumbra::plugin::guide::Decoded d;
        // One read may bring several messages or just part of one. The loop takes those that are
        // complete, and stream lives across reads so that the rest can be completed by the next
        // chunk.
        while ((d = lumbra::plugin::guide::takeMessage(stream, m)) == lumbra::plugin::guide::Decoded::Message)
            logLine("message " + m.title + " " + std::to_string(m.text.size()) + " " + m.iconPath);
        if (d == lumbra::plugin::guide::Decoded::Bad) {
            logLine("bad");
            return 1;
        }
    }
    // Reached only when the input ends, so a killed program leaves no such line.
    logLine("eof");
    return 0;
}
