// Numbered file names: "%04d" (or "%d") takes the frame number, "%%" is a
// percent sign. hasFramePattern tells whether a name has such a field.
#ifndef LUMBRA_CLI_FRAME_NAMES_H
#define LUMBRA_CLI_FRAME_NAMES_H

#include <string>

namespace lumbra::cli {

bool hasFramePattern(const std::string& pattern);
std::string frameFileName(const std::string& pattern, int frame);

}  // namespace lumbra::cli

#endif
