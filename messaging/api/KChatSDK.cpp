#include "messaging/api/KChatSDK.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/net/Reachability.h"
#include "messaging/analytics/AnalysisManager.h"
#include "messaging/analytics/InnerAnalysis.h"
#include "messaging/analytics/Logvex.h"
#include "messaging/api/KChatErrors.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/Credentials.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::api {

namespace {

namespace Errors = KChatErrors;
using session::KWSessionManager;

constexpr int64_t kGroupTargetType = 2;
constexpr int64_t kSetUnreadType = 200;
constexpr int64_t kMinusUnreadType = 300;
constexpr int64_t kServiceSort = 388;
constexpr const char* kRegisterArgumentsMissing = "clientId or appUDID can't be nil!";
constexpr const char* kInitFailed = "init sdk error";
constexpr const char* kTransportDomain = "HttpTransport";

std::mutex sdkSharedMutex;
std::shared_ptr<KChatSDK> sharedSdk;

void fail(Error* error, const transport::KChatError& e) {
  if (error) *error = e;
}

std::string jsonOf(const kit::Value& object) { return object.toJson(); }

}  // namespace

// ---- Instance

std::shared_ptr<KChatSDK> KChatSDK::sharedInstance() {
  std::lock_guard lock(sdkSharedMutex);
  if (!sharedSdk) sharedSdk = std::shared_ptr<KChatSDK>(new KChatSDK(), &KChatSDK::end);
  return sharedSdk;
}

void KChatSDK::purgeSharedInstance() {
  std::shared_ptr<KChatSDK> sdk;
  {
    std::lock_guard lock(sdkSharedMutex);
    sdk = std::move(sharedSdk);
  }
  if (!sdk) return;
  sdk->release(true);
  // Where the last reference goes, its end follows (handed on when it must
  // not wait there).
}

namespace {

// At exit, how long the facades still ending are waited for.
constexpr auto kExitPatience = std::chrono::seconds(5);

// The facades whose end was handed on to a thread of its own and has not
// finished. Made once and never destroyed: those threads use it at exit.
struct Endings {
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
};
Endings& endings() {
  static Endings* e = new Endings();
  return *e;
}

// Before the process's statics go, the facade the host left running ends,
// and so do those handed on: their queues use the statics (the crypto
// library, the configuration record) while they run, and once crashed the
// process at its exit, or hung it. A host callback that holds an end past
// kExitPatience (waiting for the exiting thread, say) is left as it is.
void endAtExit() {
  KChatSDK::purgeSharedInstance();
  auto& e = endings();
  std::unique_lock lock(e.mutex);
  e.finished.wait_for(lock, kExitPatience, [&] { return e.running == 0; });
}

// Registered once a facade has been set up, when the statics it uses exist:
// handlers registered later run earlier, before their destructors.
void endAtExitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(endAtExit); });
}

}  // namespace

void KChatSDK::end(KChatSDK* sdk) {
  // No callback of it begins from here on (its earlier runs' gates were shut
  // at their release).
  sdk->currentRun().first->close();
  // The destruction waits for the facade's queues, which may be waiting to
  // hand over a callback under way, and that callback for this thread: the
  // facade was let go from inside it, or the host's callback waits for the
  // thread that lets it go (a host that hops to its main thread while that
  // thread purges). It waits here only when no callback is under way and
  // this is no thread of its queues; otherwise it is handed on to a thread
  // of its own, which waits for them to return.
  if (!sdk->onOwnThread() && KChatDelegateGate::underWay() == 0) {
    delete sdk;
    return;
  }
  endAtExitOnce();
  {
    std::lock_guard lock(endings().mutex);
    ++endings().running;
  }
  std::thread([sdk] {
    delete sdk;
    auto& e = endings();
    std::lock_guard lock(e.mutex);
    --e.running;
    e.finished.notify_all();
  }).detach();
}

KChatSDK::KChatSDK() = default;

KChatSDK::~KChatSDK() {
  gate_->close();
  serverQueue_.sync([this] { dropSession(); });
  // The clean-up queued on the connection queue, and the callbacks queued
  // before it, run before the queues go.
  connectionQueue_.sync([] {});
  callbackQueue_.sync([] {});
}

bool KChatSDK::onOwnThread() const {
  return serverQueue_.isCurrent() || connectionQueue_.isCurrent() || callbackQueue_.isCurrent();
}

namespace {
// A released run's session and connection, cleaned up on the connection queue.
struct Leftover {
  std::unique_ptr<KWSessionManager> session;
  std::unique_ptr<transport::KWHttpConnection> client;  // refers to the session: goes first
  void tearDown() {
    if (session) session->cleanup();  // stops the connection too
    client.reset();
    session.reset();
  }
};
}  // namespace

