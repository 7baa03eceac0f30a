// The end of what the tool prints: standard output flushed and closed, and a failure of either
// reported, so that a listing cut short by a full disk or a closed descriptor is not success.
#ifndef LUMBRA_CLI_STANDARD_OUTPUT_H
#define LUMBRA_CLI_STANDARD_OUTPUT_H

namespace lumbra::cli {

// The exit status to end with: `status`, or 3 (with a message on standard error) when anything
// written to standard output did not reach it.
int closeStandardOutput(int status);

}  // namespace lumbra::cli

#endif
