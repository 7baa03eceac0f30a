#include "cli/AtomicWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <OpenImageIO/filesystem.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "cli/CheckedFile.h"

namespace fs = std::filesystem;

namespace lumbra::cli {
namespace {

// The temporaries being written, for the signal handler: it may only read lock-free atomics and
// call async-signal-safe functions, so each slot holds a pointer to a path that stays alive until
// the slot is cleared.
constexpr int kSlots = 8;
std::atomic<const char*> g_inFlight[kSlots];

// Set by the handler before it sweeps; a temporary whose creation is under way meanwhile could
// otherwise appear just after the sweep, in the moment before the process ends.
std::atomic<bool> g_ending{false};
std::atomic<int> g_creating{0};

extern "C" void removeInFlightAndDie(int sig)
{
    g_ending.store(true);
    // Creations under way finish first. A thread interrupted inside one by this very handler never
    // finishes it (and so never makes its file), hence the bound.
    for (int i = 0; i < 200 && g_creating.load() > 0; ++i) {
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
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
// when the N-th output the process places is complete in its temporary file, before the rename.
// Outputs are counted in the order they are placed, which is frame order in a sequence.
void maybeRaiseForTest()
{
    static std::atomic<int> placed{0};
    const int ordinal = ++placed;
    const char* hook = std::getenv("LUMBRA_RENDER_TEST_SIGNAL");
    if (!hook)
        return;
    char* at = nullptr;
    const long sig = std::strtol(hook, &at, 10);
    if (*at == '@' && std::strtol(at + 1, nullptr, 10) == ordinal && sig > 0 && sig < NSIG)
        ::raise(int(sig));
}

std::string systemError(const std::string& path, int err) { return "cannot write " + path + ": " + std::strerror(err); }

// place()'s answer when the target turned out not to be a regular file.
constexpr int kNotRegular = -2;

// Only a regular file (or nothing) may be replaced: a rename over a device node, a FIFO or a
// socket would swap it for a plain file, and over a folder it fails with a reason that misleads.
// A link is followed: one to a device is refused, one to a regular file is replaced as before.
// What cannot be looked at is left to the write, which then reports the system's reason.
bool isReplaceable(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode);
}

std::string notRegular(const std::string& path) { return "not a regular file: " + path; }

// A new dot-named file beside the target, known to the signal handler from before it exists until
// it is renamed over the target or removed; removed unless placed.
class Temporary {
public:
    explicit Temporary(const std::string& target) : target_(target), path_(nameFor(target)), guard_(path_)
    {
        // Known to the handler (guard_) before it counts as under way, and made only if the
        // handler has not begun: either the sweep sees the file or the file is never made.
        g_creating.fetch_add(1);
        if (!g_ending.load()) {
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            openError_ = fd_ < 0 ? errno : 0;
        } else {
            openError_ = EINTR;
        }
        g_creating.fetch_sub(1);
    }
    ~Temporary()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!placed_ && openError_ == 0)
            ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return fd_; }
    int openError() const { return openError_; }
    const std::string& path() const { return path_; }

    // Flushed to the disk, then renamed over the target once beforePlacing allows; the errno of
    // the step that failed, or 0. -1 when beforePlacing refused.
    int place(const BeforePlacing& beforePlacing)
    {
        if (::fsync(fd_) != 0)
            return errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return errno;
        if (beforePlacing && !beforePlacing())
            return -1;
        maybeRaiseForTest();
        // Checked again at the last moment: the target may have been made while this frame encoded.
        if (!isReplaceable(target_))
            return kNotRegular;
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            return errno;
        placed_ = true;
        // The rename itself reaches the disk with the folder; the file is complete either way, so
        // a folder that cannot be flushed is no failure of this write.
        const fs::path folder = fs::path(target_).parent_path();
        const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return 0;
    }

private:
    static std::string nameFor(const std::string& target)
    {
        const fs::path t(target);
        // Built by appending: one chain of + here draws a false -Wrestrict from GCC 12.
        std::string name(1, '.');
        name += t.stem().string();
        name += ".partial-";
        name += std::to_string(::getpid());
        name += t.extension().string();
        return (t.parent_path() / name).string();
    }

