// Login, heartbeat and logout of the CMS module.
#include <cstring>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/SessionMessages.h"

namespace VPSdk {

// Takes a login through one or two request steps, then sets up the session, and tears it down on
// logout. The Handle methods connect, store the credentials and pass the message to SendLoginStep;
// the server's reply reaches OnLoginReply, where m_login decides whether the same message goes
// round again for another step, is accepted or is answered with an error. m_loginSeq is the
// sequence of the step in flight, 0 when there is none, and m_loggedIn turns true on acceptance.
// The stored credentials are guarded by m_directMutex and let PostReconnectLogin enter the same
// path again.
void CMSClientMdl::StoreCredentials(const LoginMsg& body, bool takeLoginType) {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  SetServerAddress(body.m_cmsAddr, body.m_port);
  m_credentials.userName = body.m_userName;
  m_credentials.password = body.m_password;
  if (takeLoginType) m_credentials.loginType = body.m_loginType;
  m_credentials.phoneNumber = body.m_phoneNumber;
  m_credentials.imei = body.m_imei;
  m_credentials.phoneType = body.m_phoneType;
  m_credentials.phoneMac = body.m_phoneMac;
}

void CMSClientMdl::DropPendingLogins() {
  // The login waiting for the server's reply is superseded: released without
  // an answer.
  if (m_loginSeq != 0) TakeWaitingMsg(static_cast<int32_t>(m_loginSeq), nullptr);
  // With zero here an acceptance that still arrives for the old login is ignored by
  // OnLoginResponse.
  m_loginSeq = 0;
}

// Starts a login with the first step. A return of 0 means that the request went out and
// OnLoginReply continues, or that a stale reconnection was dropped; the other codes end the
// attempt here.
int32_t CMSClientMdl::HandlePreLogin(VPSDKMessage* msg) {
  auto* body = msg->Body<LoginMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (m_loggedIn.load()) return VPSDK_RET_ALREADY_LOGGED_IN;
  // A reconnection attempt still queued when a logout ended the loop is
  // dropped: the user logged out.
  if (msg->ReturnStackTop() == this && !m_reconnectRunning.load()) return 0;
  DropPendingLogins();
  // Connecting comes before StoreCredentials, so a failed attempt leaves the credentials kept for
  // a reconnection as they were.
  if (Connect(body->m_cmsAddr, body->m_port) != 0) {
    m_login.Reset();
    return VPSDK_RET_CONNECT_FAILED;
  }
  StoreCredentials(*body, true);
  return SendLoginStep(msg, LoginStep::kFirst);
}

int32_t CMSClientMdl::HandleLogin(VPSDKMessage* msg) {
  auto* body = msg->Body<LoginMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (!m_login.plainAllowed() || m_login.digestSucceeded()) {
    // The password would travel in clear: only where the settings allow it,
    // and never once this client has proved it can use the digest.
    DSL_LOG_WARN("[PSDK] CMSClientMdl plain login refused");
    m_login.Reset();
    return kServerRefusalBase + kStatusPlainWanted;
  }
  if (m_loggedIn.load()) {
    DSL_LOG_INFO("CMSClientMdl::AlreadyLogin bLogin:%d", 1);
    return VPSDK_RET_ALREADY_LOGGED_IN;
  }
  if (Connect(body->m_cmsAddr, body->m_port) != 0) {
    DSL_LOG_ERR("ConnectServer faild! ip=%s,port=%d", body->m_cmsAddr, body->m_port);
    m_login.Reset();
    return VPSDK_RET_CONNECT_FAILED;
  }
  StoreCredentials(*body, true);
  return SendLoginStep(msg, LoginStep::kPlain);
}

// Second step with the digest, reached when OnLoginReply posts the message again. It relies on
// m_login still holding the realm and nonce of the first reply, which SendLoginStep puts into the
// request.
int32_t CMSClientMdl::HandleLoginWithEncryption(VPSDKMessage* msg) {
  auto* body = msg->Body<LoginMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (m_loggedIn.load()) return VPSDK_RET_ALREADY_LOGGED_IN;
  if (Connect(body->m_cmsAddr, body->m_port) != 0) {
    m_login.Reset();
    return VPSDK_RET_CONNECT_FAILED;
  }
  // The login type stays the one of the first step.
  StoreCredentials(*body, false);
  return SendLoginStep(msg, LoginStep::kDigest);
}

int32_t CMSClientMdl::SendLoginStep(VPSDKMessage* msg, LoginStep step) {
  const uint32_t seq = NextSequence();
  // Set before sending: OnLoginResponse drops an acceptance that finds zero here.
  m_loginSeq = seq;
  auto request = dsl::MakeRef<cfl::CFLCULoginRequest>();
  {
    // The lock covers the reading of the credentials and the local address list, and is released
    // before the send.
    dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
    FillLoginRequest(*request, step, m_credentials, m_login.realm(), m_login.nonce(), m_localAddressList);
  }
  const int32_t rc = SendAndWait(std::move(request), msg, seq, true);
  // A failed send leaves no login in flight and makes m_login start over, so the next attempt
  // begins with a clean first step.
  if (rc != 0) {
    m_loginSeq = 0;
    m_login.Reset();
    return rc;
  }
  if (step == LoginStep::kFirst) {
    m_login.FirstStepSent();
  } else {
    m_login.SecondStepSent(step);
  }
  return 0;
}

// Continues a login when the reply to its last step is in. The waiting message is either posted
// again with another command, which gives no answer yet, or answered here or in OnLoginResponse.
void CMSClientMdl::OnLoginReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* body = waiting->Body<LoginMsg>();
  auto* response = dynamic_cast<cfl::CFLCULoginResponse*>(reply);
  auto* http = dynamic_cast<cfl::HTTPResponse*>(&reply->pdu());
  if (body == nullptr || http == nullptr) return;
  const int32_t status = http->statusCode;
  // A refusal is just logged at this point, since m_login may turn it into a second step instead
  // of an error.
  if (status < 200 || status > 299) {
    DSL_LOG_INFO("[PSDK] CMSClientMdl::onMessage error nResult[%d] at operation[%u]", status,
                 static_cast<unsigned>(reply->operation));
  }
  // A reply that is not a login response still counts by its status; realm and nonce are then
  // empty.
  const LoginDecision decision = m_login.OnReply(status, response ? response->realm : std::string(),
                                                 response ? response->nonce : std::string());
  switch (decision.action) {
    case LoginAction::kSendDigest:
      // The same message goes round again under a new command, so its body carries address and
      // credentials to the next step.
      body->m_cmd = VPSDK_CMD_LOGIN_ENCRYPTED;
      waiting->Post(this, this, 0);
      return;
    case LoginAction::kSendPlain:
      body->m_cmd = VPSDK_CMD_LOGIN_PLAIN;
      waiting->Post(this, this, 0);
      return;
    case LoginAction::kAccept:
      OnLoginResponse(reply, waiting);
      return;
    case LoginAction::kAnswer:
      // Ends the login but keeps the connection, unlike the next case, which also disconnects and
      // clears the trees before answering.
      m_loginSeq = 0;
      waiting->Reply(decision.answer);
      return;
    case LoginAction::kResetAndAnswer:
      ResetLoginState();
      waiting->Reply(decision.answer);
      return;
    case LoginAction::kNothing:
      return;
  }
}