void KChatSDK::dropSession() {
  if (!sessionManager_ && !client_) return;
  // Nothing of theirs starts from here on; what runs on the connection queue
  // now (it may be waiting for the very callback that released us) ends first.
  if (sessionManager_) sessionManager_->halt();
  if (client_) client_->halt();
  // The relay lives on: it forgets the connection before the connection goes.
  if (client_) sip::SIPManager::sharedInstance()->setHttpconnection(nullptr);
  auto leftover = std::make_shared<Leftover>();
  leftover->session = std::move(sessionManager_);
  leftover->client = std::move(client_);
  connectionQueue_.async([leftover] { leftover->tearDown(); });
  std::lock_guard lock(mutex_);
  stateManager_.reset();
  sessionReachability_.reset();
}

std::shared_ptr<InnerAnalysisCalls> KChatSDK::innerAnalysis() const {
  // Timings go to the client's own store unless the host gave a sink of its own.
  return innerAnalysis_ ? innerAnalysis_ : std::shared_ptr<InnerAnalysisCalls>(analytics::InnerAnalysis::sharedInstance());
}

void KChatSDK::setAnalytics(std::shared_ptr<InnerAnalysisCalls> inner, std::shared_ptr<LogvexCalls> logvex) {
  innerAnalysis_ = std::move(inner);
  logvex_ = std::move(logvex);
}

void KChatSDK::setReachabilityMonitor(std::shared_ptr<kit::net::ReachabilityMonitor> monitor) {
  std::lock_guard lock(mutex_);
  reachability_ = std::move(monitor);
}

std::shared_ptr<kit::net::ReachabilityMonitor> KChatSDK::reachabilityMonitor() const {
  std::lock_guard lock(mutex_);
  return sessionReachability_;
}

std::shared_ptr<KChatSDKDelegate> KChatSDK::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void KChatSDK::setDelegate(std::shared_ptr<KChatSDKDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::optional<std::string> KChatSDK::userId() const {
  std::lock_guard lock(mutex_);
  return userId_;
}

std::pair<std::shared_ptr<KChatDelegateGate>, uint64_t> KChatSDK::currentRun() const {
  std::lock_guard lock(mutex_);
  return {gate_, releases_};
}

bool KChatSDK::stillRun(uint64_t run) const {
  std::lock_guard lock(mutex_);
  return releases_ == run && !purged_;
}

std::optional<ServiceRequest::Caller> KChatSDK::runningCaller() const {
  if (!isRunning_) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!userId_) return std::nullopt;
  return ServiceRequest::Caller{*userId_, [gate = gate_](const std::function<void()>& tell) { gate->pass(tell); }};
}

// ---- Set-up

void KChatSDK::registerApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                           std::shared_ptr<KChatSDKDelegate> delegate) {
  transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.platform = kProductionPlatform; });
  registerApp(udid, clientId, secret, std::move(delegate), kProductionPlatform);
}

void KChatSDK::testRegisterApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                               std::shared_ptr<KChatSDKDelegate> delegate) {
  // The endpoint set is chosen before the token request, which already goes to the test set.
  transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.platform = kTestPlatform; });
  registerApp(udid, clientId, secret, std::move(delegate), kTestPlatform);
}

void KChatSDK::registerApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                           std::shared_ptr<KChatSDKDelegate> delegate, int64_t platform) {
  if (!delegate || purged_) return;
  // The registration belongs to the run it was made in: what it tells passes
  // that run's gate, and an answer that comes once the run was released (the
  // token request is slow) starts nothing, where it once set the released
  // facade up again and signed it in.
  const auto [gate, run] = currentRun();
  // Its place among the host's requests, taken now: what follows it waits
  // for its outcome, where its early failures were once told at once, ahead
  // of the outcome of a sign-in made before it.
  const uint64_t turn = takeSignInTurn();
  const auto tell = [this, delegate, gate = gate, run = run, turn](const Error& error) {
    if (!error) return;
    failInTurn(run, turn, *error, [this, delegate, gate](const transport::KChatError& failure) {
      gate->pass([&] { delegate->onkchatAuth(this, std::nullopt, failure); });
    });
  };
  if (udid.empty() || clientId.empty() || secret.empty())
    return tell(KChatHelper::sdkInstanceError(kRegisterArgumentsMissing));
  transport::KWCoreManager::sharedInstance()->requestTokenWithUDID(
      udid, clientId, secret,
      [&, run = run](const std::string& accessToken, const std::string& refreshToken, const std::string&) {
        Error failure;
        {
          std::lock_guard lifecycle(lifecycle_);
          if (!stillRun(run)) return;
          Error initError;
          const std::string documents = kit::Paths::documents().string();
          // The token's user becomes the facade's user when the gateway signs
          // it in (the session names it then): named before, while another
          // user's session was still signed in, it put that name on the
          // session's notices and calls.
          if (!initLocked(documents, platform, kRegisterChannel, clientId, kRegisterVersion, kRegisterLanguage,
                          delegate, &initError))
            failure = KChatHelper::sdkInstanceError(kInitFailed);
          else
            loginWithToken(accessToken, refreshToken, false, kRegisterLoginTimeoutSeconds, &failure, turn);
        }
        // Told outside the life-cycle lock: the host may release us from inside it.
        if (failure) tell(failure);
      },
      tell);
}

