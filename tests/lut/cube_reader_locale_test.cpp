// The reader under a decimal-comma locale. A program of its own, because it switches the
// process locale the way a host application does.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "lut/CubeLutLoader.h"
#include "lut/CubeNumber.h"

using namespace lumbra::lut;

namespace {

// glibc's locale loading leaks its copy of the LOCPATH folder list on every call while LOCPATH
// is set; the leak checker is told to look away from those calls, and from nothing else.
struct IgnoreLibcLocaleLeak {
#if defined(__SANITIZE_ADDRESS__)
    IgnoreLibcLocaleLeak() { __lsan_disable(); }
    ~IgnoreLibcLocaleLeak() { __lsan_enable(); }
#endif
};

locale_t openLocale(const char* name)
{
    [[maybe_unused]] const IgnoreLibcLocaleLeak ignore;
    return newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
}

const char* setProcessLocale(const char* name)
{
    [[maybe_unused]] const IgnoreLibcLocaleLeak ignore;
    return std::setlocale(LC_ALL, name);
}

// Finds or builds a locale whose decimal point is a comma; returns its name, or "" if none.
std::string decimalCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (locale_t l = openLocale(name)) {
            freelocale(l);
            return name;
        }
    }
    // Not installed: compile one into a private folder from the C library's locale sources.
    static char dir[] = "/tmp/lumbra_locale_XXXXXX";
    struct RemoveAtExit {
        ~RemoveAtExit()
        {
            std::error_code ec;
            if (dir[0] && std::strchr(dir, 'X') == nullptr)
                std::filesystem::remove_all(dir, ec);
        }
    };
    static RemoveAtExit removeAtExit;
    if (!mkdtemp(dir))
        return "";
    const std::string out = std::string(dir) + "/de_DE.UTF-8";
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    if (rc == -1 || !WIFEXITED(rc) || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 1))
        return "";
    setenv("LOCPATH", dir, 1);
    if (locale_t l = openLocale("de_DE.UTF-8")) {
        freelocale(l);
        return "de_DE.UTF-8";
    }
    return "";
}

TEST(CubeReaderLocale, DecimalCommaHostReadsTheSameRecord)
{
    std::string text = "LUT_3D_SIZE 2\nDOMAIN_MIN -0.125 0 0\nDOMAIN_MAX 1.5 1 1\n";
    const char* values[] = {"0.5 0.25 0.125",
                            "1.5e-1 2.5E+0 -0.0",
                            "0x1.8p0 -0X.8P1 0x1p-3",
                            "0.1234567890123456789012 1 1",
                            "3.14159 2.71828 1.41421",
                            "0 0 0",
                            "1 1 1",
                            "0.333333 0.666667 0.999999"};
    for (const char* v : values)
        text += std::string(v) + "\n";

    std::string error;
    auto reference = parseCubeLut3D(text, "x.cube", error);
    ASSERT_TRUE(reference) << error;

    const std::string name = decimalCommaLocale();
    if (name.empty())
        GTEST_SKIP() << "no decimal-comma locale available (install the locales package)";
    ASSERT_TRUE(setProcessLocale(name.c_str())) << name;
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    // The host's own strtof now misreads the file's numbers: what the reader must not do.
    EXPECT_NE(std::strtof("0.5", nullptr), 0.5f);

    auto underComma = parseCubeLut3D(text, "x.cube", error);
    ASSERT_TRUE(underComma) << error;
    EXPECT_EQ(0, std::memcmp(reference->domainMin, underComma->domainMin, sizeof reference->domainMin));
    EXPECT_EQ(0, std::memcmp(reference->domainMax, underComma->domainMax, sizeof reference->domainMax));
    ASSERT_EQ(reference->data.size(), underComma->data.size());
    EXPECT_EQ(0, std::memcmp(reference->data.data(), underComma->data.data(), reference->data.size() * sizeof(float)));
    EXPECT_EQ(underComma->data[0], 0.5f);
    EXPECT_EQ(parseCubeInt(" 33"), 33);
    setProcessLocale("C");
}

}  // namespace
