#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace lumbra::cli {
namespace {

// Passes UTF-8 through to the stream it wraps and escapes every other byte. A character's bytes
// are held until the last of them has come, so one split between two writes is not mistaken.
class Utf8Guard final : public std::streambuf {
public:
    explicit Utf8Guard(std::streambuf* out) : out_(out) { }

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        put(static_cast<unsigned char>(ch));
        return ch;
    }
    int sync() override { return out_->pubsync(); }

private:
    // Bytes that may follow the lead byte b as its second, and the length of its character (the
    // well-formed sequences of Unicode's table: no overlong forms, surrogates or values past
    // U+10FFFF); 0 for a byte that starts none.
    static int lengthOf(unsigned char b, unsigned char& lo, unsigned char& hi)
    {
        lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            return 2;
        if (b >= 0xE0 && b <= 0xEF) {
            lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
            return 3;
        }
        if (b >= 0xF0 && b <= 0xF4) {
            lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
            return 4;
        }
        return 0;
    }
    void escape(unsigned char b)
    {
        char text[5];
        std::snprintf(text, sizeof text, "\\x%02X", b);
        out_->sputn(text, 4);
    }
    void put(unsigned char b)
    {
        if (held_ > 0) {
            const bool fits = held_ == 1 ? (b >= lo_ && b <= hi_) : (b >= 0x80 && b <= 0xBF);
            if (fits) {
                bytes_[held_++] = char(b);
                if (held_ == need_) {
                    out_->sputn(bytes_, held_);
                    held_ = 0;
                }
                return;
            }
            for (int i = 0; i < held_; ++i)
                escape(static_cast<unsigned char>(bytes_[i]));
            held_ = 0;
        }
        if (b < 0x80) {
            out_->sputc(char(b));
            return;
        }
        need_ = lengthOf(b, lo_, hi_);
        if (need_ == 0) {
            escape(b);
            return;
        }
        bytes_[0] = char(b);
        held_ = 1;
    }

    std::streambuf* out_;
    char bytes_[4] = {};
    int held_ = 0, need_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xBF;
};

}  // namespace

void guardStandardError()
{
    // Never destroyed: standard error is still flushed after every static object has gone.
    static Utf8Guard* const guard = new Utf8Guard(std::cerr.rdbuf());
    std::cerr.rdbuf(guard);
}

int closeStandardOutput(int status)
{
    // std::cout writes through stdio's stdout, whose error flag keeps any failure of the run; the
    // close reports what was still buffered.
    errno = 0;
    std::cout.flush();
    const bool streamFailed = !std::cout;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    const bool earlierFailed = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int err = flushError != 0 ? flushError : errno;
    if (!streamFailed && !flushFailed && !earlierFailed && !closeFailed)
        return status;
    std::cerr << "lumbra-render: cannot write standard output"
              << (err != 0 ? ": " + std::string(std::strerror(err)) : "") << "\n";
    return status != 0 ? status : 3;
}

}  // namespace lumbra::cli