bool KChatSDK::init(const std::string& cachePath, int64_t platform, const std::optional<std::string>& channel,
                    const std::optional<std::string>& clientId, const std::optional<std::string>& version,
                    const std::optional<std::string>& language, std::shared_ptr<KChatSDKDelegate> delegate,
                    Error* error) {
  std::lock_guard lifecycle(lifecycle_);
  return initLocked(cachePath, platform, channel, clientId, version, language, std::move(delegate), error);
}

bool KChatSDK::initLocked(const std::string& cachePath, int64_t platform, const std::optional<std::string>& channel,
                          const std::optional<std::string>& clientId, const std::optional<std::string>& version,
                          const std::optional<std::string>& language, std::shared_ptr<KChatSDKDelegate> delegate,
                          Error* error) {
  if (purged_) {
    fail(error, Errors::make(Errors::kNotRunning));
    return false;
  }
  if (isInitCachePath_) return true;
  if (!clientId || clientId->empty()) {
    fail(error, Errors::make(Errors::kInitNoClientId));
    return false;
  }
  transport::KWCoreManager::sharedInstance()->update([&](transport::KWCoreFields& f) {
    f.platform = platform;
    if (channel) f.channel = *channel;
    f.clientId = clientId;
    f.clientVersion = version;
    f.setClientLanguage(language);
  });
  transport::HostsManager::sharedInstance()->requestHosts();
  std::error_code ec;
  if (!std::filesystem::exists(cachePath, ec)) {
    fail(error, Errors::make(Errors::kCachePathMissing));
    return false;
  }
  if (!std::filesystem::is_directory(cachePath, ec)) {
    fail(error, Errors::make(Errors::kCacheNotDirectory));
    return false;
  }
  cachePath_ = cachePath;
  setDelegate(std::move(delegate));
  std::shared_ptr<KChatDelegateGate> gate;
  uint64_t run = 0;
  {
    std::lock_guard lock(mutex_);
    gate = gate_;
    run = releases_;
  }
  serverQueue_.sync([&] {
    session::KWSessionServices services;
    // Every callback of this run passes its gate.
    services.delegate = gatedDelegate(this->delegate(), gate);
    services.telling = [gate] { return gate->isOpen(); };
    services.instanceServer = this;
    services.innerAnalysis = innerAnalysis();
    // Faults go to the log store unless the host gave a sink of its own.
    services.logvex = logvex_ ? logvex_ : std::shared_ptr<LogvexCalls>(analytics::Logvex::sharedInstance());
    services.enterGroups = [this] { return enterGroups(); };
    dropSession();
    // The session follows the network through the host's monitor or one of
    // its own: a loss marks it disconnected, a return reconnects.
    {
      std::lock_guard lock(mutex_);
      sessionReachability_ = reachability_ ? reachability_ : kit::net::ReachabilityMonitor::makeMonitor();
      services.reachability = sessionReachability_;
    }
    services.sip = sip::SIPManager::sharedInstance().get();
    services.onSignedIn = [this, run](const std::string& uid) {
      std::lock_guard lock(mutex_);
      if (releases_ != run) return;  // a released run signs nobody in
      userId_ = uid;
      isRunning_ = true;
    };
    sessionManager_ = std::make_unique<KWSessionManager>(cachePath_, connectionQueue_, callbackQueue_, services);
    client_ = std::make_unique<transport::KWHttpConnection>(*sessionManager_, connectionQueue_, services.sip,
                                                            [this] { return enterGroups(); });
    sessionManager_->setClient(client_.get());
    // The registrations made before the run had a connection keep their places.
    for (const PendingTurn& pending : std::exchange(pendingTurns_, {})) {
      client_->takeTurn(pending.turn);
      if (pending.failure) client_->failTurn(pending.turn, *pending.failure, pending.tell);
    }
    {
      std::lock_guard lock(mutex_);
      stateManager_ = sessionManager_->stateManager();
    }
    sip::SIPManager::sharedInstance()->setHttpconnection(client_.get());
  });
  transport::setTrafficCounter(analytics::AnalysisManager::sharedInstance());
  innerAnalysis()->recordSDKInit();
  isInitCachePath_ = true;
  endAtExitOnce();
  return true;
}

