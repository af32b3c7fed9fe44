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
  void onFrame(std::string_view body) override { c_.finishBody(body); }
  // The stream is out of step: nothing more is read on it.
  void onBadHeader(const wire::KWMessageHeader&) override { c_.streamOutOfStep(); }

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
        writeFrame(frame, std::chrono::milliseconds(0), KWWriteTagPacket);
      }) {
  makeSocket();
}

KWHttpConnection::~KWHttpConnection() {
  heartBeatTimer_.clean();
  std::unique_ptr<AsyncSocket> socket;
  {
    std::lock_guard lock(mauthMutex_);
    socket = std::move(asyncSocket_);
  }
  socket.reset();  // detaches and closes: no event reaches us afterwards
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
  isConnected_ = false;
  isSignedIn_ = false;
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
  connectionQueue_.async([=, this] {
    userName_ = username;
    userPassword_ = password;
    beginSignIn(onBackGround, timeout);
  });
}

void KWHttpConnection::startWithToken(const std::string& accessToken, const std::optional<std::string>& refreshToken,
                                      bool onBackGround, double timeout) {
  if (accessToken.empty()) return;
  connectionQueue_.async([=, this] {
    accessToken_ = accessToken;
    refreshToken_ = refreshToken;
    beginSignIn(onBackGround, timeout);
  });
}

void KWHttpConnection::beginSignIn(bool onBackGround, double timeout) {
  loginTimeout_ = timeout;
  if (isSignedIn_) {
    // The gateway has accepted this socket's handshake: there is nothing to
    // send, and the sign-in is answered at once.
    session_.doAuthWithError(std::nullopt);
    return;
  }
  // A socket whose handshake is still unanswered, or was refused, carries
  // the credentials it was opened with, and one still connecting belongs to
  // an earlier sign-in's walk: the new ones go out on a new socket, with a
  // timer of their own, and this sign-in's outcome is the one of both.
  session_.releaseTimer(kSignInTimerTag);
  makeSocket();
  isSocketRetry_ = true;
  gHostIndex = 0;
  isLogin_ = !onBackGround;
  awaitingSignIn_ = true;
  signInInForeground_ = !onBackGround;
  session_.changeState(KWStateConnecting);
  startWithServer();
}

