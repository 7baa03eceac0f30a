/*
 * Packs a message into length-prefixed bytes and takes it apart again from a stream that may hold
 * part of one message or several. Both directions walk the three fields in the same order, which
 * must stay equal on both sides.
 */
#include "plugin/help/GuideMessage.h"

#include <cstdint>

namespace lumbra::plugin::guide {
namespace {

void putLength(std::string& out, size_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((n >> (8 * i)) & 0xFF));
}

uint32_t getLength(const std::string& s, size_t at)
{
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return n;
}

}  // namespace

std::string encodeMessage(const Message& m)
{
    // 12 is the three four-byte field lengths, so a message with empty strings still has a body of
    // 12.
    const size_t body = 12 + m.title.size() + m.text.size() + m.iconPath.size();
    if (body > kMaxMessageBytes)
        return {};
    std::string out;
    out.reserve(4 + body);
    putLength(out, body);
    for (const std::string* field : {&m.title, &m.text, &m.iconPath}) {
        putLength(out, field->size());
        out += *field;
    }
    return out;
}

Decoded takeMessage(std::string& stream, Message& out)
{
    if (stream.size() < 4)
        return Decoded::NeedMore;
    const size_t body = getLength(stream, 0);
    if (body > kMaxMessageBytes || body < 12)
        return Decoded::Bad;
    if (stream.size() < 4 + body)
        return Decoded::NeedMore;
    size_t at = 4;
    const size_t end = 4 + body;
    Message m;
    for (std::string* field : {&m.title, &m.text, &m.iconPath}) {
        if (end - at < 4)
            return Decoded::Bad;
        const size_t n = getLength(stream, at);
        at += 4;
        // Comparing with the bytes left, rather than adding n to at, cannot overflow.
        if (n > end - at)
            return Decoded::Bad;
        field->assign(stream, at, n);
        at += n;
    }
    if (at != end)
        return Decoded::Bad;
    // Stream and out change only here, after every field has fitted exactly.
    stream.erase(0, end);
    out = std::move(m);
    return Decoded::Message;
}

}  // namespace lumbra::plugin::guide