bool KChatSDK::unInitkchat() {
  release(false);
  return true;
}

void KChatSDK::release(bool forGood) {
  std::shared_ptr<KChatDelegateGate> closing;
  {
    std::lock_guard lock(mutex_);
    closing = gate_;
    if (forGood)
      purged_ = true;
    else
      gate_ = std::make_shared<KChatDelegateGate>();
    // The short requests made until now find their answers' way gone.
    shortAnswers_.reset();
  }
  // Nothing more is told of this run; a callback under way on another
  // thread ends first (one under way on this thread released us: it runs on).
  closing->close();
  std::lock_guard lifecycle(lifecycle_);
  {
    std::lock_guard lock(mutex_);
    ++releases_;
    isRunning_ = false;
  }
  isInitCachePath_ = false;
  transport::HostsManager::purgeSharedInstance();
  transport::KWCoreManager::purgeSharedInstance();
  analytics::Logvex::purgeSharedInstance();
  transport::setTrafficCounter(nullptr);
  analytics::AnalysisManager::purgeSharedInstance();
  analytics::InnerAnalysis::purgeSharedInstance();
  serverQueue_.sync([this] {
    pendingTurns_.clear();  // their registrations belong to the run released
    dropSession();
  });
}

// ---- Hand-over

bool KChatSDK::isRunning(Error* error) {
  if (!isRunning_) {
    fail(error, Errors::make(Errors::kNotRunning));
    return false;
  }
  bool connected = false;
  serverQueue_.sync([&] { connected = sessionManager_ && sessionManager_->isConnected(); });
  if (!connected) {
    fail(error, Errors::make(Errors::kNetworkIsDisconnect));
    return false;
  }
  return true;
}

bool KChatSDK::guarded(Error* error, const std::function<void(Session&)>& work) {
  if (!isRunning(error)) return false;
  queued(work);
  return true;
}

bool KChatSDK::callerTag(int64_t tag, Error* error) {
  if (!session::KWTimerTable::isSessionTag(tag)) return true;
  fail(error, Errors::make(Errors::kReservedTag));
  return false;
}

bool KChatSDK::guardedTag(int64_t tag, Error* error, const std::function<void(Session&)>& work) {
  return callerTag(tag, error) && guarded(error, work);
}

void KChatSDK::queued(const std::function<void(Session&)>& work) {
  serverQueue_.sync([&] {
    if (sessionManager_) work(*sessionManager_);
  });
}

std::string KChatSDK::groupForm(const std::string& target, int64_t targetType) {
  return targetType == kGroupTargetType ? convertGroupId(target) : target;
}

// ---- Login, connection and state

// A sign-in the connection takes is answered once, through onkchatAuth; one it
// cannot take is refused here. An empty text was once let through (only an
// absent one was refused) and the connection, which signs in with no empty
// text, then did nothing: the host was never answered. A sign-in before init
// had no connection to go to, and likewise was never answered.
bool KChatSDK::kchatLogin(const std::optional<std::string>& username, const std::optional<std::string>& password,
                          bool onBackGround, double timeout, Error* error) {
  if (!username || !password || username->empty() || password->empty()) {
    fail(error, Errors::make(Errors::kUsernameOrPasswordNull));
    return false;
  }
  return handOverSignIn(error, [&](transport::KWHttpConnection& c) {
    c.startWithUsername(*username, *password, onBackGround, timeout);
    innerAnalysis()->startRecordLoginWithAccount();
  });
}

bool KChatSDK::kchatLoginWithToken(const std::optional<std::string>& token,
                                   const std::optional<std::string>& refreshToken, bool onBackGround, double timeout,
                                   Error* error) {
  return loginWithToken(token, refreshToken, onBackGround, timeout, error, std::nullopt);
}

bool KChatSDK::loginWithToken(const std::optional<std::string>& token, const std::optional<std::string>& refreshToken,
                              bool onBackGround, double timeout, Error* error, std::optional<uint64_t> turn) {
  if (!token || token->empty()) {
    fail(error, Errors::make(Errors::kTokenNull));
    return false;
  }
  return handOverSignIn(error, [&](transport::KWHttpConnection& c) {
    if (turn)
      c.fillTurn(*turn, *token, refreshToken, onBackGround, timeout);
    else
      c.startWithToken(*token, refreshToken, onBackGround, timeout);
    innerAnalysis()->startRecordLoginWithToken();
  });
}

uint64_t KChatSDK::takeSignInTurn() {
  uint64_t turn = 0;
  serverQueue_.sync([&] {
    turn = ++lastTurn_;
    if (client_)
      client_->takeTurn(turn);
    else
      pendingTurns_.push_back({turn, std::nullopt, {}});
  });
  return turn;
}