void KWHttpConnection::startWithServer() {
  if (isConnected_) return;
  const auto hosts = CoreHelper::hosts();
  const int index = gHostIndex.load();
  if (index >= static_cast<int>(hosts.size())) {
    isSocketRetry_ = false;
    session_.changeState(KWStateDisconnected);
    if (isLogin_) {
      session_.setIsRetry(false);
      session_.setRetryConnectTimes(0);
      isLogin_ = false;
      // This is the sign-in's outcome: a later reconnection is none.
      awaitingSignIn_ = false;
      session_.doAuthWithError(ConnectionHelper::connectDisconnectedError());
    } else {
      session_.setIsRetry(true);
      session_.setRetryConnectTimes(0);
      session_.doDisconnection(ConnectionHelper::connectAuthError());
    }
    return;
  }
  const HostEntry entry = hosts[static_cast<size_t>(index)];
  isSocketRetry_ = true;
  gHostIndex = index + 1;
  const auto port = static_cast<uint16_t>(std::stoi(entry.port.empty() ? "0" : entry.port));
  // A step queued for a socket that has since been replaced (a new sign-in
  // took over) is dropped: it would meet the new socket's connect and read
  // as a host that refused.
  connectionQueue_.async([this, host = entry.host, port, socket = socketGeneration_] {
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

void KWHttpConnection::retryConnection() {
  connectionQueue_.async([this] {
    makeSocket();  // the old socket is detached first: no close event for it
    connectOrClose(CoreHelper::host(), static_cast<uint16_t>(CoreHelper::port()));
  });
}

void KWHttpConnection::signInTimedOut(bool retry) {
  // The socket that carried the unanswered handshake goes before anything
  // else runs here: its late answer must not sign in after the time-out was
  // reported.
  awaitingSignIn_ = false;
  isLogin_ = false;
  isSocketRetry_ = false;
  gHostIndex = 0;
  makeSocket();
  session_.setIsConnected(false);
  if (retry)
    retryConnection();
  else
    HostsManager::sharedInstance()->reset();
}

void KWHttpConnection::streamOutOfStep() {
  // Whatever waits for a reply on this stream would wait for ever (a reply
  // over the frame cap is one such): the session hears the loss as of any
  // close and fails what is pending, once; then the connection signs in again
  // at once on a new socket.
  isConnected_ = false;
  isSignedIn_ = false;
  heartBeatTimer_.stop();
  session_.setIsConnected(false);
  session_.changeState(KWStateDisconnected);
  session_.doDisconnection({kSocketErrorDomain, 0, "", kStreamOutOfStep});
  retryConnection();
}

void KWHttpConnection::stop() {
  connectionQueue_.async([this] {
    gHostIndex = 0;
    asyncSocket_->disconnect();
  });
}

void KWHttpConnection::resetPassword(const std::string& password) {
  connectionQueue_.async([this, password] { userPassword_ = password; });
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

std::string KWHttpConnection::basicAuthorization() const {
  const auto key = KWCoreManager::sharedInstance()->fields().encryptKey;
  return Auth::authWithUsername(userName_, userPassword_, key).value_or("");
}

// ---- Socket events

void KWHttpConnection::socketDidConnect(const std::string& host, uint16_t port) {
  session_.changeState(KWStateConnecting);
  HostsManager::sharedInstance()->setHost(host);
  HostsManager::sharedInstance()->setPort(port);
  isLogin_ = false;
  isConnected_ = true;
  isSignedIn_ = false;
  isSocketRetry_ = false;
  gHostIndex = 0;
  reader_.reset();
  const auto key = KWCoreManager::sharedInstance()->fields().encryptKey;
  std::string authorization;
  std::string refresh;
  if (auto held = mauth()) {
    authorization = Auth::authWithMAuth(held->substr(held->find(' ') + 1), key).value_or("");
  } else if (accessToken_) {
    authorization = Auth::authWithToken(*accessToken_, key).value_or("");
    refresh = refreshToken_.value_or("");
  } else {
    authorization = basicAuthorization();
  }
  // Every handshake is timed, not only a connection's first: a sign-in after
  // a logout or a drop, and every reconnection, end even when the gateway
  // takes the socket and never answers (the session takes its default for a
  // time-out that is not a positive finite number).
  session_.setupTimerWithTimeout(loginTimeout_, kSignInTimerTag);
  writeOwn(wire::KWHandShakeMessage(authorization, refresh, handshakeHeaders()).messageData(), KWWriteTagPacket);
}

void KWHttpConnection::socketDidRead(std::string_view data) {
  if (auto counter = trafficCounter()) counter->recordChatResponseBytes(data.size());
  reader_.feed(data, *frames_);
}

void KWHttpConnection::socketDidWrite(int64_t tag) { session_.onReceiveSocketWriteTag(tag); }

void KWHttpConnection::socketWriteDidTimeOut(int64_t tag) { session_.doWriteTimeoutCallback(tag); }

void KWHttpConnection::socketDidDisconnect(const std::string& error) {
  if (isSocketRetry_) {
    startWithServer();
    return;
  }
  HostsManager::sharedInstance()->reset();
  // The handshake on this socket, if any, ends with it: the loss is its
  // outcome (and the reconnect schedule's business), not a later time-out.
  session_.releaseTimer(kSignInTimerTag);
  session_.changeState(KWStateDisconnected);
  isConnected_ = false;
  isSignedIn_ = false;
  heartBeatTimer_.stop();
  session_.setIsConnected(false);
  session_.doDisconnection({kSocketErrorDomain, 0, "", error});
  // A sign-in started in the foreground ends with its socket, before a host
  // answered or after it took the handshake without answering it: nothing
  // retries it, and its timer went above.
  if (isLogin_ || (awaitingSignIn_ && signInInForeground_)) {
    session_.setIsRetry(false);
    isLogin_ = false;
    awaitingSignIn_ = false;
    session_.doAuthWithError(ConnectionHelper::connectDisconnectedError());
  }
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
    case kCodeHandshakeAgain: {
      // Never with the gateway's own credential: the kept token or user.
      const auto key = KWCoreManager::sharedInstance()->fields().encryptKey;
      const std::string authorization =
          accessToken_ ? Auth::authWithToken(*accessToken_, key).value_or("") : basicAuthorization();
      writeOwn(wire::KWHandShakeMessage(authorization, accessToken_ ? refreshToken_.value_or("") : "",
                                        handshakeHeaders()).messageData(),
               KWWriteTagPacket);
      return true;
    }
    case kCodeExpired1:
    case kCodeExpired2:
      session_.doAuthWithError(authError("902/903 auth expired"));
      return true;
    case kCodeUnauthorised:
      session_.doAuthWithError(authError("401 auth error"));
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
    asyncSocket_->disconnect();
  } else if (id == CallbackId::FolderCreate) {
    if (auto r = wire::parse<wire::FolderCreateResp>(content); !content.empty() && r.ok())
      session_.processFolderCreateResp(r.message->folderid());
  } else if (id == CallbackId::Sync) {
    if (!content.empty()) {
      auto r = wire::parse<wire::SyncResp>(content);
      if (!r.ok()) return;
      session_.addSyncKey(r.message->nextkey(), r.message->folderid());
      session_.doSyncContentFlow(*r.message);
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
  session_.setIsConnected(true);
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
    awaitingSignIn_ = false;
    session_.doAuthWithError(KChatError{kKChatErrorDomain, errorCode, "", text});
    return;
  }
  if (p.uid().empty()) return;
  if (reply) getServiceConfig(*reply);
  const std::string token = "MAuth " + p.text();
  setMauth(token);
  KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) {
    f.token = token;
    f.userId = p.uid();
  });
  heartBeatTimer_.start();
  isSignedIn_ = true;
  const bool endsSignIn = std::exchange(awaitingSignIn_, false);
  if (isFirstConnect_) {
    session_.setUserInfo(p.uid());
    isFirstConnect_ = false;
    session_.doConnected();
    session_.processUnreadMsgAfterLogin();  // tells the host the sign-in succeeded
  } else {
    session_.doConnected();
    // A later sign-in on the same connection is reported like the first; a
    // reconnection's outcome is the connection itself, and its handshake's
    // timer goes.
    if (endsSignIn)
      session_.doAuthWithError(std::nullopt);
    else
      session_.releaseTimer(kSignInTimerTag);
    getUnreadMessage();
  }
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
  const std::string authorization = held ? *held : basicAuthorization();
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
