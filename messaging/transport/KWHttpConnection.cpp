#include "messaging/transport/KWHttpConnection.h"

#include <algorithm>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Value.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/Credentials.h"
#include "messaging/transport/FolderIds.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/Timeouts.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::transport {

using wire::KWDormaPacket;
namespace CallbackId = wire::KWCallbackId;

namespace {
std::atomic<int> gHostIndex{0};

constexpr int32_t kCodeHandshakeAgain = 901;
constexpr int32_t kCodeExpired1 = 902;
constexpr int32_t kCodeExpired2 = 903;
constexpr int32_t kCodeUnauthorised = 401;
constexpr int32_t kHandshakeRefused = 600;
constexpr int32_t kHandshakeDenied = 601;
// Sorts whose replies with an unknown callback id are service replies.
constexpr int32_t kServiceReplySorts[] = {257, 305, 321, 353, 388};

KChatError authError(std::string text) { return {kKChatErrorDomain, KChatErrorAuth, "KChatAuthError", std::move(text)}; }

// A write's time limit: none for 0 or less, ten years at most.
std::chrono::milliseconds millis(double seconds) { return timeoutMillis(seconds); }
}  // namespace

// ---- Heartbeat

KWHeartBeatTimer::KWHeartBeatTimer(Write write) : write_(std::move(write)) {
  beatTimer_ = kit::Timer::scheduled(
      std::chrono::duration_cast<std::chrono::milliseconds>(kHeartbeatPeriod), true, [this] {
        if (isRunning_) write_(beatMessage_.messageData());
      });
}

KWHeartBeatTimer::~KWHeartBeatTimer() { clean(); }

void KWHeartBeatTimer::clean() {
  if (beatTimer_) beatTimer_->invalidate();
  beatTimer_.reset();
  isRunning_ = false;
}

// ---- Frames in

class KWHttpConnection::Frames final : public wire::FrameReader::Sink {
 public:
  explicit Frames(KWHttpConnection& c) : c_(c) {}
  // Frames of a socket replaced while its bytes were being read (a refusal
  // drops its socket) are nobody's.
  void onFrame(std::string_view body) override {
    if (c_.socketGeneration_ == c_.readingGeneration_) c_.finishBody(body);
  }
  // The stream is out of step: nothing more is read on it.
  void onBadHeader(const wire::KWMessageHeader&) override {
    if (c_.socketGeneration_ == c_.readingGeneration_) c_.streamOutOfStep();
  }

 private:
  KWHttpConnection& c_;  // owns this sink
};

KWHttpConnection::KWHttpConnection(KWSessionEvents& session, SerialQueue& connectionQueue, KWSipRelay* sip,
                                   std::function<std::vector<std::string>()> enterGroups)
    : session_(session),
      connectionQueue_(connectionQueue),
      sip_(sip),
      enterGroups_(std::move(enterGroups)),
      frames_(std::make_unique<Frames>(*this)),
      heartBeatTimer_([this](const std::string& frame) {
        // The socket serialises writes itself; the timer runs on the main loop.
        if (alive_->load()) writeFrame(frame, std::chrono::milliseconds(0), KWWriteTagPacket);
      }) {
  makeSocket();
}

KWHttpConnection::~KWHttpConnection() {
  // Work queued behind us finds us gone: nothing of ours runs afterwards.
  connectionQueue_.sync([this] {
    alive_->store(false);
    stopTimer();
  });
  heartBeatTimer_.clean();
  std::unique_ptr<AsyncSocket> socket;
  {
    std::lock_guard lock(mauthMutex_);
    socket = std::move(asyncSocket_);
  }
  socket.reset();  // detaches and closes: no event reaches us afterwards
}

void KWHttpConnection::onQueue(std::function<void()> work) {
  connectionQueue_.async([alive = alive_, work = std::move(work)] {
    if (alive->load()) work();
  });
}