void KChatSDK::failInTurn(uint64_t run, uint64_t turn, const transport::KChatError& error,
                          std::function<void(const transport::KChatError&)> tell) {
  serverQueue_.sync([&] {
    if (!stillRun(run)) return;  // its run was released: nothing is told
    if (client_) {
      client_->failTurn(turn, error, std::move(tell));
      return;
    }
    for (PendingTurn& pending : pendingTurns_)
      if (pending.turn == turn) {
        pending.failure = error;
        pending.tell = std::move(tell);
      }
  });
  tellFailedTurns();
}

void KChatSDK::tellFailedTurns() {
  // One thread tells at a time, so that they are told in order; a failure
  // kept while another thread tells (or from inside a callback this one
  // tells) is left to that teller. The second teller once waited for the
  // first, which may itself wait for the callback the second was made in:
  // neither returned.
  bool mine = false;
  serverQueue_.sync([&] { mine = !std::exchange(tellingTurns_, true); });
  if (!mine) return;
  for (;;) {
    std::optional<PendingTurn> next;
    serverQueue_.sync([&] {
      if (pendingTurns_.empty() || !pendingTurns_.front().failure) {
        tellingTurns_ = false;
        return;
      }
      next = std::move(pendingTurns_.front());
      pendingTurns_.pop_front();
    });
    if (!next) return;
    // Outside the server queue: the host may call back in.
    next->tell(*next->failure);
  }
}

bool KChatSDK::handOverSignIn(Error* error, const std::function<void(transport::KWHttpConnection&)>& start) {
  bool handed = false;
  serverQueue_.sync([&] {
    if (!sessionManager_ || !client_) return;
    start(*client_);
    handed = true;
  });
  if (!handed) fail(error, Errors::make(Errors::kNotRunning));
  return handed;
}

void KChatSDK::kchatKeepAlive(double timeout) {
  if (isRunning(nullptr)) queued([&](Session& s) { s.sendKeepAlive(timeout); });
}
void KChatSDK::kchatPreClose(double timeout) {
  if (isRunning(nullptr)) queued([&](Session& s) { s.sendPreClose(timeout); });
}
// A close or logout goes to the session also when nothing is signed in: it
// ends, with 31, a reconnection waiting for its tick and a sign-in retrying in
// the background, which once went on to sign the user in again after the host
// had closed or logged out and heard nothing.
void KChatSDK::kchatClose(double timeout) {
  if (auto state = stateManager()) state->resetState();
  queued([&](Session& s) { s.sendClose(timeout); });
}
void KChatSDK::kchatLogout(double timeout) {
  queued([&](Session& s) { s.sendLogout(timeout); });
}

void KChatSDK::kchatReconnect() {
  queued([](Session& s) { s.reconnectNow(); });
}

bool KChatSDK::kchatSetBackgroudTask(bool backGround, Error*) {
  queued([&](Session& s) { s.setBackgroudTask(backGround); });
  return true;
}

std::shared_ptr<session::StateManager> KChatSDK::stateManager() const {
  std::lock_guard lock(mutex_);
  return stateManager_;
}

int64_t KChatSDK::kchatGetRunningTaskInfo() {
  int64_t count = 0;
  queued([&](Session& s) { count = s.KChatGetRunningTaskInfo(); });
  return count;
}

bool KChatSDK::kchatResetPassword(const std::optional<std::string>& password, Error* error) {
  if (!password) {
    fail(error, Errors::make(Errors::kPasswordNil));
    return false;
  }
  serverQueue_.sync([&] {
    if (client_) client_->resetPassword(*password);
  });
  return true;
}

std::optional<std::string> KChatSDK::kchatGetAuthString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return transport::Auth::authWithString(*text);
}

std::optional<std::string> KChatSDK::kchatGetMAuth() {
  std::optional<std::string> held;
  serverQueue_.sync([&] {
    if (client_) held = client_->mauth();
  });
  return held;
}

std::string KChatSDK::getUDID() { return transport::CoreHelper::udid(); }

std::string KChatSDK::getXKVersion() { return transport::CoreHelper::headerXKversion(); }

// ---- HTTP pass-through

namespace {
std::optional<std::string> passThrough(const transport::KWHttpRequest::SyncResult& result, Error* error) {
  if (!result.body) fail(error, transport::KChatError{kTransportDomain, 0, "", result.error});
  return result.body;
}
}  // namespace

std::optional<std::string> KChatSDK::sendRequestWithMethod_uri(const std::string& method, const std::string& uri,
                                                               const std::string& body,
                                                               const kit::net::Headers& customHeader,
                                                               double timeout, Error* error) {
  return passThrough(transport::KWHttpRequest::sendRequestWithMethodUri(
                         method, uri, transport::KWHttpRequest::paramsFromText(body), customHeader, timeout),
                     error);
}

