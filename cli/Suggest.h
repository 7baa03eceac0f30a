// "Did you mean" for names typed by hand: parameters, option texts, options.
#ifndef LUMBRA_CLI_SUGGEST_H
#define LUMBRA_CLI_SUGGEST_H

#include <string>
#include <vector>

namespace lumbra::cli {

// Up to three candidates nearest to `word` (case-insensitive edit distance,
// or `word` contained in them), nearest first; empty when none is close.
std::vector<std::string> nearestNames(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean \"a\" or \"b\"?" for the nearest names, or "".
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace lumbra::cli

#endif
