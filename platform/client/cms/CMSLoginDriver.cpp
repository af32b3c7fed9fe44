#include "platform/client/cms/CMSLoginDriver.h"

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSTreeLoader.h"
#include "platform/client/core/bodies/BodyCopy.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/SessionMessages.h"
#include "platform/protocol/recording/RecordControlMessages.h"

namespace VPSdk {

namespace {

// The type a login message carries for its step.
int32_t TypeOfStep(LoginStep step) {
  switch (step) {
    case LoginStep::kFirst:
      return VPSDK_CMD_LOGIN;
    case LoginStep::kPlain:
      return VPSDK_CMD_LOGIN_PLAIN;
    case LoginStep::kDigest:
      return VPSDK_CMD_LOGIN_ENCRYPTED;
  }
  return VPSDK_CMD_LOGIN;
}

// The caller's copy of what an accepted login reply says.
constexpr BodyCopy kLoginAnswerFields[] = {
    VPSDK_COPY(LoginMsg, m_level, "level"),
    VPSDK_COPY(LoginMsg, m_hideRecord, "hideRecord", BodyCopyRule::kIsOne),
    VPSDK_COPY(LoginMsg, m_whiteList, "whiteList", BodyCopyRule::kIsOne),
    VPSDK_COPY(LoginMsg, m_clientVersion, "_clientVersion"),
    VPSDK_COPY(LoginMsg, m_platformVersion, "_platFormVersion"),
    VPSDK_COPY(LoginMsg, m_customer, "_customerType", BodyCopyRule::kIsZero),
    VPSDK_COPY(LoginMsg, m_isLeader, "isLeader"),
    VPSDK_COPY(LoginMsg, m_coding, "_coding"),
    VPSDK_COPY(LoginMsg, m_codeName, "_codeName"),
    VPSDK_COPY(LoginMsg, m_needAlarmType, "needAlarmType"),
    VPSDK_COPY(LoginMsg, m_alarmTimeout, "alarmTimeout"),
};

void FillLoginAnswer(LoginMsg& body, cfl::CFLCULoginResponse& response, int32_t userId) {
  body.m_userId = userId;
  CopyBodyFields(response, body, kLoginAnswerFields);
  body.m_webPort = WebPortFor(response.webAddrs, body.m_cmsAddr, body.m_webPort);
}

}  // namespace

CMSLoginDriver::CMSLoginDriver(const CMSContext& context, CMSTreeLoader& trees, CMSServerLists& lists,
                               bool plainAllowed)
    : CMSPart(context), m_trees(trees), m_lists(lists), m_machine(plainAllowed) {}

CMSLoginDriver::~CMSLoginDriver() { Stop(); }

// ---- Requests -----------------------------------------------------------------

int32_t CMSLoginDriver::HandlePreLogin(VPSDKMessage* msg) { return HandleStep(msg, LoginStep::kFirst); }

int32_t CMSLoginDriver::HandleLogin(VPSDKMessage* msg) { return HandleStep(msg, LoginStep::kPlain); }

int32_t CMSLoginDriver::HandleLoginWithEncryption(VPSDKMessage* msg) { return HandleStep(msg, LoginStep::kDigest); }

int32_t CMSLoginDriver::HandleStep(VPSDKMessage* msg, LoginStep step) {
  auto* body = msg->Body<LoginMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const bool tick = msg->ReturnStackTop() == &m_context.module;
  // Logged in again but without the tree: the tick asks for the tree only.
  if (tick && step == LoginStep::kFirst && TreeOwed()) {
    RetryTreeReload();
    return 0;
  }
  const LoginDecision decision = m_machine.OnLoginMessage(step, tick);
  if (step == LoginStep::kPlain && decision.action == LoginAction::kAnswer) {
    if (decision.answer == VPSDK_RET_ALREADY_LOGGED_IN) {
      DSL_LOG_INFO("CMSClientMdl::AlreadyLogin bLogin:%d", 1);
    } else {
      DSL_LOG_WARN("[PSDK] CMSClientMdl plain login refused");
    }
  }
  if (tick && decision.action == LoginAction::kConnect) FillFromStored(*body);
  Carry(msg, decision);
  return 0;
}

int32_t CMSLoginDriver::HandleLogout(VPSDKMessage* msg) {
  LogOut();
  // The SCS client this build carries is a stand-in with no session of its
  // own to end, so the logout is answered here.
  msg->Reply(0);
  return 0;
}

void CMSLoginDriver::HandleLogoutNotice() { LogOut(); }

void CMSLoginDriver::LogOut() {
  KillReconnectTimer();
  ReleaseHeldLogin(VPSDK_RET_CONNECT_FAILED);
  m_trees.ForgetLastGroup();
  // The device-management, alarm and other servers' sessions belong to the
  // login that ends here: closed with it, whatever an outage left of them
  // (stopped by a loss already, or reconnecting by themselves). The next
  // login makes them anew from its own server lists, for its own user.
  m_lists.StopDependentModules();
  if (!m_machine.loggedIn()) {
    // Down, or between two attempts of the reconnection: nothing to end on
    // the server. A login in flight ends with its connection; its caller
    // hears that it did not connect (a reconnection's own attempt comes back
    // to this module, which no longer carries it on).
    VPSDKMessagePtr inFlight;
    if (m_loginSeq != 0) m_context.module.TakeWaitingMsg(static_cast<int32_t>(m_loginSeq), &inFlight);
    m_machine.OnLogout();
    ResetLoginState(true);
    if (inFlight) inFlight->Reply(VPSDK_RET_CONNECT_FAILED);
    return;
  }
  auto request = dsl::MakeRef<cfl::CFLCULogoutRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  // The connection ends when the server has answered: closed at once, with
  // its answers to earlier requests still arriving, it is reset and the
  // server drops the logout unread.
  VPSDKMessagePtr ender = NewMessage(VPSDK_CMD_LOGOUT);
  const uint32_t seq = m_context.NextSequence();
  const bool sent = m_context.session.SendAndWait(std::move(request), ender.get(), seq, true) == 0;
  m_logoutEnder = sent ? ender : VPSDKMessagePtr();
  m_machine.OnLogout();
  ResetLoginState(!sent);
}

// ---- Carrying out decisions -------------------------------------------------------

void CMSLoginDriver::Carry(VPSDKMessage* msg, LoginDecision decision) {
  for (;;) {
    if (decision.reset) ResetLoginState();
    switch (decision.action) {
      case LoginAction::kConnect:
        decision = ConnectStep(msg, decision.step);
        break;
      case LoginAction::kSend:
        decision = SendStep(msg, decision.step);
        break;
      case LoginAction::kAnswer:
        m_loginSeq = 0;
        Deliver(msg, decision.answer, decision.notice);
        return;
      case LoginAction::kNothing:
      case LoginAction::kDrop:
      case LoginAction::kAccept:
      case LoginAction::kReconnect:
        return;
    }
  }
}

LoginDecision CMSLoginDriver::ConnectStep(VPSDKMessage* msg, LoginStep step) {
  auto* body = msg->Body<LoginMsg>();
  // The message carries the type of the step it goes on with.
  body->m_cmd = TypeOfStep(step);
  if (step == LoginStep::kFirst) DropPendingLogin();
  if (m_context.session.Connect(body->m_cmsAddr, body->m_port) != 0) {
    if (step == LoginStep::kPlain) DSL_LOG_ERR("ConnectServer faild! ip=%s,port=%d", body->m_cmsAddr, body->m_port);
    return m_machine.OnConnected(false);
  }
  // The login type stays the one of the first step for a digest step.
  StoreCredentials(*body, step != LoginStep::kDigest);
  return m_machine.OnConnected(true);
}

LoginDecision CMSLoginDriver::SendStep(VPSDKMessage* msg, LoginStep step) {
  const uint32_t seq = m_context.NextSequence();
  m_loginSeq = seq;
  auto request = dsl::MakeRef<cfl::CFLCULoginRequest>();
  FillLoginRequest(*request, step, m_credentials, m_machine.realm(), m_machine.nonce(), m_localAddressList);
  const int32_t rc = m_context.session.SendLoginStep(std::move(request), msg, seq);
  if (rc != 0) m_loginSeq = 0;
  return m_machine.OnStepSent(rc);
}

void CMSLoginDriver::Deliver(VPSDKMessage* msg, int32_t answer, bool notice) {
  if (!notice) {
    msg->Reply(answer);
    return;
  }
  // The login went through a step this module started: its caller pairs
  // the result by the sequence, as a notice of the step's type.
  msg->GetInnerMsg()->m_retVal = answer;
  if (MsgCallbackModule* callback = m_context.Callback()) msg->Post(callback, nullptr, 1);
}

// ---- Replies ------------------------------------------------------------------------

void CMSLoginDriver::OnLoginReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* response = dynamic_cast<cfl::CFLCULoginResponse*>(reply);
  auto* http = dynamic_cast<cfl::HTTPResponse*>(&reply->pdu());
  if (waiting->Body<LoginMsg>() == nullptr || http == nullptr) return;
  const int32_t status = http->statusCode;
  if (status < 200 || status > 299) {
    DSL_LOG_INFO("[PSDK] CMSClientMdl::onMessage error nResult[%d] at operation[%u]", status,
                 static_cast<unsigned>(reply->operation));
  }
  const LoginDecision decision = m_machine.OnReply(status, response ? response->realm : std::string(),
                                                   response ? response->nonce : std::string());
  if (decision.action == LoginAction::kAccept) {
    Accept(reply, waiting, decision);
    return;
  }
  Carry(waiting, decision);
}

