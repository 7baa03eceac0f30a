// lumbra-render: renders images through the bundle with our host, or
// describes the plug-in.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include <iostream>
#include <new>

#include "cli/Describe.h"
#include "cli/Lists.h"
#include "cli/Options.h"
#include "cli/Render.h"
#include "cli/Session.h"
#include "cli/StandardOutput.h"

using namespace lumbra;

namespace {

// Under an address-space limit, every thread that allocates would otherwise reserve a malloc arena
// of its own (64 MB of address space each), so a run that fits by the frame check still ran out
// inside an encoder, whose error path is not safe to unwind through. Two arenas keep the address
// space close to what is really used.
void fitMallocToAnAddressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 2);
}

// The coders allocate their line and chunk buffers (up to about a megabyte each at UHD) per thread
// and per file. glibc raises its mmap threshold to the size of the largest block freed, so from the
// first file on those buffers come from the arenas, and once freed stay there: half a UHD frame of
// freed read buffers was still resident while the frame rendered. Above a fixed threshold every
// such buffer is mapped on its own and returned as it is freed. A threshold the user set in the
// environment is kept.
void returnLargeBlocksWhenFreed()
{
    constexpr int kMmapThreshold = 256 << 10;
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr)
        ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

// OpenImageIO links OpenCV, and with it the BLAS the machine has chosen. Where that is OpenBLAS it
// starts a thread per CPU as it loads, before main: the tool never calls BLAS, so they only add to
// the threads a farm task was given (--threads). OpenBLAS reads its thread count from the
// environment at load, so the tool runs itself once more with one, unless the user set another.
// Where it cannot (no /proc), it goes on with those threads.
void startWithoutBlasThreads(char** argv)
{
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr || ::dlsym(RTLD_DEFAULT, "openblas_get_num_threads") == nullptr)
        return;
    if (::setenv("OPENBLAS_NUM_THREADS", "1", 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
}

int runTool(int argc, char** argv)
try {
    startWithoutBlasThreads(argv);
    fitMallocToAnAddressSpaceLimit();
    returnLargeBlocksWhenFreed();
    cli::guardStandardError();
    std::string error;
    const auto options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "lumbra-render: " << error << "\n" << cli::usageText() << "(--help explains every option)\n";
        return 2;
    }
    if (options->help) {
        std::cout << cli::helpText();
        return 0;
    }
    if (options->version) {
        std::cout << cli::versionText();
        return 0;
    }
    cli::setVerbosity(options->verbosity);
    // Before the bundle loads: the plug-in takes its suites at load.
    if (const auto profile = host::hostProfileNamed(options->hostProfile))
        host::setHostProfile(*profile);
    cli::Session session;
    if (!cli::openSession(options->bundle, session, error)) {
        std::cerr << "lumbra-render: " << error << "\n";
        return 2;
    }
    cli::detail("loaded " + session.bundle->path());
    if (options->list)
        return cli::printList(std::cout, *session.plugin, *options->list);
    if (options->describe) {
        std::vector<std::string> contexts;
        for (const std::string& c : session.plugin->contexts())
            if (!options->context || cli::shortContextName(c) == *options->context)
                contexts.push_back(c);
        if (contexts.empty()) {
            std::cerr << "lumbra-render: the plug-in does not support the " << options->context.value_or("")
                      << " context\n";
            return 2;
        }
        for (const std::string& c : contexts)
            if (OfxStatus s = session.plugin->describeInContext(c)) {
                std::cerr << "lumbra-render: describing the " << cli::shortContextName(c) << " context failed (status "
                          << s << ")\n";
                return 1;
            }
        cli::writeDescription(std::cout, *session.plugin, contexts, options->json);
        for (const host::RejectedCall& c : host::rejectedCalls())
            std::cerr << "lumbra-render: warning: the host refused " << host::describe(c) << "\n";
        for (const host::ExtensionUse& u : host::extensionUses())
            std::cerr << "lumbra-render: note: the effect set " << host::describe(u) << "\n";
        return 0;
    }
    return cli::run(*options, session);
} catch (const std::bad_alloc&) {
    // Frames report their own size; this is what is left: the bundle, the instance, the edits.
    std::cerr << "lumbra-render: not enough memory\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) { return cli::closeStandardOutput(runTool(argc, argv)); }