std::optional<std::string> KChatSDK::sendRequestWithMethod_url(const std::string& method, const std::string& url,
                                                               const std::string& body,
                                                               const kit::net::Headers& customHeader,
                                                               double timeout, Error* error) {
  return passThrough(transport::KWHttpRequest::sendRequestWithMethod(
                         method, url, transport::KWHttpRequest::paramsFromText(body), customHeader, timeout),
                     error);
}

// ---- The short requests' results (main run loop), to the delegate set now

class KChatSDK::ShortAnswers final : public transport::KWShortRequestInstance {
 public:
  ShortAnswers(std::weak_ptr<KChatSDK> sdk, std::shared_ptr<KChatDelegateGate> gate)
      : sdk_(std::move(sdk)), gate_(std::move(gate)) {}

  void onShortResponse(const std::optional<std::string>& data, int64_t callbackId, const Error& error) override {
    tell([&](KChatSDK& sdk, KChatSDKDelegate& d) {
      if (!d.onShortResponse) return;
      const std::optional<std::string> text = data && KChatHelper::isUtf8(*data) ? data : std::nullopt;
      d.onShortResponse(&sdk, error ? std::nullopt : text, std::to_string(callbackId), error);
    });
  }
  void onShortProgress(float progress, int64_t callbackId) override {
    tell([&](KChatSDK&, KChatSDKDelegate& d) {
      if (d.onShortProgress) d.onShortProgress(progress, std::to_string(callbackId));
    });
  }
  void onShortTimeout(int64_t callbackId, const transport::KChatError& error) override {
    tell([&](KChatSDK& sdk, KChatSDKDelegate& d) {
      if (d.onTimeout) d.onTimeout(&sdk, callbackId, error);
    });
  }

 private:
  void tell(const std::function<void(KChatSDK&, KChatSDKDelegate&)>& call) {
    gate_->pass([&] {
      // Held for the callback, and let go inside it: the host may have
      // purged the facade there, and its end must not wait on this thread.
      const auto sdk = sdk_.lock();
      if (!sdk) return;
      if (const auto d = sdk->delegate()) call(*sdk, *d);
    });
  }
  std::weak_ptr<KChatSDK> sdk_;  // expired: the facade is gone, and nobody is told
  std::shared_ptr<KChatDelegateGate> gate_;  // the run's
};

bool KChatSDK::dormaShortRequest(const std::string& url, const std::string& method, const std::string& params,
                                 int64_t callbackId, double timeout, const std::optional<std::string>& fileType,
                                 const std::optional<std::string>& fileData, const kit::net::Headers& customHeader,
                                 Error*) {
  std::optional<transport::KWHttpRequest::FilePart> file;
  if (fileData) file = transport::KWHttpRequest::FilePart{fileType.value_or(""), *fileData};
  std::weak_ptr<transport::KWShortRequestInstance> answers;
  {
    std::lock_guard lock(mutex_);
    if (purged_) return true;  // a purged facade starts nothing
    if (!shortAnswers_) shortAnswers_ = std::make_shared<ShortAnswers>(weak_from_this(), gate_);
    answers = shortAnswers_;
  }
  serverQueue_.sync([&] {
    transport::KWHttpRequest::sendAsyncRequestWithMethod_instance(method, url,
                                                                  transport::KWHttpRequest::paramsFromText(params), file,
                                                                  customHeader, callbackId, timeout, answers);
  });
  return true;
}

std::optional<kit::Value> KChatSDK::PBdecode(const std::string& bytes) { return KChatHelper::PBdecode(bytes); }

// ---- Messages and voice

bool KChatSDK::kchatSendMsg(const std::string& target, const std::string& body, const std::string& extBody,
                            int64_t tag, int64_t type, int64_t targetType, double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) {
    s.sendMessage(groupForm(target, targetType), targetType, type, tag, body, extBody, timeout);
  });
}

bool KChatSDK::kchatSendVoice(const std::string& target, const std::string& spanId, int64_t sequenceNo,
                              const std::string& content, const std::string& ext, int64_t tag, int64_t targetType,
                              double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) {
    s.sendVoice(groupForm(target, targetType), targetType, content, ext, spanId, sequenceNo, tag, timeout);
  });
}

std::string KChatSDK::getVoiceSpanId(const std::string& target) const {
  static std::mt19937 random{std::random_device{}()};
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          kit::Clock::wallClockNow().time_since_epoch())
                          .count();
  return userId().value_or("") + "-" + target + "-" + std::to_string(static_cast<uint64_t>(millis)) + "-" +
         std::to_string(random() % 1000 + 1000);
}

// ---- Files