    std::string target_, path_;
    InFlight guard_;
    int fd_ = -1, openError_ = 0;
    bool placed_ = false;
};

// The end of every write: a failure of the file itself, else the placing.
WriteStatus finish(const std::string& path, Temporary& tmp, const CheckedFile& file, std::string& error,
                   const BeforePlacing& beforePlacing)
{
    int err = file.failed();
    if (err == 0)
        err = tmp.place(beforePlacing);
    if (err == 0)
        return WriteStatus::Ok;
    error = err == kNotRegular ? notRegular(path)
            : err < 0          ? "cannot write " + path + ": an earlier frame was not written"
                               : systemError(path, err);
    return WriteStatus::Failed;
}

}  // namespace

WriteStatus writeImageAtomically(const std::string& path, const OIIO::ImageSpec& spec, const WritePixels& writePixels,
                                 std::string& error, const BeforePlacing& beforePlacing, const FileInsertion& insertion,
                                 const std::vector<OIIO::ImageSpec>& moreParts)
{
    try {
        // Declared before the encoder, which may still write when it is destroyed.
        std::optional<Temporary> tmp;
        std::optional<CheckedFile> file;
        auto out = OIIO::ImageOutput::create(path);
        if (!out) {
            // An unknown format comes with OpenImageIO's error; a writer whose construction threw
            // comes with none, and what a constructor throws is an allocation failure.
            if (OIIO::geterror().empty())
                return WriteStatus::NoMemory;
            error = "cannot write " + path + ": no image format for \"" + fs::path(path).extension().string() + "\"";
            return WriteStatus::UnknownFormat;
        }
        if (!out->supports("ioproxy")) {
            error =
                "cannot write " + path + ": the " + out->format_name() + " writer cannot write through a checked file";
            return WriteStatus::Failed;
        }
        if (!isReplaceable(path)) {
            error = notRegular(path);
            return WriteStatus::Failed;
        }
        tmp.emplace(path);
        if (tmp->openError()) {
            error = systemError(path, tmp->openError());
            return WriteStatus::Failed;
        }
        file.emplace(tmp->path(), tmp->fd());
        file->insertAt(insertion.offset, insertion.bytes);
        std::vector<OIIO::ImageSpec> parts = {spec};
        parts.insert(parts.end(), moreParts.begin(), moreParts.end());
        bool ok = false;
        if (moreParts.empty()) {
            out->set_ioproxy(&*file);
            ok = out->open(path, spec) && writePixels(*out);
        } else {
            // OpenImageIO 2.4 writes a multi-part EXR by its name, past any I/O proxy: into the
            // temporary, then, by name. Its write errors reach us as the writer's own.
            ok = out->open(tmp->path(), int(parts.size()), parts.data()) && writePixels(*out);
        }
        std::string why = ok ? std::string() : out->geterror();
        ok = out->close() && ok;
        if (!ok && !file->failed()) {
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
        out.reset();
        return finish(path, *tmp, *file, error, beforePlacing);
    } catch (const std::bad_alloc&) {
        return WriteStatus::NoMemory;
    }
}

WriteStatus writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    try {
        if (!isReplaceable(path)) {
            error = notRegular(path);
            return WriteStatus::Failed;
        }
        Temporary tmp(path);
        if (tmp.openError()) {
            error = systemError(path, tmp.openError());
            return WriteStatus::Failed;
        }
        CheckedFile file(tmp.path(), tmp.fd());
        file.write(bytes.data(), bytes.size());
        return finish(path, tmp, file, error, {});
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
    // Beyond a file-size limit a write then fails with EFBIG and is reported like a full disk,
    // instead of the process ending with its temporaries left behind.
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace lumbra::cli