void CMSLoginDriver::OnUnreadableLoginReply(VPSDKMessage* waiting, int32_t status) {
  if (waiting->Body<LoginMsg>() == nullptr) return;
  DSL_LOG_INFO("[PSDK] CMSClientMdl: the login's reply did not read (status %d)", static_cast<int>(status));
  Carry(waiting, m_machine.OnUnreadableReply(status));
}

void CMSLoginDriver::OnUnpairedLoginReply(VPSDKMessage* waiting) {
  if (waiting->Body<LoginMsg>() == nullptr) return;
  DSL_LOG_INFO("[PSDK] CMSClientMdl: a login step answered by the reply of another operation");
  Carry(waiting, m_machine.OnUnpairedReply());
}

void CMSLoginDriver::Accept(cfl::CFLMessage* reply, VPSDKMessage* waiting, const LoginDecision& decision) {
  DSL_LOG_INFO("[PSDK] CMSClientMdl::OnLoginResponse()  m_loginSeq=%d", static_cast<int>(m_loginSeq));
  auto* response = dynamic_cast<cfl::CFLCULoginResponse*>(reply);
  auto* body = waiting->Body<LoginMsg>();
  if (response == nullptr || body == nullptr) return;
  CMSSession& session = m_context.session;
  session.m_userId = static_cast<int32_t>(response->id);
  session.m_loginSession = static_cast<int32_t>(reply->session);
  session.m_loginTime = static_cast<int32_t>(VPSDKTime::Now());
  session.SetCallNumber(response->callNumber);
  session.TakeLocalAddress();
  VPSDKEntityImpl* entity = m_context.entity;
  if (entity && entity->GetServerMgrMdl()) entity->GetServerMgrMdl()->SetUser(session.m_userId, m_credentials.userName);
  session.SetLoggedIn(true);
  FillLoginAnswer(*body, *response, session.m_userId);

  session.StartHeartbeat(HeartbeatPeriodMs(response->expires));
  if (decision.endsReconnection && entity) {
    // This login ends a reconnection: the loop stops (its timer is kept for
    // the next loss).
    entity->StopTimer(m_reconnectTimer.load());
    m_reconnectRunning = false;
  }
  // Every login brings up the modules that make the other servers' sessions
  // from its server lists, whoever logs in and whatever stopped them: a lost
  // connection, or a logout (during an outage or after it). Running ones are
  // left as they are.
  m_lists.StartDependentModules();
  QueryFtpConfigs();
  m_lists.RequestPostLoginLists();
  // The loss cleared the tree the user had loaded: without it every channel
  // is unknown and the device servers' lists (asked for after a tree) never
  // come, so it is loaded again. The reconnection's own login is told only
  // once the tree is in; a caller who logged in meanwhile is answered now,
  // with the tree reloaded behind the answer.
  if (decision.endsReconnection && ReloadTreeAfterLogin(waiting, decision.notice, !decision.callerWaits)) return;
  // Answered last: a caller that hears of the login finds its heartbeat
  // running and its reconnection ended.
  Deliver(waiting, 0, decision.notice);
}