void CMSClientMdl::OnLoginResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  DSL_LOG_INFO("[PSDK] CMSClientMdl::OnLoginResponse()  m_loginSeq=%d", static_cast<int>(m_loginSeq));
  // A login given up (its connection closed) is not answered.
  if (m_loginSeq == 0) return;
  auto* response = dynamic_cast<cfl::CFLCULoginResponse*>(reply);
  auto* body = waiting->Body<LoginMsg>();
  if (response == nullptr || body == nullptr) return;

  m_userId = static_cast<int32_t>(response->id);
  m_loginSession = static_cast<int32_t>(reply->session);
  m_loginTime = static_cast<int32_t>(VPSDKTime::Now());
  std::string userName;
  {
    // The user name is copied under the lock so that SetUser can be called after it is released.
    dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
    m_callNumber = response->callNumber;
    userName = m_credentials.userName;
    if (dsl::DNetEngine* engine = GetNetEngine()) {
      engine->GetLocalAddress(static_cast<int>(GetSocketId()), m_localAddr, sizeof m_localAddr);
    }
  }
  if (m_entity && m_entity->GetServerMgrMdl()) m_entity->GetServerMgrMdl()->SetUser(m_userId, userName);
  // Set after user id, session and login time, so that code which sees it true finds them filled.
  m_loggedIn = true;

  body->m_userId = m_userId;
  body->m_level = response->level;
  body->m_hideRecord = response->hideRecord == 1;
  body->m_whiteList = response->whiteList == 1;
  BoundedCopy(body->m_clientVersion, response->_clientVersion);
  BoundedCopy(body->m_platformVersion, response->_platFormVersion);
  // Type 0 makes this true, whereas the two flags above need a 1.
  body->m_customer = response->_customerType == 0;
  body->m_isLeader = response->isLeader;
  BoundedCopy(body->m_coding, response->_coding);
  BoundedCopy(body->m_codeName, response->_codeName);
  body->m_needAlarmType = response->needAlarmType;
  body->m_alarmTimeout = response->alarmTimeout;
  body->m_webPort = WebPortFor(response->webAddrs, body->m_cmsAddr, body->m_webPort);
  // The body is complete by now; what follows reads the response and the members, not the body.
  waiting->Reply(0);

  StartHeartbeat(HeartbeatPeriodMs(response->expires));
  if (m_reconnectTimer.load() >= 0 && m_reconnectRunning.load()) {
    // This login was a reconnection: the loop ends, the modules the loss
    // stopped run again.
    m_entity->StopTimer(m_reconnectTimer.load());
    m_reconnectRunning = false;
    StartDependentModules();
  }
  std::vector<int32_t> types;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
    types = m_postLoginTypes;
  }
  // Works on a copy of the types, so m_directMutex is not held while the requests are sent.
  RequestServerLists(types);
}

