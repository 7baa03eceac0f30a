// The tool's standard streams: standard output flushed and closed at the end, a failure of either
// reported, so that a listing cut short by a full disk or a closed descriptor is not success; and
// standard error kept to valid UTF-8.
#ifndef LUMBRA_CLI_STANDARD_OUTPUT_H
#define LUMBRA_CLI_STANDARD_OUTPUT_H

namespace lumbra::cli {

// From now on standard error carries only valid UTF-8: a byte of a path, a name or a value the
// user gave that is no part of a UTF-8 character shows as \xNN. Messages quote what they were
// given, and a terminal or a log reader must still be able to read them.
void guardStandardError();

// The exit status to end with: `status`, or 3 (with a message on standard error) when anything
// written to standard output did not reach it.
int closeStandardOutput(int status);

}  // namespace lumbra::cli

#endif