bool CMSLoginDriver::ReloadTreeAfterLogin(VPSDKMessage* login, bool notice, bool hold) {
  if (!m_trees.LastGroup()) return false;
  ReleaseHeldLogin(VPSDK_RET_CONNECT_FAILED);
  if (!PostTreeReload()) return false;
  m_treeOwed = true;
  if (!hold) return false;
  m_heldLogin = VPSDKMessagePtr(login);
  m_heldNotice = notice;
  return true;
}

bool CMSLoginDriver::PostTreeReload() {
  const auto& group = m_trees.LastGroup();
  if (!group) return false;
  VPSDKMessagePtr reload = NewMessage(VPSDK_CMD_GET_GROUP);
  auto* b = reload->Body<GetGroupMsg>();
  if (b == nullptr) return false;
  b->m_cmd = VPSDK_CMD_GET_GROUP;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  b->m_firstNumber = group->firstNumber;
  b->m_subType = group->subType;
  BoundedCopy(b->m_coding, group->coding.c_str());
  // Answered back to this module, which then answers the login.
  if (reload->Post(&m_context.module, &m_context.module, 0) != 0) return false;
  m_treeReload = reload;
  return true;
}

bool CMSLoginDriver::OnTreeReloaded(VPSDKMessage* msg) {
  if (!m_treeReload || msg != m_treeReload.get()) return false;
  m_treeReload = VPSDKMessagePtr();
  const int32_t answer = msg->GetInnerMsg() ? msg->GetInnerMsg()->m_retVal : VPSDK_RET_NULL_MESSAGE;
  // Without its tree the connection is not back for whoever hears of it:
  // every channel it plays is unknown and the device servers' lists (asked
  // for after a tree) never come. The reload is asked again at the next tick.
  if (answer != 0 && m_machine.loggedIn() && m_treeOwed) {
    DSL_LOG_WARN("[PSDK] CMSClientMdl the reconnection's tree was refused (%d); asked again", static_cast<int>(answer));
    OweTree();
    return true;
  }
  m_treeOwed = false;
  VPSDKMessagePtr login = std::move(m_heldLogin);
  m_heldLogin = VPSDKMessagePtr();
  if (login) Deliver(login.get(), m_machine.loggedIn() ? 0 : VPSDK_RET_CONNECT_FAILED, m_heldNotice);
  return true;
}

