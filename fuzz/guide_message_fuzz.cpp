// libFuzzer target for the guide window's message decoder: whatever arrives on the link, the
// decoder takes off exactly the bytes of the messages it returns, waits for more without touching
// the stream, or calls the stream broken; and it decodes the same messages however the bytes were
// split into reads. Never a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/help/GuideMessage.h"

using namespace lumbra::plugin::guide;

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Takes every complete message off the stream into `out`; false once the stream is broken.
bool drain(std::string& stream, std::vector<Message>& out)
{
    for (;;) {
        const std::string before = stream;
        Message m;
        switch (takeMessage(stream, m)) {
        case Decoded::Message: {
            // Exactly the message's bytes left the front of the stream, and they are its encoding.
            const std::string bytes = encodeMessage(m);
            require(!bytes.empty());
            require(before.size() == bytes.size() + stream.size());
            require(before.compare(0, bytes.size(), bytes) == 0);
            require(before.compare(bytes.size(), std::string::npos, stream) == 0);
            out.push_back(m);
            break;
        }
        case Decoded::NeedMore: require(stream == before); return true;
        case Decoded::Bad: return false;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is split into reads, as a socket may deliver it.
    const size_t chunk = size_t(data[0] % 16) + 1;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string whole = bytes;
    std::vector<Message> atOnce;
    const bool wholeOk = drain(whole, atOnce);

    std::string stream;
    std::vector<Message> piecewise;
    bool pieceOk = true;
    for (size_t at = 0; at < bytes.size() && pieceOk; at += chunk) {
        stream.append(bytes, at, chunk);
        pieceOk = drain(stream, piecewise);
    }
    // A broken stream is found at the same message either way; up to there both agree.
    require(wholeOk == pieceOk);
    require(atOnce == piecewise);
    if (wholeOk)
        require(whole == stream);

    // Whatever decodes encodes back to what was sent.
    for (const Message& m : atOnce) {
        std::string again = encodeMessage(m);
        Message back;
        require(takeMessage(again, back) == Decoded::Message && back == m && again.empty());
    }
    return 0;
}
