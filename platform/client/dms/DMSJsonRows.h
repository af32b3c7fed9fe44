#pragma once
// The device-management features that travel as JSON: the caller's own
// documents and the fisheye and court-snapshot methods over the general JSON
// transport ("generalJsonTransport", whose replies the module base answers),
// and the record-plan, voice, DVD, screen-composition, matrix and broadcast
// commands over the device-management JSON channel ("generalJsonForDMS",
// a "_head" with the command and device id, "common" with the channel and
// "request"), whose replies are read here by the waiting request's type.
//
// Plain functions; the module's worker calls them.
#include <cstdint>
#include <vector>

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class DMSClientSession;
class VPSDKMessage;

// 73: the caller's JSON text is no JSON object.
constexpr int32_t kJsonTextRefused = 73;

bool ServesJsonRequest(int32_t type);
// Every type of the rows, in order.
std::vector<int32_t> JsonRequestTypes();
// Builds and sends the request of the message's type and keeps it waiting:
// 0 sent, 73 a caller's text that is no JSON object, otherwise the send's code.
int32_t SendJsonRequest(DMSClientSession& session, VPSDKMessage* msg);
// A successful reply on the device-management JSON channel: a document that
// does not parse is answered "reply unreadable" at once, whatever the type;
// the types that read it are answered 0, the others are left unanswered.
void OnDmsJsonReply(cfl::CFLMessage* reply, const char* body, int32_t length, VPSDKMessage* waiting);

}  // namespace VPSdk