void CMSLoginDriver::OnWaitingPurged(int64_t timeoutMs) {
  // The reload waited under the same time-out as every request: purged with
  // them, its answer never comes. A login held for it stays held (the
  // connection is not back without its tree) and the reload is asked again
  // at the next tick, instead of waiting for ever.
  if (m_treeReload && m_treeReload->GetCreateTime() + timeoutMs < VPSDKTime::NowMs()) {
    m_treeReload = VPSDKMessagePtr();
    DSL_LOG_WARN("[PSDK] CMSClientMdl the reconnection's tree was never answered; asked again");
    if (m_treeOwed) OweTree();
  }
  if (m_logoutEnder && m_logoutEnder->GetCreateTime() + timeoutMs < VPSDKTime::NowMs()) {
    m_logoutEnder = VPSDKMessagePtr();
    DSL_LOG_WARN("[PSDK] CMSClientMdl the logout was never answered; its connection ends");
    if (m_machine.state() == LoginState::kLoggedOut) ResetLoginState();
  }
}

void CMSLoginDriver::OweTree() {
  VPSDKEntityImpl* entity = m_context.entity;
  const int32_t reconnect = m_reconnectTimer.load();
  if (entity == nullptr || reconnect < 0) {
    // No tick will come: the connection is told as it is.
    ReleaseHeldLogin(m_machine.loggedIn() ? 0 : VPSDK_RET_CONNECT_FAILED);
    return;
  }
  entity->StopTimer(reconnect);
  entity->StartTimer(reconnect, kReconnectPeriodMs);
  m_reconnectRunning = true;
}

