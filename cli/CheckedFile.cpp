/*
 * Carries a library's reads and writes to a descriptor with positioned system calls, keeping the
 * stream position in m_pos rather than in the descriptor. Writes pass through writeAt, which makes
 * room for the inserted bytes, and then writeRaw, which loops until all is written or a failure is
 * kept in error_. The mutex guards error_ and end_ alone.
 */
#include "cli/CheckedFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumbra::cli {

CheckedFile::CheckedFile(const std::string& name, int fd) : IOProxy(name, Write), fd_(fd) { }

bool CheckedFile::seek(int64_t offset)
{
    if (offset < 0)
        return false;
    m_pos = offset;
    return true;
}

size_t CheckedFile::read(void* buf, size_t size)
{
    const size_t n = pread(buf, size, m_pos);
    m_pos += int64_t(n);
    return n;
}

size_t CheckedFile::write(const void* buf, size_t size)
{
    writeAt(buf, size, m_pos);
    // The position moves by the full size even after a failure, so it agrees with the count the
    // library is given.
    m_pos += int64_t(size);
    return size;
}

size_t CheckedFile::pread(void* buf, size_t size, int64_t offset)
{
    // Only what this file wrote can be read back (libtiff reads its own directories).
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buf) + done, size - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop with a short count; a failed read is not recorded
        // in error_.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t CheckedFile::pwrite(const void* buf, size_t size, int64_t offset)
{
    writeAt(buf, size, offset);
    return size;
}

size_t CheckedFile::size() const
{
    std::lock_guard<std::mutex> lock(m_);
    return size_t(end_);
}

int CheckedFile::failed() const
{
    std::lock_guard<std::mutex> lock(m_);
    return error_;
}

void CheckedFile::insertAt(std::uint64_t offset, std::string bytes)
{
    insertOffset_ = offset;
    inserted_ = std::move(bytes);
    insertWritten_ = inserted_.empty();
}

void CheckedFile::writeAt(const void* buf, size_t size, int64_t offset)
{
    // A negative offset goes straight on to writeRaw, which records it as EINVAL.
    if (inserted_.empty() || offset < 0) {
        writeRaw(buf, size, offset);
        return;
    }
    const std::uint64_t at = insertOffset_;
    const char* data = static_cast<const char*>(buf);
    // A write across the insertion point goes in two parts.
    if (std::uint64_t(offset) < at && std::uint64_t(offset) + size > at) {
        // With 5 bytes to insert at 33, a write of 40 bytes at 0 puts 33 bytes at 0, the insertion
        // at 33 and the last 7 at 38. The second call starts exactly at the insertion point, so it
        // cannot split again.
        const size_t before = size_t(at - std::uint64_t(offset));
        writeRaw(data, before, offset);
        writeAt(data + before, size - before, int64_t(at));
        return;
    }
    if (std::uint64_t(offset) >= at && !insertWritten_) {
        writeRaw(inserted_.data(), inserted_.size(), int64_t(at));
        insertWritten_ = true;
    }
    writeRaw(data, size, std::uint64_t(offset) >= at ? offset + int64_t(inserted_.size()) : offset);
}

void CheckedFile::writeRaw(const void* buf, size_t size, int64_t offset)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        if (error_)
            return;
        if (offset < 0) {
            error_ = EINVAL;
            return;
        }
    }
    const char* data = static_cast<const char*>(buf);
    size_t done = 0;
    int err = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, data + done, size - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it gets EIO; otherwise the failure would
            // pass as 0.
            err = n == 0 ? EIO : errno;
            break;
        }
        done += size_t(n);
    }
    std::lock_guard<std::mutex> lock(m_);
    if (err && !error_)
        error_ = err;
    end_ = std::max(end_, std::uint64_t(offset) + done);
}

}  // namespace lumbra::cli
