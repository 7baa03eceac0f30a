// The trace log's clock prefix and folder rule, beyond what the layer's own trace tests cover:
// the local wall clock with truncated milliseconds, and the XDG folder rule with invalid values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "plugin/Trace.h"

namespace {

// Sets or unsets one environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        tzset();
    }
    ~EnvGuard()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(TraceClockPrefix, LocalTimeAndTruncatedMilliseconds)
{
    struct Case {
        const char* tz;
        time_t seconds;
        long nanoseconds;
        bool mainThread;
        const char* expected;
    };
    // 43200 s after the epoch is 12:00:00 UTC.
    const Case cases[] = {
        {"UTC0", 43200, 5000000, true, "12:00:00.005 [main] "},
        {"UTC0", 43200, 999999999, false, "12:00:00.999 [bg]   "},
        {"UTC0", 43200, 999999, true, "12:00:00.000 [main] "},
        {"UTC0", 86399, 1000000, false, "23:59:59.001 [bg]   "},
        {"UTC0", 32823, 999000000, false, "09:07:03.999 [bg]   "},  // every field zero-padded
        {"CET-1", 43200, 5000000, true, "13:00:00.005 [main] "},    // the local clock, not UTC
        {"EST5", 43200 + 61, 0, false, "07:01:01.000 [bg]   "},
    };
    for (const Case& c : cases) {
        EnvGuard tz("TZ", c.tz);
        EXPECT_EQ(lumbra::plugin::trace::linePrefix(timespec{c.seconds, c.nanoseconds}, c.mainThread), c.expected)
            << c.tz << " " << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST(TraceFolderRule, StateHomeWhenAbsoluteElseHomeLocalState)
{
    struct Case {
        const char* state;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/var/state", "/home/u", "/var/state"},
        {"/var/state", nullptr, "/var/state"},
        {nullptr, "/home/u", "/home/u/.local/state"},
        {"", "/home/u", "/home/u/.local/state"},
        {"relative/state", "/home/u", "/home/u/.local/state"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EnvGuard state("XDG_STATE_HOME", c.state);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(lumbra::plugin::trace::logFolder(), c.expected)
            << (c.state ? c.state : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}
