#pragma once
// `CMSOutgoing`: what one request step of a table-driven family of the
// central-management client hands to the send, and the one send every such
// family shares. A step builds either a request of its message class (with
// a body built apart when the class carries attached data), or names the
// operation and builds the body itself (sent with the registry's stand-in
// class), or a general JSON text. The send keeps the message waiting under
// a fresh sequence; its code is the message's answer when it is not 0.
//
// Threads: the module's worker.
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSContext.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace VPSdk {

struct CMSOutgoing {
  dsl::DRef<cfl::CFLMessageRequest> request;
  std::string body;           // sent apart from the head when not empty
  const char* raw = nullptr;  // an operation sent with the registry's own class
  bool json = false;          // body is a general JSON transport text (packed when long)
  bool unanswered = false;    // request awaits no reply: msg is answered 0 once it is sent
};

// Sends out and keeps msg waiting (or, for a request that awaits no reply,
// answers it 0 once sent); 0, or the send's code (52 when the step built
// nothing). withAddress: the start line names the server.
int32_t SendOutgoing(const CMSContext& context, VPSDKMessage* msg, CMSOutgoing& out, bool withAddress);

}  // namespace VPSdk
