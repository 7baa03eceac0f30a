// A diagnostic trace of parameter traffic, written only while the user keeps a switch file in
// the log folder. Off, a call costs one test of a cached pointer.
#ifndef LUMBRA_PLUGIN_TRACE_H
#define LUMBRA_PLUGIN_TRACE_H

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace lumbra::plugin::trace {

// Appends one line, prefixed with the wall-clock time and the thread tag, and flushes it.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pieces behind log(), open for tests.

// The user's log folder: $XDG_STATE_HOME when it is an absolute path, else HOME/.local/state;
// empty when neither is set.
std::string logFolder();
// The log file when the switch file exists, else null. Both live in the user's log folder:
// $XDG_STATE_HOME, or HOME/.local/state when that is unset.
FILE* openLog();
// The process-wide handle: openLog() once, on first use, kept for the life of the process.
FILE* logFile();
// "HH:MM:SS.mmm [main] " or "HH:MM:SS.mmm [bg]   ", both tags six characters wide.
std::string linePrefix(int hour, int minute, int second, long milliseconds, bool mainThread);
// The same for a real-time clock reading, in local time.
std::string linePrefix(const timespec& now, bool mainThread);
void writeLine(FILE* file, const char* format, va_list args);

}  // namespace lumbra::plugin::trace

#endif
