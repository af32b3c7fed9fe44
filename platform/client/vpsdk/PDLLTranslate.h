#pragma once
// The message translation: what the client makes of each finished platform
// message the client core delivers (a reply to a request of this client, or a
// notice the platform pushed). It keeps what the message leaves behind and
// posts the client event the message type calls for; the handle's event
// queue then wakes the waiting caller or calls the user's callback.
//
// The table of handled types is data (PDLLTranslate.cpp); the function
// decides only, touching nothing but the sink, so a test hands it a body and
// reads what it posted. Runs on the client core's callback thread, one
// message at a time.
#include <cstdint>

#include "platform/client/vpsdk/PDLLEvents.h"

namespace VPSdk {
class VPSDKCBMessage;
}

namespace VPSdk::pdll {

// Result code of a session-broken notice for the waiter of that session.
constexpr int32_t kRtspDisconnectResult = 70;

// Translates one message into sink. Always 0 (the caller does not act on it).
int32_t TranslateMessage(const VPSDKCBMessage& body, IPDLLEventSink& sink);

}  // namespace VPSdk::pdll
