#pragma once
// The device-management features sent as message classes of their own
// families: the PTZ cruise and alarm-output control, the lens's focus and
// zoom, an alarm raised by the client, intelligent tracking, IVS rules, a
// person count query (start, pages, stop), OSD settings, device
// configuration and remote snapshots, the disc burners (list, burn header,
// control, disc state, files to burn, record formats) and encode plans, the
// face library and searches, and the alarm host's control. Each row builds
// its request from the message body, sends it and keeps the message waiting;
// the replies of their opcodes are read here.
//
// Plain functions; the module's worker calls them.
#include <cstdint>
#include <functional>
#include <vector>

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class DMSClientSession;
class VPSDKMessage;

bool ServesFamilyRequest(int32_t type);
// Every type of the rows, in order.
std::vector<int32_t> FamilyRequestTypes();
// 0 sent and waiting; 9 the body's channel does not resolve; else the send's code.
int32_t SendFamilyRequest(DMSClientSession& session, VPSDKMessage* msg);
// A successful reply of one of these requests: true when handled (answered,
// or deliberately turned into a notice through post).
// body: the reply's separately collected body, or null.
bool OnFamilyReply(cfl::CFLMessage* reply, const char* body, int32_t length, VPSDKMessage* waiting,
                   const std::function<void(VPSDKMessage*)>& post);

}  // namespace VPSdk
