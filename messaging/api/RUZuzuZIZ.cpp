/*
 * Signs a device in to messaging through the KChatSDK facade and binds its push token to the
 * signed-in user. startWithClientID stores the credentials; trimDeviceToken stores the token and
 * posts kTokenNotification, whose observer runs registerClient. The facade's answer comes back
 * through PushForwarder to authResult, which starts the binding, and a successful binding closes
 * the connection. The host must therefore store its credentials before it hands over a token.
 * mutex_ is released before the facade or the host's delegate is called, since either may lead
 * back into a method that takes it.
 */
#include "messaging/api/RUZuzuZIZ.h"

#include <cctype>

#include "kit/foundation/Paths.h"
#include "messaging/api/KChatErrors.h"
#include "messaging/wire/WireLog.h"

namespace messaging::api {

namespace {

// Guards the pointer below, while the instance's own fields have mutex_. It is held while the
// constructor runs, so nothing that runs there may call sharedInstance.
std::mutex zizSharedMutex;
std::shared_ptr<RUZuzuZIZ> sharedPush;

// Where the host's launch options keep the remote-notification payload.
constexpr const char* kRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
constexpr int32_t kNoQuietHour = KChatServiceCalls::kNoQuietHour;

void logLine(const std::string& text) { wire::log(wire::LogLevel::Info, text); }

// The display form of token bytes: "<" then hex pairs with a blank after every
// fourth byte, then ">".
std::string displayForm(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "<";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i && i % 4 == 0) out += ' ';
    // A plain char may be signed, and a byte such as 0xab would then shift to a negative index
    // into kHex.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out + ">";
}

std::string trimmed(std::string text, const std::string& set) {
  const auto first = text.find_first_not_of(set);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

// ---- Instance

std::shared_ptr<RUZuzuZIZ> RUZuzuZIZ::sharedInstance() {
  std::lock_guard lock(zizSharedMutex);
  if (!sharedPush) sharedPush.reset(new RUZuzuZIZ());
  return sharedPush;
}

void RUZuzuZIZ::purgeSharedInstance() {
  std::shared_ptr<RUZuzuZIZ> push;
  {
    std::lock_guard lock(zizSharedMutex);
    // Moved out so that the destructor runs after the lock is released, and then only if no caller
    // still holds the instance.
    push = std::move(sharedPush);
  }
}

// The facade's delegate: each callback goes to the push facade, which forwards
// it when its own delegate takes it.
class PushForwarder final : public KChatSDKDelegate {
 public:
  explicit PushForwarder(std::function<void(const std::optional<kit::Value>&, const Error&)> auth)
      : auth_(std::move(auth)) {}
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>& userinfo, const Error& error) override {
    auth_(userinfo, error);
  }

 private:
  std::function<void(const std::optional<kit::Value>&, const Error&)> auth_;
};

RUZuzuZIZ::RUZuzuZIZ() : sharedKchatSDK_(KChatSDK::sharedInstance()) {
  auto forwarder = std::make_shared<PushForwarder>(
      [this](const std::optional<kit::Value>& userinfo, const Error& error) { authResult(userinfo, error); });
  // In each of these slots the delegate is held as a shared pointer for the whole callback, so it
  // cannot expire halfway. The host gets this object's pointer in place of the facade's.
  forwarder->onLogout = [this](KChatSDK*, const Error& error) {
    if (auto d = delegate(); d && d->onLogout) d->onLogout(this, error);
  };
  forwarder->onTimeout = [this](KChatSDK*, int64_t tag, const Error& error) {
    if (auto d = delegate(); d && d->onTimeout) d->onTimeout(this, tag, error);
  };
  forwarder->onConnectState = [this](KChatSDK*, int64_t state) {
    if (auto d = delegate(); d && d->onConnectState) d->onConnectState(this, state);
  };
  forwarder->onRecvMsg = [this](KChatSDK*, const std::string& id, const std::string& from, const std::string& to,
                                int64_t, int64_t time, const Bytes& content, const Bytes& ext, const Error& error) {
    if (auto d = delegate(); d && d->onRecvMsg) d->onRecvMsg(this, id, from, to, time, content, ext, error);
  };
  sdkDelegate_ = std::move(forwarder);
  tokenObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
      this, kTokenNotification, [this](const kit::Notification&) { registerClient(); });
}