std::optional<std::string> KChatSDK::kchatSendFile(const std::string& target, const std::optional<std::string>& fid,
                                                   const std::string& path, const std::string& extBody,
                                                   uint32_t index, int64_t tag, int64_t filetype, int64_t targetType,
                                                   double timeout, Error* error) {
  std::optional<std::string> result;
  if (!guardedTag(tag, error, [&](Session& s) {
        result = s.sendFile(groupForm(target, targetType), fid, path, extBody, index, filetype, targetType, tag,
                            timeout);
      }))
    return std::nullopt;
  if (!result) fail(error, Errors::make(Errors::kSendFileMissing));
  return result;
}

std::optional<std::string> KChatSDK::kchatSendFileWithThumbnail(
    const std::string& target, const std::optional<std::string>& fid, const std::string& path,
    const std::string& nailpath, const std::string& extBody, uint32_t index, int64_t tag, int64_t filetype,
    int64_t targetType, double timeout, Error* error) {
  if (!callerTag(tag, error) || !isValidThumbnail(nailpath, error)) return std::nullopt;
  std::optional<std::string> result;
  guarded(error, [&](Session& s) {
    result = s.sendFileWithThumbnail(groupForm(target, targetType), fid, path, nailpath, extBody, index, filetype,
                                     targetType, tag, timeout);
  });
  return result;
}

std::optional<std::string> KChatSDK::kchatForwardFileWithThumbnail(
    const std::string& target, const std::optional<std::string>& fid, const std::string& path,
    const std::string& nailpath, const std::string& extBody, int64_t tag, int64_t filetype, int64_t targetType,
    uint64_t fileLength, int64_t piecesize, double timeout, Error* error) {
  if (!callerTag(tag, error) || !isValidThumbnail(nailpath, error) || !fid) return std::nullopt;
  std::optional<std::string> result;
  guarded(error, [&](Session& s) {
    result = s.forwardFileToUser(groupForm(target, targetType), *fid, path, nailpath, extBody, fileLength,
                                 static_cast<uint32_t>(piecesize), filetype, targetType, tag, timeout);
  });
  return result;
}

bool KChatSDK::isValidThumbnail(const std::string& path, Error* error) {
  struct stat attributes {};
  if (::stat(path.c_str(), &attributes) != 0) {
    fail(error, Errors::make(Errors::kThumbnailMissing));
    return false;
  }
  if (static_cast<uint64_t>(attributes.st_size) > kMaxThumbnailBytes) {
    fail(error, Errors::make(Errors::kThumbnailTooLarge));
    return false;
  }
  return true;
}

bool KChatSDK::kchatGetFile(const std::string& fid, uint64_t filelength, uint32_t pieceSize, int64_t tag,
                            uint32_t index, double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) { s.getFile(fid, filelength, pieceSize, tag, index, timeout); });
}

bool KChatSDK::kchatGetFile(const std::string& fid, uint64_t filelength, int64_t tag, double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) { s.getFile(fid, filelength, tag, timeout); });
}

// ---- Groups

bool KChatSDK::kchatCreateGroup(const Users& members, int64_t tag, double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) { s.createGroup(members, tag, timeout); });
}

bool KChatSDK::kchatManageGroup(const std::string& groupId, const Users& members, uint8_t type, int64_t tag,
                                double timeout, Error* error) {
  return guardedTag(tag, error,
                    [&](Session& s) { s.manageGroup(convertGroupId(groupId), members, type, tag, timeout); });
}

bool KChatSDK::kchatGetGroupMembers(const std::string& groupId, int64_t tag, double timeout, Error* error) {
  return guardedTag(tag, error, [&](Session& s) { s.getGroupMembers(convertGroupId(groupId), tag, timeout); });
}

void KChatSDK::syncGroup(const std::optional<std::string>& groupId) {
  if (!groupId) return;
  queued([&](Session& s) { s.syncBlockGroup(*groupId, std::nullopt); });
}

void KChatSDK::syncBlockGroup(const std::optional<std::string>& groupId, const std::optional<std::string>& messageId) {
  if (!groupId) return;
  {
    std::lock_guard lock(mutex_);
    if (!enterBlockGroupIds_) enterBlockGroupIds_.emplace();
    enterBlockGroupIds_->push_back(*groupId);
  }
  queued([&](Session& s) { s.syncBlockGroup(*groupId, messageId); });
}

void KChatSDK::exitBlockGroup(const std::optional<std::string>& groupId) {
  std::lock_guard lock(mutex_);
  if (!groupId || !enterBlockGroupIds_) return;
  auto& ids = *enterBlockGroupIds_;
  ids.erase(std::remove(ids.begin(), ids.end(), *groupId), ids.end());
}

std::optional<std::vector<std::string>> KChatSDK::getEnterGroups() const {
  std::lock_guard lock(mutex_);
  return enterBlockGroupIds_;
}

