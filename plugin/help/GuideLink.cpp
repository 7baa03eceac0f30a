#include "plugin/help/GuideLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "plugin/BundlePaths.h"

extern char** environ;

namespace lumbra::plugin::guide {
namespace {

// How long a program that lost its link may take to exit before it is killed.
constexpr auto kExitGrace = std::chrono::milliseconds(500);

void logFailure(const char* what, int error)
{
    std::fprintf(stderr, "[Lumbra PRO+] Guide window unavailable: %s: %s\n", what, std::strerror(error));
}

bool haveDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Reaps `pid`, killing it when it has not exited within the grace time (it may be stopped).
void reap(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;  // reaped, or someone else in the process already did
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

}  // namespace

GuideLink::GuideLink(std::string program) : program_(std::move(program)) { }

GuideLink::~GuideLink()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitting_ = true;
    }
    wake();
    if (writer_.joinable())
        writer_.join();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void GuideLink::wake()
{
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!write(wakeFd_, &one, sizeof one);
}

void GuideLink::send(const Message& m)
{
    std::string bytes = encodeMessage(m);
    if (bytes.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (threadFailed_)
        return;
    if (!writer_.joinable()) {
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            threadFailed_ = true;
            logFailure("eventfd", errno);
            return;
        }
        try {
            writer_ = std::thread([this] { writerLoop(); });
        } catch (const std::system_error& e) {
            threadFailed_ = true;
            logFailure("writer thread", e.code().value());
            return;
        }
    }
    queue_.push_back(std::move(bytes));
    wake();
}

pid_t GuideLink::programPid() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pid_;
}

void GuideLink::flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || threadFailed_ || !writer_.joinable(); });
}

void GuideLink::writerLoop()
{
    // Signals meant for the host are none of this thread's business.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    for (;;) {
        std::string bytes;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quitting_)
                break;
            if (!queue_.empty()) {
                bytes = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
            }
        }
        if (!bytes.empty()) {
            deliver(bytes);
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            idle_.notify_all();
            continue;
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {socket_, POLLIN | POLLRDHUP, 0}};
        if (poll(fds, socket_ >= 0 ? 2 : 1, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        // The program never writes, so anything on its end means it closed: reap it now
        // rather than leave a zombie until the next call.
        if (socket_ >= 0 && fds[1].revents)
            stop();
    }
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    idle_.notify_all();
}

void GuideLink::deliver(const std::string& bytes)
{
    // A second try covers a program that died since the last call but before we noticed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !start())
            return;
        if (writeAll(bytes))
            return;
        stop();
    }
}

bool GuideLink::start()
{
    if (!haveDisplay() || program_.empty())
        return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) {
        logFailure("socketpair", errno);
        return false;
    }
    // The child's end becomes its standard input; it must not already be one of 0 ... 2, or
    // the duplication would be a no-op that leaves close-on-exec set.
    if (ends[1] <= 2) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        close(ends[1]);
        if (moved < 0) {
            logFailure("fcntl", errno);
            close(ends[0]);
            return false;
        }
        ends[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the host opened without close-on-exec stay in the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The child starts with no blocked signals and default actions, whatever the host set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const argv[] = {const_cast<char*>(program_.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program_.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (error != 0) {
        logFailure(program_.c_str(), error);
        close(ends[0]);
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    socket_ = ends[0];
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = pid;
    return true;
}

bool GuideLink::writeAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // A full link: a stopped program. Wait for room, for the program to go, or for unload;
        // callers meanwhile go on queueing.
        pollfd fds[2] = {{socket_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
            std::lock_guard<std::mutex> lock(mutex_);
            if (quitting_)
                return true;  // unloading: the message no longer matters
        }
        if (fds[0].revents & (POLLERR | POLLHUP))
            return false;
    }
    return true;
}

void GuideLink::stop()
{
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    pid_t pid;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid = pid_;
        pid_ = 0;
    }
    if (pid > 0)
        reap(pid);
}

}  // namespace lumbra::plugin::guide

namespace lumbra::plugin {

void ShowLumbraHelp(const std::string& title, const std::string& text, const std::string& iconPath)
{
    // Process-wide and never replaced; destroyed when the plug-in unloads, which ends the program.
    static guide::GuideLink link(bundleGuideProgram());
    link.send({title, text, iconPath});
}

}  // namespace lumbra::plugin
