// Small text outputs (looks, LUTs) written whole or not at all.
#pragma once

#include <string>

namespace lumbra::cli {

// Writes `text` to a dot-named temporary file beside `path`, flushes it to
// disk and renames it over `path`; on failure removes it and fills `error`.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace lumbra::cli