std::vector<std::string> KChatSDK::enterGroups() const { return getEnterGroups().value_or(std::vector<std::string>{}); }

// ---- Notices, unread numbers and services

bool KChatSDK::kchatSendContactAddress(const std::string& tels, int64_t tag, double timeout, Error* error) {
  // The numbers are the items of a list; a text that is no list of items
  // becomes one item instead of changing the document around it.
  auto items = kit::Value::parseJson("[" + tels + "]");
  const kit::Value list = items.ok() && items.value().isArray() ? items.value() : kit::Value::array({tels});
  const std::string content =
      jsonOf(kit::Value::object({{"type", "upload"}, {"data", kit::Value::object({{"tels", list}})}}));
  return guardedTag(tag, error, [&](Session& s) { s.sendContactAddress(content, tag, timeout); });
}

bool KChatSDK::kchatInstallNotice(const std::string& source, int64_t tag, double timeout, Error* error) {
  const std::string content = jsonOf(kit::Value::object({{"source", source}}));
  return guardedTag(tag, error, [&](Session& s) { s.sendInstallNotice(content, tag, timeout); });
}

bool KChatSDK::kchatSendNoticeMessage(const std::string& target, int64_t type, const std::string& content,
                                      Error* error) {
  const std::string text = jsonOf(kit::Value::object(
      {{"from", userId().value_or("")}, {"to", target}, {"type", static_cast<int32_t>(type)}, {"content", content}}));
  return guarded(error, [&](Session& s) { s.sendNoticeMessage(text); });
}

bool KChatSDK::kchatSetUnreadNumber(int64_t number, int64_t tag, Error* error) {
  return sendNotice(jsonOf(kit::Value::object({{"type", kSetUnreadType}, {"num", std::to_string(number)}, {"tag", tag}})),
                    error);
}

bool KChatSDK::kchatMinusUnreadNumber(int64_t number, int64_t tag, Error* error) {
  return sendNotice(
      jsonOf(kit::Value::object({{"type", kMinusUnreadType}, {"num", std::to_string(number)}, {"tag", tag}})), error);
}

bool KChatSDK::sendNotice(const std::string& text, Error* error) {
  return guarded(error, [&](Session& s) { s.sendUnreadNoticeMessage(text); });
}

bool KChatSDK::dormaCommonWithJson(const std::string& json, const std::string& data, int64_t tag, double timeout,
                                   Error* error) {
  return guardedTag(tag, error, [&](Session& s) { s.sendAppService(json, data, kServiceSort, tag, timeout); });
}

std::optional<std::string> KChatSDK::removeJsonBrace(const std::string& text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// ---- SIP

int64_t KChatSDK::getkchatPort() { return sip::SIPManager::sharedInstance()->kchatPort(); }

void KChatSDK::setSipMediaPort(int32_t port) { sip::SIPManager::sharedInstance()->setMediaPort(port); }

// ---- Conference

bool KChatSDK::kchatConferenceRequestRoomWithGroupID(const std::string& groupId, const std::string&, Error* error) {
  return guarded(error, [&](Session& s) { s.conferenceRequestRoomWithGroupID(groupId); });
}

bool KChatSDK::kchatConferenceInviteUsers(const std::optional<Users>& users, const std::string& groupId,
                                          const std::string& roomId, const std::string& key, Error* error) {
  if (!isRunning(error) || !users || users->empty()) return false;
  queued([&](Session& s) { s.conferenceInviteUsers(*users, groupId, roomId, key); });
  return true;
}

bool KChatSDK::kchatConferenceFetchUsersinRoom(const std::string& roomId, const std::string& groupId, Error* error) {
  return guarded(error, [&](Session& s) { s.conferenceFetchUsersinRoom(roomId, groupId); });
}

bool KChatSDK::kchatConferenceKickUsers(const std::optional<Users>& users, const std::string& roomId, Error* error) {
  if (!isRunning(error) || !users || users->empty()) return false;
  queued([&](Session& s) { s.conferenceKickUsers(*users, roomId); });
  return true;
}

bool KChatSDK::kchatConferenceMuteUsers(const std::optional<Users>& users, const std::string& roomId, Error* error) {
  if (!isRunning(error) || !users || users->empty()) return false;
  queued([&](Session& s) { s.conferenceMuteUsers(*users, roomId); });
  return true;
}

bool KChatSDK::kchatConferenceUnmuteUsers(const std::optional<Users>& users, const std::string& roomId,
                                          Error* error) {
  if (!isRunning(error) || !users || users->empty()) return false;
  queued([&](Session& s) { s.conferenceUnmuteUsers(*users, roomId); });
  return true;
}

}  // namespace messaging::api
