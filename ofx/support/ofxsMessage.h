// Message kinds and replies of the host's message suite.
#ifndef LUMBRA_OFXS_MESSAGE_H
#define LUMBRA_OFXS_MESSAGE_H

namespace OFX {
namespace Message {

// The order is part of the API (Message comes before Warning).
enum MessageTypeEnum { eMessageFatal, eMessageError, eMessageMessage, eMessageWarning, eMessageLog, eMessageQuestion };

enum MessageReplyEnum { eMessageReplyOK, eMessageReplyYes, eMessageReplyNo, eMessageReplyFailed };

}  // namespace Message
}  // namespace OFX

#endif
