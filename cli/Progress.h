// The progress of a sequence on standard error: frame, count, frames per
// second and time left. On a terminal one line is rewritten; otherwise (a
// log, a farm's capture) each frame writes a whole line.
#ifndef LUMBRA_CLI_PROGRESS_H
#define LUMBRA_CLI_PROGRESS_H

#include <chrono>
#include <string>

namespace lumbra::cli {

class Progress {
public:
    Progress(int total, bool terminal);
    // `frame` is done, the `done`th of the run.
    void frameDone(int frame, int done);
    // Ends a rewritten line before an error message is printed.
    void interrupt();
    // The text of one report, for `done` of the frames in `seconds`.
    static std::string line(int frame, int done, int total, double seconds);

private:
    int total_;
    bool terminal_, open_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace lumbra::cli

#endif