bool CMSLoginDriver::TreeOwed() const { return m_treeOwed && !m_treeReload && m_machine.loggedIn(); }

void CMSLoginDriver::RetryTreeReload() {
  // The tick is the reload's only: the login it would repeat stands.
  if (m_context.entity) m_context.entity->StopTimer(m_reconnectTimer.load());
  m_reconnectRunning = false;
  if (!PostTreeReload()) OweTree();
}

void CMSLoginDriver::ReleaseHeldLogin(int32_t code) {
  m_treeReload = VPSDKMessagePtr();
  m_treeOwed = false;
  VPSDKMessagePtr login = std::move(m_heldLogin);
  m_heldLogin = VPSDKMessagePtr();
  if (login) Deliver(login.get(), code, m_heldNotice);
}

// The server holds one FTP configuration per picture type; its replies change
// nothing here, so the request carries no target address: the URL's host is
// empty and its port 0.
int32_t CMSLoginDriver::HandleQueryFtpConfig(VPSDKMessage* msg) {
  auto* body = msg->Body<FtpServerInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryFTPConfigRequest>();
  request->picType = static_cast<uint32_t>(body->m_picType);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), false);
}

void CMSLoginDriver::QueryFtpConfigs() {
  for (uint32_t picType : cfl::kLoginFtpPictureTypes) {
    VPSDKMessagePtr query = NewMessage(VPSDK_CMD_FTP_SERVER_INFO);
    auto* body = query->Body<FtpServerInfoMsg>();
    if (body == nullptr) return;
    body->m_cmd = VPSDK_CMD_FTP_SERVER_INFO;
    body->m_picType = static_cast<int32_t>(picType);
    HandleQueryFtpConfig(query.get());  // a failed send leaves nothing waiting
  }
}

void CMSLoginDriver::OnLogoutResponse(VPSDKMessage* waiting) {
  if (waiting == m_logoutEnder.get()) m_logoutEnder = VPSDKMessagePtr();
  // A login begun since then keeps the connection.
  if (m_machine.state() == LoginState::kLoggedOut) ResetLoginState();
  waiting->Reply(0);
}

void CMSLoginDriver::OnLoginAnswered(VPSDKMessage* msg) {
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_LOGIN) {
    // A reconnection's first step was answered: the stored kind of login at once.
    Carry(msg, m_machine.OnTickAnswered());
    return;
  }
  if (MsgCallbackModule* callback = m_context.Callback()) msg->Post(callback, nullptr, 0);
}

// ---- Connection loss and reconnection -------------------------------------------------

int32_t CMSLoginDriver::HandleNetClose() {
  if (!m_machine.loggedIn()) m_context.session.Disconnect();
  // What went out on the closed connection hears so at once: a tree load or a
  // record query need not wait out its time-out for an answer that cannot
  // come (the login's own step is the machine's, below).
  m_context.session.AnswerClosedConnections();
  const LoginDecision decision = m_machine.OnConnectionLost();
  if (decision.action == LoginAction::kReconnect) return StartReconnection();
  if (decision.action == LoginAction::kNothing) return -1;
  // The login in flight: answered, or carried on as the reconnection wants.
  VPSDKMessagePtr waiting;
  if (m_loginSeq != 0) m_context.module.TakeWaitingMsg(static_cast<int32_t>(m_loginSeq), &waiting);
  m_loginSeq = 0;
  if (!waiting) return -1;
  Carry(waiting.get(), decision);
  return 0;
}