void KWHttpConnection::makeSocket() {
  auto fresh = std::make_unique<AsyncSocket>(connectionQueue_, static_cast<AsyncSocketDelegate*>(this));
  std::unique_ptr<AsyncSocket> old;
  {
    std::lock_guard lock(mauthMutex_);
    old = std::exchange(asyncSocket_, std::move(fresh));
  }
  old.reset();
  ++socketGeneration_;
  reader_.reset();
  // The new socket has not signed in; the heartbeat waits for its handshake.
  heartBeatTimer_.stop();
}

int KWHttpConnection::hostIndex() { return gHostIndex.load(); }

std::optional<std::string> KWHttpConnection::mauth() const {
  std::lock_guard lock(mauthMutex_);
  return mauth_;
}
void KWHttpConnection::setMauth(std::optional<std::string> mauth) {
  std::lock_guard lock(mauthMutex_);
  mauth_ = std::move(mauth);
}

// ---- Sign-in and the host walk

void KWHttpConnection::startWithUsername(const std::string& username, const std::string& password, bool onBackGround,
                                         double timeout) {
  if (username.empty() || password.empty()) return;
  KWSignInRequest request{{KWCredentials::Form::User, username, password, std::nullopt}, onBackGround,
                          timeoutOr(timeout, kDefaultSignInTimeoutSeconds)};
  onQueue([this, request] { signIn(request); });
}

void KWHttpConnection::startWithToken(const std::string& accessToken, const std::optional<std::string>& refreshToken,
                                      bool onBackGround, double timeout) {
  if (accessToken.empty()) return;
  KWSignInRequest request{{KWCredentials::Form::Token, accessToken, "", refreshToken}, onBackGround,
                          timeoutOr(timeout, kDefaultSignInTimeoutSeconds)};
  onQueue([this, request] { signIn(request); });
}

void KWHttpConnection::signIn(KWSignInRequest request) { run(machine_.signIn(std::move(request))); }

void KWHttpConnection::takeTurn(uint64_t turn) {
  onQueue([this, turn] { run(machine_.takeTurn(turn)); });
}

void KWHttpConnection::fillTurn(uint64_t turn, const std::string& accessToken,
                                const std::optional<std::string>& refreshToken, bool onBackGround, double timeout) {
  KWSignInRequest request{{KWCredentials::Form::Token, accessToken, "", refreshToken}, onBackGround,
                          timeoutOr(timeout, kDefaultSignInTimeoutSeconds)};
  onQueue([this, turn, request] { run(machine_.fill(turn, request)); });
}

void KWHttpConnection::failTurn(uint64_t turn, const KChatError& error, std::function<void(const KChatError&)> tell) {
  onQueue([this, turn, error, tell = std::move(tell)] {
    turnTellers_[turn] = tell;
    run(machine_.fail(turn, error));
  });
}

void KWHttpConnection::run(const KWSignInSteps& steps) {
  for (const KWSignInStep& step : steps) carryOut(step);
}

