#pragma once
// `DMSClientMdl`: the client core's module for the platform's
// device-management (DMS) servers. The server manager makes one with
// RegisterDMSClientModule's maker, tells it its servers through server-change
// notices and forwards every device-scoped request with the target server's
// id written into the body. Over the listed-server module's tables (every
// session; the confirmed ones, through which requests are routed; the pending
// ones, waiting for a connection or for the "cuConnectToDMS" confirmation),
// heartbeat and reconnect pass it confirms its sessions, answers the waiting
// requests from the server replies and turns what the servers push into
// notices for the callback module (DMSPushes).
//
// Ownership: the entity's server manager holds the module; the module holds
// its sessions by counted reference and keeps a plain pointer to the entity,
// which outlives it. Threads: every handler runs on the module's worker
// ("DMSMdl"); OnTimer (timer thread) and the sessions' socket events only
// post.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/client/dms/DMSPushes.h"
#include "platform/client/dms/ListedServerMdl.h"

namespace VPSdk {

// Installs the DMS module's maker (and the message families it decodes).
// Call once before creating entities.
void RegisterDMSClientModule();

class DMSClientMdl : public ListedServerMdl {
 public:
  static constexpr const char* kQueueName = "DMSMdl";
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's HTTP status
  static constexpr int32_t kRefusedOther = 66;
  static constexpr int32_t kNoServer = 19;
  static constexpr int32_t kNotServed = 50;

  DMSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t clientId);
  ~DMSClientMdl() override;

  // The server manager hands over the central-management login's user name,
  // which the sessions send as "clientname".
  void SetServerId(const char* userName) override;

  // The request types the module sends on, each to its operation: the
  // requests asked of every session, the PTZ builders and the feature tables.
  static std::vector<int32_t> ServedRequestTypes();

  // Observers (any thread).
  bool IsConfirmed(const std::string& serverId) { return IsActive(serverId); }
  bool IsPending(const std::string& serverId) { return IsWaiting(serverId); }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;
  // A device-management server stays until it changes.
  bool DropsRemovedServers() const override { return false; }

 private:
  using DmsSessionPtr = dsl::DRef<DMSClientSession>;

  DmsSessionPtr Confirmed(const std::string& serverId);
  std::vector<DmsSessionPtr> AllConfirmed();

  // Confirmation and lost connections.
  void OnConnectToDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  void QueryNvrAlarmIpcStatus(DMSClientSession& session);
  void OnConnectionLost(VPSDKMessage* msg);
  // Decoded messages (5106).
  void HandlePduDataNotify(NetSessionOnPduMsg* notice);
  void OnReply(cfl::CFLMessage* reply, const char* body, int32_t bodyLength);
  void AnswerRefusal(cfl::CFLMessage* reply, int32_t status, VPSDKMessage* waiting);
  void PostToCallback(VPSDKMessage* msg);
  // 243: the NVR channel-status query on every confirmed session.
  int32_t QueryNvrOnEverySession(VPSDKMessage* msg);
  // 241 and 244, a copy the server manager hands every module and gathers:
  // the query runs on every confirmed session and msg waits for the replies
  // (the first answers it); with no session confirmed msg is answered 50 at
  // once, with nothing sent the last session's code.
  void AskEverySession(VPSDKMessage* msg);

  const int32_t m_clientId;
  std::string m_clientName;  // worker-owned once the queue runs
  DMSPushes m_pushes;
};

}  // namespace VPSdk
