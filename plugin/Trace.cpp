#include "plugin/Trace.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace lumbra::plugin::trace {
namespace {

constexpr const char* kSwitchFileName = "/LumbraPRO+.trace";
constexpr const char* kLogFileName = "/LumbraPRO+.log";

// The host's user-interface thread is the process's first thread.
bool onMainThread() { return syscall(SYS_gettid) == getpid(); }

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

std::string logFolder()
{
    // A relative XDG_STATE_HOME is invalid by its own rules and ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return {};
    return std::string(home) + "/.local/state";
}

FILE* openLog()
{
    const std::string folder = logFolder();
    if (folder.empty())
        return nullptr;
    struct stat st;
    if (stat((folder + kSwitchFileName).c_str(), &st) != 0)
        return nullptr;
    return std::fopen((folder + kLogFileName).c_str(), "a");
}

FILE* logFile()
{
    static FILE* const file = openLog();
    return file;
}

std::string linePrefix(int hour, int minute, int second, long milliseconds, bool mainThread)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld %s ", hour, minute, second, milliseconds,
                  mainThread ? "[main]" : "[bg]  ");
    return buf;
}

std::string linePrefix(const timespec& now, bool mainThread)
{
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Milliseconds are truncated, never rounded up into the next second.
    return linePrefix(local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000, mainThread);
}

void writeLine(FILE* file, const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(logMutex());
    // The clock is read under the lock, so the lines of the file stay in time order.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fputs(linePrefix(now, onMainThread()).c_str(), file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    std::fflush(file);
}

void log(const char* format, ...)
{
    FILE* file = logFile();
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    writeLine(file, format, args);
    va_end(args);
}

}  // namespace lumbra::plugin::trace
