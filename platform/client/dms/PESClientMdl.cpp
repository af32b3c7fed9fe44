#include "platform/client/dms/PESClientMdl.h"

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpHeartbeat = 43;
constexpr int32_t kOpLogin = 318;
constexpr int32_t kOpJson = 2215;

int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
  return response ? response->statusCode : 0;
}

}  // namespace

void RegisterPESClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes (the login)
  cfl::registerAlarmOperations();  // the alarm-host setting
  RegisterModuleMaker(VPSDK_MODULE_KIND_PES, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<PESClientMdl>(entity, engine, userId));
  });
}

PESClientMdl::PESClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId)
    : ListedServerMdl(VPSDK_MODULE_KIND_PES, entity, engine, "PES"), m_userId(userId) {
  SetName(kQueueName);
}

PESClientMdl::~PESClientMdl() { Stop(); }

ListedServerMdl::SessionPtr PESClientMdl::MakeSession(const std::string& serverId, const ServerAddressList& addresses) {
  return SessionPtr(dsl::MakeRef<PESClientSession>(m_entity, this, addresses, serverId, m_userId, NetEngine()));
}

// ---- Requests --------------------------------------------------------------------------------

PESClientMdl::PesSessionPtr PESClientMdl::ServingSession(int32_t* failure) {
  // Every session of this module is a PESClientSession (MakeSession).
  PesSessionPtr session(static_cast<PESClientSession*>(FirstActive().get()));
  if (session && session->LoggedIn()) return session;
  *failure = VPSDK_RET_NO_MODULE;
  return PesSessionPtr();
}

int32_t PESClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The other peripheral types, and a device's reboot, name no request the
  // server takes.
  if (body->m_cmd != VPSDK_CMD_SET_A_HOST) return kNotServed;
  int32_t failure = 0;
  PesSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  return session->HandleSetAlarmHost(msg);
}

int32_t PESClientMdl::DealWithSendJson(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  PesSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  session->DealWithSendJson(msg);
  AddWaitingMsg(msg->GetInnerMsg()->m_sequence, msg);
  return 0;
}

int32_t PESClientMdl::DealWithSendData(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  PesSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  return session->DealWithSendData(msg);
}

// ---- Notices and replies ---------------------------------------------------------------------

int32_t PESClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  if (DealWithSharedNotify(body)) return 0;
  if (body->m_cmd == VPSDK_CMD_NET_SESSION_ON_PDU) {
    auto* notice = static_cast<NetSessionOnPduMsg*>(body);
    cfl::CFLMessage* pdu = notice->GetPdu();
    if (pdu != nullptr && pdu->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) {
      OnResponse(pdu, notice->m_body.data ? notice->m_body.data.get() : nullptr);
    }
  } else if (body->m_cmd == VPSDK_CMD_SERVER_DIS_CONNECT) {
    Deactivate(static_cast<ServerDisConnectMsg*>(body)->m_serverId);
  }
  return 0;
}

void PESClientMdl::OnResponse(cfl::CFLMessage* reply, const char* body) {
  if (reply->operation == kOpHeartbeat) return;
  if (reply->operation == kOpJson) {
    OnGeneralJsonPdu(reply, body);
    return;
  }
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(reply->sequence), &waiting) != 0 || !waiting) return;
  const int32_t status = StatusOf(reply);
  const bool ok = status >= 200 && status <= 299;
  if (reply->operation == kOpLogin) {
    // The login message has no sender: a refusal leaves the session waiting
    // for the reconnect tick.
    auto* login = waiting->Body<ADSLoginMsg>();
    if (!ok || login == nullptr) return;
    SessionPtr active = Activate(login->m_serverId);
    if (active) static_cast<PESClientSession*>(active.get())->SetLoggedIn(true);
    return;
  }
  waiting->Reply(ok ? 0 : kRefusedBase + status);
}

}  // namespace VPSdk
