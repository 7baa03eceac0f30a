// What the plug-in sends the guide window program: one (title, text, icon path) per message.
//
// A message is its body length as four bytes, least significant first, then the body: each of
// the three strings as its own four-byte length and its bytes. Nothing else crosses the link.
#ifndef LUMBRA_PLUGIN_HELP_GUIDE_MESSAGE_H
#define LUMBRA_PLUGIN_HELP_GUIDE_MESSAGE_H

#include <cstddef>
#include <string>

namespace lumbra::plugin::guide {

struct Message {
    std::string title, text, iconPath;
    bool operator==(const Message&) const = default;
};

// Far above any guide text; a length beyond it means the stream is not ours.
inline constexpr size_t kMaxMessageBytes = size_t(1) << 20;

// The bytes of one message; empty when it would exceed kMaxMessageBytes.
std::string encodeMessage(const Message& m);

enum class Decoded { Message, NeedMore, Bad };

// Takes the first complete message off the front of `stream` into `out`. NeedMore leaves the
// stream as it was; Bad means the stream is broken (too long or inconsistent) and should be
// dropped.
Decoded takeMessage(std::string& stream, Message& out);

}  // namespace lumbra::plugin::guide

#endif