RUZuzuZIZ::~RUZuzuZIZ() {
  // Goes first, so that a token posted from here on does not start registerClient on a dying
  // object.
  kit::NotificationCenter::defaultCenter().removeObserver(tokenObserver_);
  // The facade goes with this object: nothing calls back into it afterwards.
  sharedKchatSDK_.reset();
  KChatSDK::purgeSharedInstance();
}

// ---- Start

void RUZuzuZIZ::startWithClientID(const std::string& clientID, const std::string& secret,
                                  const kit::Value& launchOptions, int64_t platform) {
  startWithClientID(clientID, secret, getUDID(), launchOptions, platform);
}

void RUZuzuZIZ::startWithClientID(const std::string& clientID, const std::string& secret, const std::string& udid,
                                  const kit::Value& launchOptions, int64_t platform) {
  auto self = sharedInstance();
  std::lock_guard lock(self->mutex_);
  self->clientID_ = clientID;
  self->secret_ = secret;
  self->deviceUDID_ = udid;
  self->options_ = launchOptions[kRemoteNotificationKey];
  // Any value but 1 is stored as 2, so 0 or 7 selects the test platform and one of
  // registerClient's two branches matches.
  self->pushPlatform_ = platform == kProductionPlatform ? kProductionPlatform : kTestPlatform;
}

std::string RUZuzuZIZ::trimDeviceToken(const std::optional<std::string>& deviceToken) {
  // No token leaves the stored one as it is and announces nothing, whereas an empty string is
  // stored and posted.
  if (!deviceToken) return "";
  // For the bytes ab 01 02 03 04 the text goes from "<ab010203 04>" to "ab010203 04" and, with the
  // blank erased, to "ab01020304".
  std::string text = trimmed(displayForm(*deviceToken), "<>");
  text = trimmed(text, " \t\r\n");
  std::erase(text, ' ');
  auto self = sharedInstance();
  {
    std::lock_guard lock(self->mutex_);
    self->pushToken_ = text;
  }
  // Posted after the lock is gone: registerClient takes the same mutex and runs on this thread, so
  // posting under the lock would block for good.
  kit::NotificationCenter::defaultCenter().post(kTokenNotification);
  return text;
}

std::string RUZuzuZIZ::getUDID() { return KChatSDK::getUDID(); }

// ---- Registration and binding

void RUZuzuZIZ::registerClient() {
  std::string clientID, secret, udid;
  int64_t platform = 0;
  {
    // Copied out so that no lock is held while the facade runs; its callbacks reach delegate(),
    // which takes mutex_.
    std::lock_guard lock(mutex_);
    clientID = clientID_;
    secret = secret_;
    udid = deviceUDID_;
    platform = pushPlatform_;
  }
  Error error;
  const std::string documents = kit::Paths::documents().string();
  if (!sharedKchatSDK_->init(documents, platform, kChannel, clientID, kVersion, kLanguage, sdkDelegate_, &error)) {
    if (auto d = delegate(); d && d->onkchatAuth) return d->onkchatAuth(this, std::nullopt, error);
  }
  if (platform == kProductionPlatform)
    sharedKchatSDK_->registerApp(udid, clientID, secret, sdkDelegate_);
  else if (platform == kTestPlatform)
    sharedKchatSDK_->testRegisterApp(udid, clientID, secret, sdkDelegate_);
}

void RUZuzuZIZ::authResult(const std::optional<kit::Value>& userinfo, const Error& error) {
  // Set before the binding starts, because deviceRegisterPush refuses while it is false. A failed
  // sign-in clears it again.
  isAuth_ = !error;
  if (!error) deviceRegisterPush();
  // The host hears of the sign-in once the binding call has returned, whatever comes of the
  // binding itself.
  if (auto d = delegate(); d && d->onkchatAuth) d->onkchatAuth(this, userinfo, error);
}

