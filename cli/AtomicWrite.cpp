#include "cli/AtomicWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <OpenImageIO/filesystem.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace fs = std::filesystem;

namespace lumbra::cli {
namespace {

// The temporaries being written, for the signal handler: it may only read lock-free atomics and
// call async-signal-safe functions, so each slot holds a pointer to a path that stays alive until
// the slot is cleared.
constexpr int kSlots = 8;
std::atomic<const char*> g_inFlight[kSlots];

extern "C" void removeInFlightAndDie(int sig)
{
    for (auto& slot : g_inFlight)
        if (const char* p = slot.load())
            ::unlink(p);
    // The handler was installed with SA_RESETHAND: the signal, blocked while this runs, ends the
    // process with the default action as soon as the handler returns.
    ::raise(sig);
}

// Holds a temporary path in a free slot for as long as it lives; nullptr slot when all are taken.
struct InFlight {
    std::atomic<const char*>* slot = nullptr;
    explicit InFlight(const std::string& path)
    {
        for (auto& s : g_inFlight) {
            const char* none = nullptr;
            if (s.compare_exchange_strong(none, path.c_str())) {
                slot = &s;
                return;
            }
        }
    }
    ~InFlight()
    {
        if (slot)
            slot->store(nullptr);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

// A test hook, so that tests need no timing: LUMBRA_RENDER_TEST_SIGNAL=SIG@N raises signal SIG
// when the N-th output of the process is half-way into its temporary file.
void maybeRaiseForTest(int ordinal)
{
    const char* hook = std::getenv("LUMBRA_RENDER_TEST_SIGNAL");
    if (!hook)
        return;
    char* at = nullptr;
    const long sig = std::strtol(hook, &at, 10);
    if (*at == '@' && std::strtol(at + 1, nullptr, 10) == ordinal && sig > 0 && sig < NSIG)
        ::raise(int(sig));
}

std::string systemError(const std::string& path, int err) { return "cannot write " + path + ": " + std::strerror(err); }

// Every byte, through short writes and interruptions; false with errno set otherwise.
bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n, size -= size_t(n);
    }
    return true;
}

// The encoded bytes into a new temporary beside the target, flushed, then renamed over it.
WriteStatus placeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error)
{
    static int ordinal = 0;
    ++ordinal;
    const fs::path target(path);
    // Built by appending: one chain of + here draws a false -Wrestrict from GCC 12.
    std::string name(1, '.');
    name += target.stem().string();
    name += ".partial-";
    name += std::to_string(::getpid());
    name += target.extension().string();
    const fs::path tmp = target.parent_path() / name;
    const std::string tmpPath = tmp.string();
    const InFlight guard(tmpPath);

    const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemError(path, errno);
        return WriteStatus::Failed;
    }
    const size_t half = bytes.size() / 2;
    bool ok = writeAll(fd, bytes.data(), half);
    if (ok)
        maybeRaiseForTest(ordinal);
    ok = ok && writeAll(fd, bytes.data() + half, bytes.size() - half) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok)
        ok = false, err = errno;
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) != 0)
        ok = false, err = errno;
    if (!ok) {
        ::unlink(tmpPath.c_str());
        error = systemError(path, err);
        return WriteStatus::Failed;
    }
    // The rename itself reaches the disk with the folder; the file is complete either way, so a
    // folder that cannot be flushed is no failure of this write.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return WriteStatus::Ok;
}

}  // namespace

WriteStatus writeImageAtomically(const std::string& path, const OIIO::ImageSpec& spec, const void* pixels,
                                 std::string& error, const BeforePlacing& beforePlacing)
{
    try {
        // Room for the raw pixels up front: the encoded frame is rarely larger, and a frame that
        // does not fit fails here, not half-way through an encoder that reports it as text.
        std::vector<unsigned char> bytes;
        bytes.reserve(size_t(spec.image_bytes()) + 65536);
        OIIO::Filesystem::IOVecOutput memory(bytes);
        auto out = OIIO::ImageOutput::create(path, &memory);
        if (!out) {
            error = "cannot write " + path + ": no image format for \"" + fs::path(path).extension().string() + "\"";
            return WriteStatus::UnknownFormat;
        }
        if (!out->supports("ioproxy")) {
            error = "cannot write " + path + ": the " + out->format_name() + " writer cannot encode into memory";
            return WriteStatus::Failed;
        }
        bool ok = out->open(path, spec) && out->write_image(spec.format, pixels);
        std::string why = ok ? std::string() : out->geterror();
        ok = out->close() && ok;
        if (!ok) {
            if (why.empty())
                why = out->geterror();
            // Some writers catch the exception of an allocation themselves and pass on its text.
            if (why.find("bad_alloc") != std::string::npos)
                return WriteStatus::NoMemory;
            if (why.empty())
                why = "the " + std::string(out->format_name()) + " writer failed without saying why";
            error = "cannot write " + path + ": " + why;
            return WriteStatus::Failed;
        }
        if (beforePlacing && !beforePlacing()) {
            error = "cannot write " + path + ": an earlier frame was not written";
            return WriteStatus::Failed;
        }
        return placeFile(path, bytes, error);
    } catch (const std::bad_alloc&) {
        return WriteStatus::NoMemory;
    }
}

WriteStatus writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    try {
        return placeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()), error);
    } catch (const std::bad_alloc&) {
        return WriteStatus::NoMemory;
    }
}

void removePartialFilesOnSignal()
{
    struct sigaction sa { };
    sa.sa_handler = removeInFlightAndDie;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    // While one handler runs, the others wait: the temporaries are removed once, then the first
    // signal decides how the process ends.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

}  // namespace lumbra::cli
