/*
 * Filters messages through one process-wide level, which setVerbosity changes and the other
 * functions read.
 */
#include "cli/Say.h"

#include <iostream>

namespace lumbra::cli {
namespace {

// Has no lock, so set it before other threads read it.
Verbosity g_verbosity = Verbosity::Normal;

}  // namespace

void setVerbosity(Verbosity v) { g_verbosity = v; }
Verbosity verbosity() { return g_verbosity; }

void note(const std::string& text)
{
    if (g_verbosity != Verbosity::Quiet)
        std::cerr << "lumbra-render: note: " << text << "\n";
}

void detail(const std::string& text)
{
    if (g_verbosity == Verbosity::Verbose)
        std::cerr << "lumbra-render: " << text << "\n";
}

}  // namespace lumbra::cli
