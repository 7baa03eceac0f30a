// The plug-in's end of the guide window: a separate program, started on first use, fed one
// message per call over a socket pair by a writer thread of our own.
//
// Calls never wait on the program: they queue the message and return. A program that died is
// started again for the next message; one that cannot start (no display, missing file) makes
// the call a no-op. The writer sends with MSG_NOSIGNAL and blocks every signal in its own
// thread, so neither a dead peer nor the program's exit reaches the host's signal handling,
// which is never changed. Children are reaped as soon as their end of the link closes.
#ifndef LUMBRA_PLUGIN_HELP_GUIDE_LINK_H
#define LUMBRA_PLUGIN_HELP_GUIDE_LINK_H

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/help/GuideMessage.h"

namespace lumbra::plugin::guide {

class GuideLink {
public:
    // `program` is started with no arguments, the link as its standard input, the host's
    // standard output and error, and no other descriptor of the host.
    explicit GuideLink(std::string program);
    // Closes the link, which makes the program exit, and reaps it.
    ~GuideLink();
    GuideLink(const GuideLink&) = delete;
    GuideLink& operator=(const GuideLink&) = delete;

    // Queues one message; sent in call order from the writer thread.
    void send(const Message& m);

    // The running program's process id, 0 when there is none. For tests.
    pid_t programPid() const;
    // Waits until every queued message has been handed to the link (or dropped). For tests.
    void flush();

private:
    void writerLoop();
    void deliver(const std::string& bytes);
    bool start();
    bool writeAll(const std::string& bytes);
    void stop();  // closes the link and reaps the program
    void wake();

    const std::string program_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool busy_ = false, quitting_ = false, threadFailed_ = false;
    std::thread writer_;
    int wakeFd_ = -1;  // an eventfd the callers poke
    // Touched only by the writer thread, apart from pid_ (read under mutex_).
    int socket_ = -1;
    pid_t pid_ = 0;
};

}  // namespace lumbra::plugin::guide

namespace lumbra::plugin {

// Shows (title, text) in the guide window, with the icon at iconPath when the window is first
// made. Safe from any thread; returns at once.
void ShowLumbraHelp(const std::string& title, const std::string& text, const std::string& iconPath);

}  // namespace lumbra::plugin

#endif
