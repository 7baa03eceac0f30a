// The frames of --frames: ranges, lists and steps, as a farm manager splits a job
// ("1001,1003-1010,1-100x2"). Each item is a frame N, a range A-B, or a range with a step A-BxS
// (A, A+S, ... up to B). Frames may be negative ("-5--1").
#ifndef LUMBRA_CLI_FRAME_LIST_H
#define LUMBRA_CLI_FRAME_LIST_H

#include <optional>
#include <string>
#include <vector>

namespace lumbra::cli {

// The most frames one run takes, so that a typing slip ("1-1000000000") is an error, not a wait.
inline constexpr long long kMaxListedFrames = 10000000;

// The frames in ascending order, each once; nullopt with `error` naming the item that is wrong.
std::optional<std::vector<int>> parseFrameList(const std::string& text, std::string& error);

}  // namespace lumbra::cli

#endif