int32_t CMSLoginDriver::StartReconnection() {
  VPSDKEntityImpl* entity = m_context.entity;
  if (entity == nullptr) return -1;
  const int32_t reconnect = m_reconnectTimer.load();
  if (reconnect < 0) {
    m_reconnectTimer = entity->SetTimer(static_cast<dsl::DTimerHandler*>(this), kReconnectPeriodMs);
    DSL_LOG_INFO("m_timerReConnet == INVALID_TIMER_ID and m_timerReConnet started first!");
  } else {
    entity->StopTimer(reconnect);
    entity->StartTimer(reconnect, kReconnectPeriodMs);
    DSL_LOG_INFO("m_timerReConnet != INVALID_TIMER_ID and m_timerReConnet started !");
  }
  m_reconnectRunning = m_reconnectTimer.load() >= 0;
  // A reload of the tree for the previous reconnection went with the
  // connection: its login did not last.
  ReleaseHeldLogin(VPSDK_RET_CONNECT_FAILED);
  ResetLoginState();
  m_lists.StopDependentModules();
  m_context.session.PauseHeartbeat();
  // Told last: a user who ends the client on this notice finds the
  // dependent modules stopped already, not being stopped by this thread.
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CMS_CLOSE);
  if (notice->GetInnerMsg() == nullptr) return -1;
  notice->Post(m_context.Callback(), nullptr, 0);
  return 0;
}

void CMSLoginDriver::OnTimer(int timerId) {
  if (timerId < 0 || timerId != m_reconnectTimer.load()) return;
  // The tick's body is filled from the stored login on the worker.
  VPSDKMessagePtr tick = NewMessage(VPSDK_CMD_LOGIN);
  auto* body = tick->Body<LoginMsg>();
  if (body == nullptr) return;
  body->m_cmd = VPSDK_CMD_LOGIN;
  body->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  tick->Post(&m_context.module, &m_context.module, 0);
}

void CMSLoginDriver::KillReconnectTimer() {
  const int32_t reconnect = m_reconnectTimer.exchange(-1);
  if (reconnect >= 0 && m_context.entity) m_context.entity->KillTimer(reconnect);
  m_reconnectRunning = false;
}

void CMSLoginDriver::Stop() {
  KillReconnectTimer();
  // The held messages carry this module on their return stacks: kept past
  // the stop, they would keep the module alive with them.
  m_treeReload = VPSDKMessagePtr();
  m_heldLogin = VPSDKMessagePtr();
  m_treeOwed = false;
}

// ---- Stored login ------------------------------------------------------------------------

void CMSLoginDriver::StoreCredentials(const LoginMsg& body, bool takeLoginType) {
  m_context.session.SetServer(body.m_cmsAddr, body.m_port);
  m_credentials.userName = body.m_userName;
  m_credentials.password = body.m_password;
  if (takeLoginType) m_credentials.loginType = body.m_loginType;
  m_credentials.phoneNumber = body.m_phoneNumber;
  m_credentials.imei = body.m_imei;
  m_credentials.phoneType = body.m_phoneType;
  m_credentials.phoneMac = body.m_phoneMac;
}

void CMSLoginDriver::FillFromStored(LoginMsg& body) {
  BoundedCopy(body.m_cmsAddr, m_context.session.GetServerAddress());
  body.m_port = m_context.session.GetServerPort();
  BoundedCopy(body.m_userName, m_credentials.userName.c_str());
  BoundedCopy(body.m_password, m_credentials.password.c_str());
  body.m_loginType = m_credentials.loginType;
  BoundedCopy(body.m_phoneNumber, m_credentials.phoneNumber.c_str());
  BoundedCopy(body.m_imei, m_credentials.imei.c_str());
  BoundedCopy(body.m_phoneType, m_credentials.phoneType.c_str());
  BoundedCopy(body.m_phoneMac, m_credentials.phoneMac.c_str());
}

void CMSLoginDriver::DropPendingLogin() {
  if (m_loginSeq != 0) m_context.module.TakeWaitingMsg(static_cast<int32_t>(m_loginSeq), nullptr);
  m_loginSeq = 0;
}

void CMSLoginDriver::ResetLoginState(bool disconnect) {
  m_context.session.SetLoggedIn(false);
  m_loginSeq = 0;
  m_trees.ResetForLogin();
  if (!disconnect) return;
  m_context.session.Disconnect();
  // The connection ends here: what went out on it hears so.
  m_context.session.AnswerClosedConnections();
}

}  // namespace VPSdk