void KWHttpConnection::carryOut(const KWSignInStep& step) {
  switch (step.action) {
    case KWSignInAction::CancelReconnect:
      session_.cancelReconnect();
      break;
    case KWSignInAction::SetRetry:
      session_.setIsRetry(step.flag);
      break;
    case KWSignInAction::ArmTimer:
      armTimer(step.seconds);
      break;
    case KWSignInAction::StopTimer:
      stopTimer();
      break;
    case KWSignInAction::Walk:
      makeSocket();
      gHostIndex = 0;
      session_.changeState(KWStateConnecting);
      startWithServer();
      break;
    case KWSignInAction::NextHost:
      startWithServer();
      break;
    case KWSignInAction::ConnectPrimary:
      makeSocket();
      connectSoon(CoreHelper::host(), static_cast<uint16_t>(CoreHelper::port()));
      break;
    case KWSignInAction::Handshake:
      sendHandshake(step.credential);
      break;
    case KWSignInAction::DropSocket:
      makeSocket();
      break;
    case KWSignInAction::Idle:
      disconnected();
      break;
    case KWSignInAction::Lost: {
      disconnected();
      const KChatError error = step.error.value_or(KChatError{kSocketErrorDomain, 0, "", ""});
      step.flag ? session_.doDisconnection(error) : session_.reportLoss(error);
      break;
    }
    case KWSignInAction::SignedIn:
      signedIn();
      break;
    case KWSignInAction::Answer:
    case KWSignInAction::Report:
      session_.doAuthWithError(step.error);
      break;
    case KWSignInAction::AnswerTurn: {
      auto teller = turnTellers_.extract(step.turn);
      if (teller && teller.mapped() && step.error) {
        const KChatError error = *step.error;
        session_.tellHost([&] { teller.mapped()(error); });
      }
      break;
    }
    case KWSignInAction::SendLeave:
      session_.sendLeave(step.flag, step.seconds);
      break;
    case KWSignInAction::JoinLeave:
      session_.joinLeave(step.flag);
      break;
    case KWSignInAction::EndLeave:
      session_.endLeave(step.flag, step.error.value_or(ConnectionHelper::connectDisconnectedError()));
      break;
    case KWSignInAction::Left:
      // Nothing more is sent on a session the gateway ended.
      session_.setIsConnected(false);
      break;
    case KWSignInAction::LeaveAnswered:
      // As the gateway's own answer would be: told, then the socket goes.
      step.flag ? session_.doLogout() : session_.doClose();
      session_.setIsConnected(false);
      asyncSocket_->disconnect();
      break;
    case KWSignInAction::ForgetGatewayCredential:
      setMauth(std::nullopt);
      KWCoreManager::sharedInstance()->update([](KWCoreFields& f) { f.token.reset(); });
      break;
  }
}

void KWHttpConnection::armTimer(double seconds) {
  stopTimer();
  attemptTimer_ = connectionQueue_.asyncAfter(timeoutMillis(seconds), [this, alive = alive_, armed = ++timerGeneration_] {
    if (!alive->load() || armed != timerGeneration_) return;  // gone, or stopped or replaced since
    attemptTimer_ = 0;
    run(machine_.timedOut());
  });
}

void KWHttpConnection::stopTimer() {
  ++timerGeneration_;
  if (attemptTimer_) connectionQueue_.cancel(attemptTimer_);
  attemptTimer_ = 0;
}

void KWHttpConnection::startWithServer() {
  const auto hosts = CoreHelper::hosts();
  const int index = gHostIndex.load();
  if (index >= static_cast<int>(hosts.size())) {
    run(machine_.walkOver());
    return;
  }
  const HostEntry entry = hosts[static_cast<size_t>(index)];
  gHostIndex = index + 1;
  connectSoon(entry.host, static_cast<uint16_t>(std::stoi(entry.port.empty() ? "0" : entry.port)));
}

void KWHttpConnection::connectSoon(const std::string& host, uint16_t port) {
  // Queued, so that a connect refused at once is reported after the steps
  // that asked for it. A connect queued for a socket that has since been
  // replaced (a new sign-in took over) is dropped: it would meet the new
  // socket's connect and read as a host that refused.
  onQueue([this, host, port, socket = socketGeneration_] {
    if (socket == socketGeneration_) connectOrClose(host, port);
  });
}

void KWHttpConnection::connectOrClose(const std::string& host, uint16_t port) {
  // A connect the socket refuses at once produces no close event of its own:
  // treat it as a close, so the walk (or the failure report) goes on.
  if (!startWithHost(host, port)) socketDidDisconnect("connect refused");
}

bool KWHttpConnection::startWithHost(const std::string& host, uint16_t port) {
  session_.changeState(KWStateConnecting);
  std::string error;
  return asyncSocket_->connectToHost(host, port, kConnectTimeout, &error);
}

void KWHttpConnection::retryConnection() { run(machine_.reconnect()); }

void KWHttpConnection::reconnectionDue() { run(machine_.reconnectionDue()); }

