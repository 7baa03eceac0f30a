/*
 * The text is written in the target's own directory because a rename replaces a file in one step
 * only within one file system. Until that rename, a reader of the target still finds its previous
 * content.
 */
#include "cli/TextFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace lumbra::cli {

bool writeTextFile(const std::string& path, const std::string& text, std::string& error)
{
    const fs::path target(path);
    const fs::path tmp =
        target.parent_path() / ("." + target.filename().string() + ".partial-" + std::to_string(::getpid()));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    int err = 0;
    // One write may take only part of the text: if 4 of 10 bytes go out, the next call sends 6
    // from offset 4.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so a full disk is reported.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    // Flushing comes before the rename so that the final name is not given to data still
    // unwritten.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    std::error_code ec;
    if (!err) {
        fs::rename(tmp, target, ec);
        if (!ec)
            return true;
        error = "cannot write " + path + ": " + ec.message();
    } else {
        error = "cannot write " + path + ": " + std::strerror(err);
    }
    fs::remove(tmp, ec);
    return false;
}

}  // namespace lumbra::cli
