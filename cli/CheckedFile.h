// The file an image library writes into: an OpenImageIO I/O proxy over an open descriptor that
// checks every write and remembers the first failure.
//
// A failed write is never reported to the library: it is told every byte went, and nothing more
// reaches the file. Some libraries end the process or leave their own state half-made when a write
// fails; this way none of them ever runs its error path for the disk, and the caller, who asks
// failed() once the library is done, reports the reason and throws the file away.
#ifndef LUMBRA_CLI_CHECKED_FILE_H
#define LUMBRA_CLI_CHECKED_FILE_H

#include <OpenImageIO/filesystem.h>
#include <cstdint>
#include <mutex>
#include <string>

namespace lumbra::cli {

class CheckedFile final : public OIIO::Filesystem::IOProxy {
public:
    // fd is opened for reading and writing by the caller, who also closes it.
    CheckedFile(const std::string& name, int fd);

    const char* proxytype() const override { return "lumbra-checked"; }
    bool seek(int64_t offset) override;
    size_t read(void* buf, size_t size) override;
    size_t write(const void* buf, size_t size) override;
    size_t pread(void* buf, size_t size, int64_t offset) override;
    size_t pwrite(const void* buf, size_t size, int64_t offset) override;
    size_t size() const override;

    // The errno of the first write that failed, or 0.
    int failed() const;

    // Puts `bytes` into the file at `offset` of what the library writes, and what it writes from
    // there on after them: chunks a writer has no way to emit, in a format written front to back
    // from one thread. Called before the library writes; reads are not shifted.
    void insertAt(std::uint64_t offset, std::string bytes);

private:
    void writeRaw(const void* buf, size_t size, int64_t offset);

    // Every byte at offset, through short writes and interruptions; records a failure.
    void writeAt(const void* buf, size_t size, int64_t offset);

    int fd_;
    mutable std::mutex m_;
    int error_ = 0;
    std::uint64_t end_ = 0;  // one past the last byte written
    std::uint64_t insertOffset_ = 0;
    std::string inserted_;
    bool insertWritten_ = false;
};

}  // namespace lumbra::cli

#endif