bool KWHttpConnection::networkChanged(bool reachable) {
  const KWSignInSteps steps = reachable ? machine_.networkReturned() : machine_.networkLost();
  run(steps);
  return !steps.empty();
}

void KWHttpConnection::hostLeave(bool logout, double timeout) { run(machine_.leave(logout, timeout)); }

void KWHttpConnection::leaveTimedOut() { run(machine_.leaveTimedOut()); }

void KWHttpConnection::streamOutOfStep() {
  // Whatever waits for a reply on this stream would wait for ever (a reply
  // over the frame cap is one such): the session hears the loss as of any
  // close and fails what is pending, once; then the connection signs in again
  // at once on a new socket.
  run(machine_.outOfStep({kSocketErrorDomain, 0, "", kStreamOutOfStep}));
}

void KWHttpConnection::stop() {
  onQueue([this] { stopOnQueue(); });
}

void KWHttpConnection::halt() {
  alive_->store(false);
  heartBeatTimer_.stop();
}

void KWHttpConnection::stopOnQueue() {
  gHostIndex = 0;
  run(machine_.stop());
  asyncSocket_->disconnect();
}

void KWHttpConnection::resetPassword(const std::string& password) {
  onQueue([this, password] { machine_.resetPassword(password); });
}

void KWHttpConnection::sendData(std::string data, double timeoutSeconds, int64_t tag) {
  if (data.empty()) return;
  writeFrame(std::move(data), millis(timeoutSeconds), tag);
}

void KWHttpConnection::writeOwn(const std::string& frame, int64_t tag) {
  writeFrame(frame, std::chrono::milliseconds(0), tag);
}

void KWHttpConnection::writeFrame(std::string frame, std::chrono::milliseconds timeout, int64_t tag) {
  const uint64_t size = frame.size();
  {
    std::lock_guard lock(mauthMutex_);
    if (!asyncSocket_) return;
    asyncSocket_->write(std::move(frame), timeout, tag);
  }
  if (auto counter = trafficCounter()) counter->recordChatRequestBytes(size);
}

wire::HandshakeHeaders KWHttpConnection::handshakeHeaders() const {
  const auto f = KWCoreManager::sharedInstance()->fields();
  return {f.clientLanguage, CoreHelper::headerXKversion(), CoreHelper::headerXClientID().value_or("")};
}

std::string KWHttpConnection::basicAuthorization(const KWCredentials& credentials) {
  const auto key = KWCoreManager::sharedInstance()->fields().encryptKey;
  return Auth::authWithUsername(credentials.name, credentials.password, key).value_or("");
}

void KWHttpConnection::sendHandshake(KWHandshakeCredential credential) {
  const auto key = KWCoreManager::sharedInstance()->fields().encryptKey;
  std::string authorization;
  std::string refresh;
  const auto held = credential == KWHandshakeCredential::Gateway ? mauth() : std::nullopt;
  if (held) {
    authorization = Auth::authWithMAuth(held->substr(held->find(' ') + 1), key).value_or("");
  } else {
    // The credentials the machine names: a host's sign-in sends its own,
    // never those of an earlier one or the gateway's.
    const KWCredentials credentials =
        machine_.credentials(credential == KWHandshakeCredential::Gateway ? KWHandshakeCredential::Kept : credential)
            .value_or(KWCredentials{});
    if (credentials.form == KWCredentials::Form::Token) {
      authorization = Auth::authWithToken(credentials.name, key).value_or("");
      refresh = credentials.refreshToken.value_or("");
    } else {
      authorization = basicAuthorization(credentials);
    }
  }
  writeOwn(wire::KWHandShakeMessage(authorization, refresh, handshakeHeaders()).messageData(), KWWriteTagPacket);
}

// No socket carries the session now: heartbeats stop, the host list starts
// over and the session is told it is disconnected.
void KWHttpConnection::disconnected() {
  HostsManager::sharedInstance()->reset();
  heartBeatTimer_.stop();
  session_.setIsConnected(false);
  session_.changeState(KWStateDisconnected);
}

