// The link's messages: what goes in comes out, byte for byte, whatever the reads cut it into;
// a stream that is not ours is refused.
#include <gtest/gtest.h>

#include <string>

#include "plugin/help/GuideMessage.h"

namespace {

using namespace lumbra::plugin::guide;

// Frames three messages into one stream and feeds it to takeMessage in pieces of 1, 3 and 4096
// bytes, then whole. Small steps split the lengths themselves; the whole stream makes one read
// carry three messages.
TEST(GuideMessage, RoundTripThroughAnyCut)
{
    // The explicit length 9 keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after the line feed.
    const Message a{"\xE2\x91\xA2 Film Stock & Grain", std::string("line\n\0two", 9), "/icons/i.png"};
    const Message b{"", "", ""};
    const Message c{"T", std::string(70000, 'x'), ""};
    const std::string stream = encodeMessage(a) + encodeMessage(b) + encodeMessage(c);
    for (size_t step : {size_t(1), size_t(3), size_t(4096), stream.size()}) {
        std::string pending;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += step) {
            pending.append(stream, at, step);
            Message m;
            Decoded d;
            // One read can complete several messages, so takeMessage is called until it stops
            // giving them. It removes what it decodes from pending and leaves a partial message
            // there for the next read.
            while ((d = takeMessage(pending, m)) == Decoded::Message)
                got.push_back(m);
            ASSERT_EQ(d, Decoded::NeedMore) << "step " << step;
        }
        ASSERT_EQ(got.size(), 3u) << "step " << step;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_EQ(got[2], c);
        EXPECT_TRUE(pending.empty());
    }
}

TEST(GuideMessage, BrokenStreamsAreRefused)
{
    // Writes n as four bytes, lowest first: 12 becomes 0C 00 00 00.
    auto withLength = [](uint32_t n) {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s.push_back(char((n >> (8 * i)) & 0xFF));
        return s;
    };
    const std::string good = encodeMessage({"a", "b", "c"});
    struct Case {
        const char* what;
        std::string stream;
    };
    // A body starts with three four-byte lengths, so 12 is the least it can announce. The last
    // case announces 13, its fields use 12, and the x is left over.
    const Case cases[] = {
        {"longer than the limit", withLength(uint32_t(kMaxMessageBytes + 1))},
        {"shorter than three lengths", withLength(8) + std::string(8, '\0')},
        {"a field running past the body", withLength(12) + withLength(100) + withLength(0) + withLength(0)},
        {"bytes left over after the fields", withLength(13) + withLength(0) + withLength(0) + withLength(0) + "x"},
    };
    for (const Case& c : cases) {
        // A good message follows the broken one, so a decoder that skipped ahead to it would
        // return Message and fail the test.
        std::string s = c.stream + good;
        Message m;
        EXPECT_EQ(takeMessage(s, m), Decoded::Bad) << c.what;
    }
    // The text alone fills the limit, so the three lengths push the body past it; an empty string
    // reports that.
    EXPECT_TRUE(encodeMessage({"", std::string(kMaxMessageBytes, 'x'), ""}).empty()) << "too big to send";
}

}  // namespace
