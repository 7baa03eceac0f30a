// libFuzzer target for the parsers of lumbra-render's outside input that are its own: the look
// file's JSON reader and the structure checks of DPX and EXR headers. The first byte picks the
// parser. JSON gives a value or one message, which must be valid UTF-8 whatever the input held;
// the header checks pass or refuse with a reason; none may crash, leak or overrun.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/InputChecks.h"
#include "cli/JsonRead.h"

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// UTF-8 as RFC 3629 defines it, written apart from the reader's own check on purpose.
bool validUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        unsigned cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = (unsigned char)s[i + k];
            if ((d >> 6) != 2)
                return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 3 == 0) {
        lumbra::cli::JsonValue v;
        std::string error;
        if (!lumbra::cli::parseJson(body, v, error)) {
            require(!error.empty());
            require(validUtf8(error));
        }
        return 0;
    }
    // The header checks read a file: the body, behind the magic of the format picked.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("lumbra_fuzz_input_" + std::to_string(::getpid()))).string();
    const std::string magic = data[0] % 3 == 1 ? "XPDS" : std::string("\x76\x2f\x31\x01", 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const std::string file = body.compare(0, 4, "SDPX") == 0 ? body : magic + body;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    std::string reason;
    if (!lumbra::cli::checkFileStructure(path, reason))
        require(!reason.empty() && validUtf8(reason));
    std::remove(path.c_str());
    return 0;
}