void KWHttpConnection::signedIn() {
  heartBeatTimer_.start();
  session_.setIsConnected(true);
  // Every accepted handshake names its user: one signed in after another
  // user's session is that user's session, not the last one's.
  session_.setUserInfo(acceptedUid_);
  session_.doConnected();
  if (std::exchange(isFirstConnect_, false))
    session_.processUnreadMsgAfterLogin();
  else
    getUnreadMessage();
}

// ---- Socket events

void KWHttpConnection::socketDidConnect(const std::string& host, uint16_t port) {
  if (!alive_->load()) return;  // halted
  const KWSignInState state = machine_.state();
  if (state != KWSignInState::Walking && state != KWSignInState::Reconnecting) return;
  session_.changeState(KWStateConnecting);
  HostsManager::sharedInstance()->setHost(host);
  HostsManager::sharedInstance()->setPort(port);
  gHostIndex = 0;
  reader_.reset();
  run(machine_.connected());
}

void KWHttpConnection::socketDidRead(std::string_view data) {
  if (!alive_->load()) return;  // halted
  if (auto counter = trafficCounter()) counter->recordChatResponseBytes(data.size());
  readingGeneration_ = socketGeneration_;
  reader_.feed(data, *frames_);
  // What was left of a replaced socket's bytes is not the new socket's start.
  if (socketGeneration_ != readingGeneration_) reader_.reset();
}

void KWHttpConnection::socketWriteDidTimeOut(int64_t tag) {
  if (alive_->load()) session_.doWriteTimeoutCallback(tag);
}

void KWHttpConnection::socketDidWrite(int64_t tag) {
  if (alive_->load()) session_.onReceiveSocketWriteTag(tag);
}

void KWHttpConnection::socketDidDisconnect(const std::string& error) {
  if (!alive_->load()) return;  // halted
  run(machine_.closed({kSocketErrorDomain, 0, "", error}));
}

// ---- Dispatch

void KWHttpConnection::finishBody(std::string_view body) {
  auto parsed = wire::parse<KWDormaPacket>(body);
  if (!parsed.ok()) return;  // dropped without a report; reading goes on
  const KWDormaPacket& packet = *parsed.message;
  if (dispatchCode(packet.code())) return;
  if (packet.callbackid().empty())
    dispatchPush(packet);
  else
    dispatchReply(packet);
}

bool KWHttpConnection::dispatchCode(int32_t code) {
  switch (code) {
    case kCodeHandshakeAgain:
      // Never with the gateway's own credential: the sign-in's, or the kept ones.
      run(machine_.handshakeAgain());
      return true;
    case kCodeExpired1:
    case kCodeExpired2:
      run(machine_.refused(authError("902/903 auth expired")));
      return true;
    case kCodeUnauthorised:
      run(machine_.refused(authError("401 auth error")));
      return true;
    default:
      return false;
  }
}

