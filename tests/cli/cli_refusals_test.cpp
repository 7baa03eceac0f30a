// lumbra-render refusing what it must not do: replacing what is not a regular file, or calling a
// listing done that never reached standard output.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace fs = std::filesystem;
using lumbra_test::contains;
using lumbra_test::Result;
using lumbra_test::Tool;

namespace {

// A socket bound at path (left bound: the node stays after the descriptor closes).
bool makeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The kind of node at path, without following a link.
std::string kindOf(const fs::path& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link to " + fs::read_symlink(path).string();
    return S_ISFIFO(st.st_mode)   ? "fifo"
           : S_ISSOCK(st.st_mode) ? "socket"
           : S_ISDIR(st.st_mode)  ? "directory"
           : S_ISCHR(st.st_mode)  ? "character device"
           : S_ISREG(st.st_mode)  ? "regular file"
                                  : "other";
}

// The product's tool in a child process whose setup (`prepare`, run after standard error goes to
// a file of the folder and the child is in the folder; false ends it with 126) is the test's:
// its exit status, signal and standard error.
Result spawnTool(const fs::path& dir, std::vector<std::string> args, const std::function<bool()>& prepare)
{
    args.insert(args.begin(), {"--bundle", LUMBRA_PRODUCT_BUNDLE});
    const fs::path errFile = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(e, 2);
        if (::chdir(dir.c_str()) != 0 || !prepare())
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(LUMBRA_RENDER)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(LUMBRA_RENDER, argv.data());
        _exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.err = lumbra_test::slurp(errFile);
    return r;
}

// Standard output closed ("closed") or on a device that is always full ("full").
Result runWithStandardOutput(const fs::path& dir, const std::string& how, std::vector<std::string> args)
{
    return spawnTool(dir, std::move(args), [&] {
        if (how == "closed")
            return ::close(1) == 0;
        const int full = ::open("/dev/full", O_WRONLY);
        return full >= 0 && ::dup2(full, 1) == 1;
    });
}

}  // namespace

// Every mode that prints to standard output, with it closed and on a full device: exit 3 and the
// reason on standard error, where a listing cut short used to be success.
TEST_F(Tool, AFailedStandardOutputIsNoSuccess)
{
    NEEDS_PRODUCT();
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    const std::vector<std::vector<std::string>> modes = {
        {"--help"},           {"--version"},
        {"--describe"},       {"--describe", "--json"},
        {"--dump-instance"},  {"--dump-instance", "--json"},
        {"--list", "params"}, {"--list", "presets"},
    };
    for (const std::string how : {"closed", "full"})
        for (const auto& args : modes) {
            const Result r = runWithStandardOutput(dir, how, args);
            EXPECT_EQ(r.status, 3) << args[0] << " with standard output " << how << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "lumbra-render: cannot write standard output"))
                << args[0] << " with standard output " << how << ": " << r.err;
        }
    // Where standard output works, the same modes still succeed.
    for (const auto& args : modes)
        EXPECT_EQ(product(args).status, 0) << args[0];
}

