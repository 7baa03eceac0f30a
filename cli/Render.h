// Everything lumbra-render does after loading the bundle, apart from --describe.
#ifndef LUMBRA_CLI_RENDER_H
#define LUMBRA_CLI_RENDER_H

#include <ostream>
#include <string>

#include "cli/Options.h"
#include "cli/Session.h"

namespace lumbra::cli {

// Returns the exit status: 0 done, 1 render failed (or memory ran out), 2 bad arguments or
// unreadable input, 3 an output could not be written.
int run(const Options& options, Session& session);

}  // namespace lumbra::cli

#endif
