#include "platform/client/dms/LoginServerMdl.h"

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpHeartbeat = 43;
constexpr int32_t kOpJson = 2215;

int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
  return response ? response->statusCode : 0;
}

}  // namespace

LoginServerMdl::LoginServerMdl(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, const char* label,
                               int32_t userId)
    : ListedServerMdl(kind, entity, engine, label), m_userId(userId) {}

LoginServerMdl::LoginSessionPtr LoginServerMdl::ServingSession(int32_t* failure) {
  // Every session of a login module is a LoginServerSession (MakeSession).
  LoginSessionPtr session(static_cast<LoginServerSession*>(FirstActive().get()));
  if (!session) *failure = NoSessionResult();
  else if (!session->LoggedIn()) *failure = UnflaggedSessionResult();
  else return session;
  return LoginSessionPtr();
}

int32_t LoginServerMdl::DealWithSendJson(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  LoginSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  const WaitingLink link = session->Link();
  // A document that did not go out (its connection went under it) waits
  // for nothing: its caller hears so at once.
  if (const int32_t rc = session->DealWithSendJson(msg); rc != 0) return rc;
  AddWaitingMsg(msg->GetInnerMsg()->m_sequence, msg, JsonTransportOperation(), link);
  return 0;
}

int32_t LoginServerMdl::DealWithSendData(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  LoginSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  return session->DealWithSendData(msg);
}

void LoginServerMdl::OnResponse(cfl::CFLMessage* reply, const char* body, int32_t bodyLength) {
  // A reply names the request it answers: another operation's under a
  // request's sequence is no answer to it (a login's neither: its session
  // keeps waiting for the reconnect tick, as after a refusal), and no reader
  // sees it.
  if (VPSDKMessagePtr unpaired = TakeUnpairedWaiting(reply->sequence, reply->operation)) {
    AnswerUnreadReply(unpaired.get());
    return;
  }
  if (reply->operation == kOpHeartbeat) return;
  const int32_t status = StatusOf(reply);
  const bool ok = status >= 200 && status <= 299;
  // A refused JSON document is answered as the module answers a refusal,
  // below: its document is no answer to the request.
  if (reply->operation == kOpJson && ok) {
    OnGeneralJsonPdu(reply, body);
    return;
  }
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(reply->sequence), &waiting) != 0 || !waiting) return;
  // The login's reply is known by its waiting message (each kind of server
  // takes its own login request, see LoginServerSession::LoginRequest).
  auto* login = waiting->Body<ADSLoginMsg>();
  if (login == nullptr) {
    OnReply(reply, waiting.get(), status, ok, body, bodyLength);
    return;
  }
  // The login message has no sender: a refusal leaves the session waiting
  // for the reconnect tick. The heartbeat runs before the session shows as
  // logged in.
  if (!ok) return;
  SessionPtr active = Activate(login->m_serverId);
  if (!active) return;
  auto* session = static_cast<LoginServerSession*>(active.get());
  session->SetLoggedIn(true);
  OnLoggedIn(*session);
}

}  // namespace VPSdk
