// What the tool tells the user on standard error, by verbosity: errors and
// warnings always, notes and progress unless --quiet, details with --verbose.
#ifndef LUMBRA_CLI_SAY_H
#define LUMBRA_CLI_SAY_H

#include <string>

namespace lumbra::cli {

enum class Verbosity { Quiet, Normal, Verbose };

void setVerbosity(Verbosity v);
Verbosity verbosity();

// One line "lumbra-render: note: TEXT", unless quiet.
void note(const std::string& text);
// One line "lumbra-render: TEXT", only when verbose.
void detail(const std::string& text);

}  // namespace lumbra::cli

#endif