void RUZuzuZIZ::deviceRegisterPush() {
  const auto token = pushToken();
  // A missing token, an empty one and a missing sign-in end alike, with this log line and no
  // request.
  if (!token || token->empty() || !isAuth_) return logLine("device token is null");
  deviceRegisterPush([this](bool success, const Error& error) {
    if (!success) return logLine("device register push failed :" + (error ? error->description : "(null)"));
    logLine("device register push success");
    // Closing is tied to success: a failed binding has returned above and leaves the connection
    // open.
    sharedKchatSDK_->kchatClose(kCloseTimeoutSeconds);
  });
}

void RUZuzuZIZ::deviceRegisterPush(const KChatServiceCalls::BoolCompletion& completion) {
  deviceRegisterPush(kNoQuietHour, kNoQuietHour, completion);
}

void RUZuzuZIZ::deviceRegisterPush(int32_t pushStartTime, int32_t endTime,
                                   const KChatServiceCalls::BoolCompletion& completion) {
  if (!isAuth_) return completion(false, notSignedIn());
  sharedKchatSDK_->serviceCalls().deviceRegisterPush(pushToken(), pushStartTime, endTime, completion);
}

void RUZuzuZIZ::deviceUnRegisterPush(const KChatServiceCalls::BoolCompletion& completion) {
  if (!isAuth_) return completion(false, notSignedIn());
  // Unbinding uses the same service call as binding, with no token and the range from first to
  // last hour.
  sharedKchatSDK_->serviceCalls().deviceRegisterPush(std::nullopt, KChatServiceCalls::kFirstHour,
                                                     KChatServiceCalls::kLastHour, completion);
}

void RUZuzuZIZ::deviceInfoWithCompletionHandler(const KChatServiceCalls::ResultCompletion& completion) {
  if (!isAuth_) return completion(std::nullopt, notSignedIn());
  sharedKchatSDK_->serviceCalls().deviceInfoWithCompletionHandler(completion);
}

// ---- Pass-through

void RUZuzuZIZ::blacklistAddUser(const std::string& uid, const KChatServiceCalls::BoolCompletion& completion) {
  // Unlike the binding calls, the pass-through methods do not look at isAuth_ and leave any
  // refusal to the facade's call objects.
  sharedKchatSDK_->serviceCalls().blacklistAddUser(uid, completion);
}

void RUZuzuZIZ::blacklistDelUser(const std::string& uid, const KChatServiceCalls::BoolCompletion& completion) {
  sharedKchatSDK_->serviceCalls().blacklistDelUser(uid, completion);
}

void RUZuzuZIZ::blacklistWithCompletionHandler(const KChatServiceCalls::ResultCompletion& completion) {
  sharedKchatSDK_->serviceCalls().blacklistWithCompletionHandler(completion);
}

void RUZuzuZIZ::kchatSetMsgUnreadNumber(int64_t number, const KChatServiceCalls::BoolCompletion& completion) {
  sharedKchatSDK_->chatRoomCalls().kchatSetMsgUnreadNumber(number, completion);
}

void RUZuzuZIZ::kchatReduceMsgUnreadNumber(int64_t number, const KChatServiceCalls::BoolCompletion& completion) {
  sharedKchatSDK_->chatRoomCalls().kchatReduceMsgUnreadNumber(number, completion);
}

void RUZuzuZIZ::Logout() { sharedKchatSDK_->kchatLogout(kCloseTimeoutSeconds); }

void RUZuzuZIZ::resetUnreadNum2Server(int64_t) { sharedKchatSDK_->kchatPreClose(kCloseTimeoutSeconds); }

// Incremented before it is returned, so the first tag is 101, not kFirstConnectedTag; the atomic
// keeps tags distinct across threads.
int64_t RUZuzuZIZ::getConnectedTag() { return ++connectedTag_; }

// ---- Fields

void RUZuzuZIZ::setDelegate(std::weak_ptr<RUZuzuZIZDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<RUZuzuZIZDelegate> RUZuzuZIZ::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::optional<std::string> RUZuzuZIZ::pushToken() const {
  std::lock_guard lock(mutex_);
  return pushToken_;
}

int64_t RUZuzuZIZ::pushPlatform() const {
  std::lock_guard lock(mutex_);
  return pushPlatform_;
}

transport::KChatError RUZuzuZIZ::notSignedIn() { return KChatErrors::make(KChatErrors::kPushNotSignIn); }

}  // namespace messaging::api
