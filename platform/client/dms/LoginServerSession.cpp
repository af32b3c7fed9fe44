/*
 * Makes the two internal messages of a login session: the one that waits for the login's reply and
 * the one that reports a lost connection. Both carry the server id, by which the module finds the
 * session in its tables.
 */
#include "platform/client/dms/LoginServerSession.h"

#include <utility>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/protocol/live/AlarmMessages.h"

namespace VPSdk {

LoginServerSession::LoginServerSession(VPSDKEntityImpl* entity, VPSDKModule* module,
                                       const ServerAddressList& addresses, const std::string& serverId,
                                       int32_t userId, dsl::DNetEngine* engine, const char* label)
    : ListedServerSession(entity, module, addresses, serverId, userId, engine, label) {}

VPSDKMessagePtr LoginServerSession::CloseNotice() {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_SERVER_DIS_CONNECT);
  auto* body = msg->Body<ServerDisConnectMsg>();
  if (body == nullptr) return nullptr;
  BoundedCopy(body->m_serverId, ServerId().c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  return msg;
}

// The internal login message of the alarm servers serves every login server:
// it only carries the server id back to the module with the reply.
int32_t LoginServerSession::SendLogin(const std::string& serverId) {
  // LoginServerMdl::OnResponse recognises a login's reply by this body type and activates the
  // session under the id stored in it; without the message an accepted login would activate
  // nothing.
  VPSDKMessagePtr waiting = NewMessage(VPSDK_CMD_ADS_LOGIN);
  auto* body = waiting->Body<ADSLoginMsg>();
  if (body == nullptr) return -1;
  BoundedCopy(body->m_serverId, serverId.c_str());
  dsl::DRef<cfl::CFLMessageRequest> request = LoginRequest();
  if (!request) return -1;
  return SendAndWait(std::move(request), waiting.get());
}

// A subclass whose server takes another request overrides this; the waiting message stays the
// same.
dsl::DRef<cfl::CFLMessageRequest> LoginServerSession::LoginRequest() {
  return dsl::MakeRef<cfl::CFLLoginRequest>();
}

}  // namespace VPSdk
