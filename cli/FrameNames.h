// Numbered file names: "%04d" (or "%d") or a run of '#' ("####") takes the
// frame number, zero-padded to the width given; "%%" is a percent sign. The
// first field is the frame field. Widths run up to kMaxFrameDigits.
#ifndef LUMBRA_CLI_FRAME_NAMES_H
#define LUMBRA_CLI_FRAME_NAMES_H

#include <string>

namespace lumbra::cli {

inline constexpr int kMaxFrameDigits = 9;

// False with `error` when the name has a frame field wider than kMaxFrameDigits.
bool checkFramePattern(const std::string& pattern, std::string& error);
bool hasFramePattern(const std::string& pattern);
std::string frameFileName(const std::string& pattern, int frame);

}  // namespace lumbra::cli

#endif