void KWHttpConnection::dispatchReply(const KWDormaPacket& p) {
  const std::string& id = p.callbackid();
  const std::string& content = p.content();
  if (id == CallbackId::HandShake) {
    handshakeReply(p);
  } else if (id == CallbackId::Unread) {
    processUnreadCallbackWithContent(content);
  } else if (id == CallbackId::Heartbeat) {
    if (p.text().size() > kMinHeartbeatTokenLength) {
      const std::string token = "MAuth " + p.text();
      setMauth(token);
      KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) { f.token = token; });
    }
  } else if (id == CallbackId::KeepAlive) {
    session_.doKeepAlive();
  } else if (id == CallbackId::Notice) {
    if (!content.empty()) session_.onReceiveNotice(content);
  } else if (id == CallbackId::PreClose) {
    session_.doPreClose();
  } else if (id == CallbackId::Close || id == CallbackId::Logout) {
    id == CallbackId::Close ? session_.doClose() : session_.doLogout();
    run(machine_.left(id == CallbackId::Logout));
    asyncSocket_->disconnect();
  } else if (id == CallbackId::FolderCreate) {
    if (auto r = wire::parse<wire::FolderCreateResp>(content); !content.empty() && r.ok())
      session_.processFolderCreateResp(r.message->folderid());
  } else if (id == CallbackId::Sync) {
    if (!content.empty()) {
      auto r = wire::parse<wire::SyncResp>(content);
      if (!r.ok()) return;
      // The records are told first: the next key marks them read at the
      // gateway, so it waits until the host has heard them.
      session_.doSyncContentFlow(*r.message);
      session_.addSyncKey(r.message->nextkey(), r.message->folderid());
    }
    if (session_.isReceived() && session_.state() != KWStateConnected) session_.changeState(KWStateConnected);
  } else if (id == CallbackId::SendFile || id == CallbackId::GetFile) {
    if (content.empty()) return;
    auto r = wire::parse<wire::FileData>(content);
    if (!r.ok()) return;
    id == CallbackId::SendFile ? session_.onProcessSendFileData(*r.message) : session_.onProcessGetFileData(*r.message);
  } else if (id.rfind(CallbackId::GroupCreatePrefix, 0) == 0) {
    session_.doCreateGroup(content, id);
  } else if (id.rfind(CallbackId::GroupManagePrefix, 0) == 0) {
    session_.doManageGroup(content, id);
  } else if (id == CallbackId::SIP) {
    sipReply(p);
  } else if (id == CallbackId::Conference) {
    session_.onReceiveConfeneceCallback(content);
  } else if (id == CallbackId::UnreadNotice) {
    if (!content.empty()) session_.onUnreadNoticeCallback(content);
  } else {
    for (int32_t sort : kServiceReplySorts)
      if (p.sort() == sort) {
        session_.doCallbackApp(id, content);
        return;
      }
  }
}

void KWHttpConnection::dispatchPush(const KWDormaPacket& p) {
  const std::string& content = p.content();
  switch (p.sort()) {
    case wire::KWPacketSortFolder:
      if (auto r = wire::parse<wire::GetItemUnreadResp>(content); !content.empty() && r.ok())
        session_.onProcessNotice(*r.message);
      break;
    case wire::KWPacketSortNotice:
      if (!content.empty()) session_.onReceiveNotice(content);
      break;
    case wire::KWPacketSortNoticeCallback:
      session_.doNoticeCallback(content);
      break;
    case wire::KWPacketSortSIP:
      if (!content.empty() && sip_) {
        const auto now = std::chrono::system_clock::to_time_t(kit::Clock::wallClockNow());
        sip_->recvSIPMessage(content, static_cast<uint32_t>(now), std::nullopt);
      }
      break;
    case wire::KWPacketSortConference:
      session_.onReceiveConfeneceCallback(content);
      break;
    default:
      break;
  }
}

void KWHttpConnection::sipReply(const KWDormaPacket& p) {
  if (sip_) sip_->recvSIPMessageCallback(p.content());
  auto json = kit::Value::parseJson(p.text());
  if (!json.ok() || !json.value().isObject()) return;
  const kit::Value& room = json.value()["room"];
  if (!room.isObject() || !room["id"].isString() || !room["key"].isString()) return;
  session_.conferenceExpiredRoomID(room["id"].string(), room["key"].string());
}