// Every writer (a rendered image, a saved look, an exported LUT) onto every kind of node that is
// not a regular file: refused with exit 3, the node left as it was, no temporary beside it. A
// character device can only be made as root; a link to /dev/null stands in for it otherwise (the
// tool follows links, so the link is refused too, and /dev/null itself is never at risk).
TEST_F(Tool, OnlyRegularFilesAreReplaced)
{
    NEEDS_PRODUCT();
    writeInput(dir / "in.exr");
    struct Node {
        const char* kind;
        std::function<bool(const fs::path&)> make;
    };
    const std::vector<Node> nodes = {
        {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"socket", makeSocket},
        {"directory", [](const fs::path& p) { return fs::create_directory(p); }},
        {"link to /dev/null",
         [](const fs::path& p) {
             fs::create_symlink("/dev/null", p);
             return true;
         }},
        {"character device",
         [](const fs::path& p) { return ::geteuid() == 0 && ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    };
    struct Writer {
        const char* name;
        std::vector<std::string> args;
        std::string target;  // the file the writer must not replace
    };
    const std::vector<Writer> writers = {
        {"image", {"in.exr", "target.exr"}, "target.exr"},
        // The second frame's: the first is written before it.
        {"sequence", {"--frames", "1-2", "in.exr", "target.%04d.exr"}, "target.0002.exr"},
        {"look", {"--save-look", "target.json"}, "target.json"},
        {"lut", {"--export-cube", "target.cube", "--cube-size", "2"}, "target.cube"},
    };
    for (const Writer& w : writers)
        for (const Node& n : nodes) {
            const std::string& target = w.target;
            const fs::path path = dir / target;
            if (!n.make(path)) {
                ASSERT_STREQ(n.kind, "character device") << "cannot make a " << n.kind;
                continue;
            }
            const Result r = product(w.args);
            EXPECT_EQ(r.status, 3) << w.name << " onto a " << n.kind << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "lumbra-render: not a regular file: " + target))
                << w.name << " onto a " << n.kind << ": " << r.err;
            EXPECT_EQ(kindOf(path), n.kind) << w.name;
            for (const std::string& f : files())
                EXPECT_FALSE(contains(f, ".partial-")) << w.name << " onto a " << n.kind << " left " << f;
            fs::remove_all(path);
            fs::remove(dir / "target.0001.exr");
        }
}

// Look files that JSON itself refuses, from the command line: each names its line (and, for bytes
// that are no UTF-8, their offset), exit 2, nothing applied. A leading byte-order mark is accepted.
TEST_F(Tool, LookFilesAreReadAsStrictJson)
{
    NEEDS_PRODUCT();
    struct Case {
        std::string text;
        int status;
        std::string message;  // on standard error, or on standard output for a look applied
    };
    const std::vector<Case> cases = {
        {"{\"version\": 1,\n \"params\": {\"masterMix\": 0.5},\n \"params\": {}}", 2,
         "bad.json line 3: key \"params\": given twice"},
        {"{\"version\": 1,\n \"version\": 2, \"params\": {}}", 2, "bad.json line 2: key \"version\": given twice"},
        {"{\"version\": 1, \"params\": {\"masterMix\": 01}}", 2, "bad.json line 1: \"01\" is not a number"},
        {"{\"version\": 1, \"params\": {\"masterMix\": 1.}}", 2, "bad.json line 1: \"1.\" is not a number"},
        {"{\"version\": 1, \"params\": {\"masterMix\":\n 0.5, \"\xC0\xAF\": 1}}", 2,
         "bad.json line 2: invalid UTF-8 at byte offset 46"},
        {"{\"version\": 1, \"params\": {\"x\\uD800\\u0041y\": 1}}", 2,
         "bad.json line 1: a lone surrogate \\uD800 in a string"},
        {"\xEF\xBB\xBF{\"version\": 1, \"params\": {\"masterMix\": 0.25}}", 0, "masterMix = 0.25\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "bad.json", std::ios::binary) << c.text;
        const Result r = product({"--look", "bad.json", "--dump-instance"});
        EXPECT_EQ(r.status, c.status) << c.text << "\n" << r.err;
        EXPECT_TRUE(contains(c.status == 0 ? r.out : r.err, c.message)) << c.text << "\n" << r.err;
    }
}

// Reasons that say what is wrong with a look that cannot be opened.
TEST_F(Tool, AnUnopenableLookSaysWhy)
{
    NEEDS_PRODUCT();
    fs::create_symlink("loop.json", dir / "loop.json");
    fs::create_symlink("b.json", dir / "a.json");
    fs::create_symlink("a.json", dir / "b.json");
    fs::create_directory(dir / "folder.json");
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"loop.json", "symlink loop"}, Case{"a.json", "symlink loop"},
                          Case{"nowhere.json", "no such file"}, Case{"folder.json", "not a regular file"}}) {
        const Result r = product({"--look", c.file, "--dump-instance"});
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_TRUE(contains(r.err, std::string("cannot read the look ") + c.file + ": " + c.reason))
            << c.file << ": " << r.err;
    }
}

