/*
 * Reports a run's progress on standard error from the count of finished frames and the time since
 * construction. On a terminal it remembers whether the line is still unfinished, so that interrupt
 * can end it before other text is printed.
 */
#include "cli/Progress.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/Say.h"

namespace lumbra::cli {

Progress::Progress(int total, bool terminal)
    : total_(total), terminal_(terminal), start_(std::chrono::steady_clock::now())
{
}

std::string Progress::line(int frame, int done, int total, double seconds)
{
    // 4 of 10 frames in 8 s make 0.5 fps, so the other 6 take 12 s, shown as "0:12 left". With no
    // time elapsed both are 0.
    const double fps = seconds > 0 ? done / seconds : 0;
    const long left = fps > 0 ? std::lround((total - done) / fps) : 0;
    char buf[160];
    // `total` must not be 0, as the percentage divides by it.
    std::snprintf(buf, sizeof buf, "frame %d (%d/%d, %d%%), %.2f fps, %ld:%02ld left", frame, done, total,
                  int(100LL * done / total), fps, left / 60, left % 60);
    return buf;
}

void Progress::frameDone(int frame, int done)
{
    if (verbosity() == Verbosity::Quiet)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string text = "lumbra-render: " + line(frame, done, total_, seconds);
    if (terminal_) {
        std::cerr << "\r" << text << "\033[K" << (done == total_ ? "\n" : "") << std::flush;
        // The last frame has ended its own line.
        open_ = done != total_;
    } else {
        std::cerr << text << "\n";
    }
}

void Progress::interrupt()
{
    if (open_)
        std::cerr << "\n";
    open_ = false;
}

}  // namespace lumbra::cli