void KWHttpConnection::handshakeReply(const KWDormaPacket& p) {
  std::optional<kit::Value> reply;
  if (!p.content().empty()) {
    auto json = kit::Value::parseJson(p.content());
    if (!json.ok() || !json.value().isObject()) return;
    reply = json.value();
  }
  if (reply && reply->contains("handshakeCode")) {
    // Read through a const view: the writing subscript adds a missing
    // member, which moves the members and would leave `code` dangling.
    const kit::Value& answer = *reply;
    const kit::Value& code = answer["handshakeCode"];
    if (!code.isNumber() && !code.isString()) return;
    const std::string text = answer["content"].textOr("");
    const int64_t value = code.intOr(0);
    // Every refusal is an error: 600 and 601 have codes of their own, any
    // other value is a plain authentication error (never a silent success).
    const int errorCode = value == kHandshakeDenied   ? KChatErrorHandshakeDenied
                          : value == kHandshakeRefused ? KChatErrorHandshakeRefused
                                                       : KChatErrorAuth;
    run(machine_.refused(KChatError{kKChatErrorDomain, errorCode, "", text}));
    return;
  }
  if (p.uid().empty()) return;
  const KWSignInState state = machine_.state();
  // Only the answer to a handshake on this socket signs in: the session is
  // told it is connected only once the gateway has taken the credentials.
  if (state != KWSignInState::Handshaking && state != KWSignInState::SignedIn && state != KWSignInState::Leaving)
    return;
  if (reply) getServiceConfig(*reply);
  const std::string token = "MAuth " + p.text();
  setMauth(token);
  KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) {
    f.token = token;
    f.userId = p.uid();
  });
  acceptedUid_ = p.uid();
  run(machine_.accepted());
}

void KWHttpConnection::getServiceConfig(const kit::Value& reply) {
  KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) {
    const kit::Value& conf = reply["conf"];
    if (conf.isObject()) {
      if (conf["pieceSize"].isString()) f.setPiecesize(static_cast<uint32_t>(conf["pieceSize"].intOr(0)));
      if (conf["missTimeout"].isNumber()) f.missTimeout = conf["missTimeout"].intOr(f.missTimeout);
    }
    if (reply["systemTime"].isNumber()) f.serverTime = reply["systemTime"].intOr(0);
    if (reply["userInfo"].isObject()) f.userInfo = reply["userInfo"];
  });
}

void KWHttpConnection::getUnreadMessage() {
  const auto held = mauth();
  const std::string authorization =
      held ? *held : basicAuthorization(machine_.credentials(KWHandshakeCredential::Kept).value_or(KWCredentials{}));
  writeOwn(wire::KWGetItemUnreadMessage::initWithAuth(authorization).messageData(), KWWriteTagUnread);
}

void KWHttpConnection::processUnreadCallbackWithContent(std::string_view content) {
  bool counted = false;
  if (!content.empty()) {
    UnreadMap users, groups, blocked;
    const std::vector<std::string> opened = enterGroups_ ? enterGroups_() : std::vector<std::string>{};
    auto parsed = wire::parse<wire::GetItemUnreadResp>(content);
    if (parsed.ok()) {
      for (const auto& u : parsed.message->unread()) {
        if (u.num() < 1) continue;
        counted = true;
        const std::string& f = u.folderid();
        const UnreadCount e{u.num(), u.time()};
        const bool shielded = u.type() == "shield";
        if (!shielded) session_.processUnreadMsg(f);
        if (FolderIds::isGroupFolder(f)) {
          const std::string g = FolderIds::getGroupId(f).value_or("0");
          const bool isOpened = std::find(opened.begin(), opened.end(), g) != opened.end();
          if (shielded && !isOpened) {
            blocked[g] = e;
          } else {
            groups[g] = e;
            if (shielded) session_.processUnreadMsg(f);
          }
        }
        if (FolderIds::isConvFolder(f)) users[FolderIds::getConvId(f).value_or("0")] = e;
        if (FolderIds::isSubFolder(f)) users[FolderIds::getSubId(f).value_or("0")] = e;
        if (FolderIds::isPubFolder(f)) users[FolderIds::getPubId(f).value_or("0")] = e;
      }
    }
    session_.onRecvUnreadNumber(users, groups);
    session_.onRecvUnreadNumberWithBlockGroup(blocked);
  }
  if (!counted && session_.state() != KWStateConnected) session_.changeState(KWStateConnected);
}

}  // namespace messaging::transport