namespace {

// The tool as a user held to `processes` processes and threads (ulimit -u): as root, whom that
// limit does not bind, the child first becomes the unprivileged user 65534.
Result runWithProcessLimit(const fs::path& dir, rlim_t processes, std::vector<std::string> args)
{
    return spawnTool(dir, std::move(args), [&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return false;
        // The tool and the bundle may lie where that user cannot reach them (a home folder).
        if (::access(LUMBRA_RENDER, X_OK) != 0 || ::access(LUMBRA_PRODUCT_BUNDLE, R_OK | X_OK) != 0)
            return false;
        // OpenBLAS, where it is the system's BLAS (OpenCV under OpenImageIO loads it), would start a
        // thread per CPU as it loads and take the limit before the tool runs.
        ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
        const rlimit limit{processes, processes};
        return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
    });
}

}  // namespace

// Where no thread can start, the render names the limit: it used to say there was not enough
// memory for the frame, with gigabytes free.
TEST_F(Tool, AThreadThatCannotStartNamesTheLimit)
{
    NEEDS_PRODUCT();
    fs::permissions(dir, fs::perms::all);  // writable by the unprivileged user too
    // A library the tool links starts a thread of its own before the tool's first line runs and
    // ends the process when it cannot; the smallest limit it survives leaves the render's workers
    // none to start.
    for (rlim_t limit = 2; limit <= 64; ++limit) {
        const Result r = runWithProcessLimit(dir, limit, {"--chart", "--size", "640x360", "out.exr"});
        if (r.status == 126)
            GTEST_SKIP() << "cannot run the tool as an unprivileged user under a process limit here";
        if (r.signal == SIGABRT && !contains(r.err, "lumbra-render"))
            continue;
        if (r.status == 0)
            GTEST_SKIP() << "with " << limit << " processes the render needed no thread it could not start";
        EXPECT_EQ(r.status, 1) << "limit " << limit << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "cannot start a thread: the process limit is reached"))
            << "limit " << limit << ": " << r.err;
        EXPECT_FALSE(contains(r.err, "not enough memory")) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.exr"));
        return;
    }
    ADD_FAILURE() << "the tool did not start under any process limit up to 64";
}

// Numbers on the command line as strtod reads them: a subnormal is a number (then clamped as any
// value is), where only an overflow or text that is no number is refused.
TEST_F(Tool, NumbersAreReadAsStrtodReadsThem)
{
    NEEDS_PRODUCT();
    struct Case {
        const char* value;
        int status;
        const char* message;  // on standard output when accepted, else on standard error
    };
    for (const Case& c : {Case{"1e-320", 0, "masterMix = 9.99988867182683e-321\n"},
                          Case{"-4.9e-324", 0, "masterMix = 0\n"}, Case{"0x1p-2", 0, "masterMix = 0.25\n"},
                          Case{"1e999", 2, "is not a number"}, Case{"0.5x", 2, "is not a number"}}) {
        const Result r = product({"--set", std::string("masterMix=") + c.value, "--dump-instance"});
        EXPECT_EQ(r.status, c.status) << c.value << ": " << r.err;
        EXPECT_TRUE(contains(c.status == 0 ? r.out : r.err, c.message)) << c.value << ": " << r.out << r.err;
    }
}

// What the tool quotes of its command line reaches standard error as valid UTF-8: bytes that are
// no part of a character show as \xNN, characters stay as they are.
TEST_F(Tool, MessagesStayValidUtf8WhateverTheyQuote)
{
    NEEDS_PRODUCT();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--set",
          "gr\xFF"
          "ain\xC3\xA9=1",
          "--dump-instance"},
         "no parameter \"gr\\xFFain\xC3\xA9\""},
        {{"\xC0\xAF\xE2\x82.exr", "out.exr"}, "cannot read \\xC0\\xAF\\xE2\\x82.exr: "},
        {{"--set", "masterMix=\xED\xA0\x80", "--dump-instance"}, "\"\\xED\\xA0\\x80\" is not a number"},
    };
    for (const Case& c : cases) {
        const Result r = product(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        for (const char* raw : {"\xFF", "\xC0", "\xED\xA0"})
            EXPECT_FALSE(contains(r.err, raw)) << r.err;
    }
}