// Creates the heartbeat timer at the first login and reuses it at later ones; a negative id means
// that none exists yet. When creation fails the id stays negative, so the next login tries again.
void CMSClientMdl::StartHeartbeat(int32_t periodMs) {
  if (m_entity == nullptr) return;
  m_heartbeatPeriodMs = periodMs;
  int32_t id = m_heartbeatTimer.load();
  if (id < 0) {
    id = m_entity->SetTimer(this, periodMs);
    if (id < 0) {
      DSL_LOG_ERR("[PSDK] CMSClientMdl heartbeat timer not created");
      return;
    }
    m_heartbeatTimer = id;
    m_hbTimer = id;
    return;
  }
  // A running timer refuses a new start: stop it, then start it with the
  // new period.
  m_entity->StopTimer(id);
  if (m_entity->StartTimer(id, periodMs) != 0) DSL_LOG_ERR("[PSDK] CMSClientMdl heartbeat timer not restarted");
}

void CMSClientMdl::ResetLoginState() {
  // The flags are cleared before Disconnect, so whatever runs while the connection closes finds no
  // login in progress.
  m_loggedIn = false;
  m_loginSeq = 0;
  m_postTreeListsRequested = false;
  m_login.Reset();
  Disconnect();
  ClearLoginTrees();
}

int32_t CMSClientMdl::HandleLogout(VPSDKMessage* msg) {
  // The exchange takes the id and marks the timer as gone in one step, so two callers cannot both
  // kill it.
  const int32_t reconnect = m_reconnectTimer.exchange(-1);
  if (reconnect >= 0 && m_entity) m_entity->KillTimer(reconnect);
  m_reconnectRunning = false;
  auto request = dsl::MakeRef<cfl::CFLCULogoutRequest>();
  request->id = static_cast<uint32_t>(m_userId);
  const uint32_t seq = NextSequence();
  BoundedCopy(request->host, GetServerAddress());
  request->port = GetServerPort();
  request->sequence = seq;
  // Must go out before ResetLoginState closes the connection. Its result is not looked at: the
  // local logout completes even if the send fails.
  SendPdu(std::move(request));  // nothing waits for its reply
  ResetLoginState();
  // The SCS client this build carries is a stand-in with no session of its
  // own to end, so the logout is answered here.
  msg->Reply(0);
  return 0;
}

// Queues a login built from the stored credentials; type serves both as message id and as the
// command in the body.
void CMSClientMdl::PostReconnectLogin(int32_t type) {
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  auto* body = msg->Body<LoginMsg>();
  if (body == nullptr) return;
  body->m_cmd = type;
  {
    // The stored login (type and phone fields included) is repeated as it was.
    dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
    BoundedCopy(body->m_cmsAddr, GetServerAddress());
    body->m_port = GetServerPort();
    BoundedCopy(body->m_userName, m_credentials.userName.c_str());
    BoundedCopy(body->m_password, m_credentials.password.c_str());
    body->m_loginType = m_credentials.loginType;
    BoundedCopy(body->m_phoneNumber, m_credentials.phoneNumber.c_str());
    BoundedCopy(body->m_imei, m_credentials.imei.c_str());
    BoundedCopy(body->m_phoneType, m_credentials.phoneType.c_str());
    BoundedCopy(body->m_phoneMac, m_credentials.phoneMac.c_str());
  }
  body->m_sequence = static_cast<int32_t>(NextSequence());
  // Naming this module as the return target is what lets HandlePreLogin recognise the message and
  // drop it after a logout.
  msg->Post(this, this, 0);
}

}  // namespace VPSdk
