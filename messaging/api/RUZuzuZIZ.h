#pragma once
// RUZuzuZIZ: binds the device's push token to the signed-in messaging user.
// The host starts it with its client credentials and hands it the token; the
// facade is then initialised and registered, and once the sign-in succeeds
// the token goes to the push-subscription service and the messaging
// connection is closed again. It also passes a few service calls through and
// forwards the sign-in, logout, time-out, connection-state and message
// callbacks to its own delegate.
//
// One shared instance per process; it owns the facade's delegate object and
// drops the facade's shared instance when it goes. Calls come from the host's
// thread; registerClient runs on the thread that stores the token; forwards
// run on the thread the facade calls back on. The host keeps its delegate
// alive (held weakly here: an expired delegate gets nothing).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "messaging/api/KChatSDK.h"

namespace messaging::api {

class RUZuzuZIZ;

// Every slot optional: an empty slot is a callback the host does not take.
class RUZuzuZIZDelegate {
 public:
  virtual ~RUZuzuZIZDelegate() = default;
  std::function<void(RUZuzuZIZ*, const std::optional<kit::Value>& userinfo, const Error&)> onkchatAuth;
  std::function<void(RUZuzuZIZ*, const Error&)> onLogout;
  std::function<void(RUZuzuZIZ*, int64_t tag, const Error&)> onTimeout;
  std::function<void(RUZuzuZIZ*, int64_t state)> onConnectState;
  std::function<void(RUZuzuZIZ*, const std::string& messageId, const std::string& fromUid, const std::string& toUid,
                     int64_t time, const Bytes& content, const Bytes& extBody, const Error&)>
      onRecvMsg;
};

class RUZuzuZIZ {
 public:
  static constexpr const char* kTokenNotification = "TRPushNotificationToken";
  static constexpr int64_t kFirstConnectedTag = 100;
  static constexpr int64_t kProductionPlatform = 1;
  static constexpr int64_t kTestPlatform = 2;
  static constexpr double kCloseTimeoutSeconds = 10;
  // What registerClient initialises the facade with.
  static constexpr const char* kChannel = "appstore";
  static constexpr const char* kVersion = "3.9.0";
  static constexpr const char* kLanguage = "CN";

  static std::shared_ptr<RUZuzuZIZ> sharedInstance();
  static void purgeSharedInstance();
  ~RUZuzuZIZ();
  RUZuzuZIZ(const RUZuzuZIZ&) = delete;
  RUZuzuZIZ& operator=(const RUZuzuZIZ&) = delete;

  // Start
  static void startWithClientID(const std::string& clientID, const std::string& secret,
                                const kit::Value& launchOptions, int64_t platform);
  static void startWithClientID(const std::string& clientID, const std::string& secret, const std::string& udid,
                                const kit::Value& launchOptions, int64_t platform);
  // The token bytes as lower-case hex text, stored and announced; "" for none.
  static std::string trimDeviceToken(const std::optional<std::string>& deviceToken);
  static std::string getUDID();
  // Accepted and ignored: the binding does not depend on the application's state.
  static void didReceiveRemoteNotification(const kit::Value&) {}
  static void applicationDidBecomeActive() {}
  static void applicationDidEnterBackground() {}
  static void applicationWillEnterForeground() {}

  // Registration and binding
  void registerClient();
  void deviceRegisterPush();
  void deviceRegisterPush(const KChatServiceCalls::BoolCompletion& completion);
  void deviceRegisterPush(int32_t pushStartTime, int32_t endTime, const KChatServiceCalls::BoolCompletion& completion);
  void deviceUnRegisterPush(const KChatServiceCalls::BoolCompletion& completion);
  void deviceInfoWithCompletionHandler(const KChatServiceCalls::ResultCompletion& completion);

  // Pass-through
  void blacklistAddUser(const std::string& uid, const KChatServiceCalls::BoolCompletion& completion);
  void blacklistDelUser(const std::string& uid, const KChatServiceCalls::BoolCompletion& completion);
  void blacklistWithCompletionHandler(const KChatServiceCalls::ResultCompletion& completion);
  void kchatSetMsgUnreadNumber(int64_t number, const KChatServiceCalls::BoolCompletion& completion);
  void kchatReduceMsgUnreadNumber(int64_t number, const KChatServiceCalls::BoolCompletion& completion);
  void Logout();
  void resetUnreadNum2Server(int64_t number);
  int64_t getConnectedTag();

  // Fields
  bool isAuth() const { return isAuth_; }
  void setDelegate(std::weak_ptr<RUZuzuZIZDelegate> delegate);
  std::optional<std::string> pushToken() const;
  int64_t pushPlatform() const;
  std::shared_ptr<KChatSDK> sharedKchatSDK() const { return sharedKchatSDK_; }

 private:
  RUZuzuZIZ();
  std::shared_ptr<RUZuzuZIZDelegate> delegate() const;
  // The not-signed-in error (21, "device not login" unless localised).
  static transport::KChatError notSignedIn();
  // The facade's callbacks
  void authResult(const std::optional<kit::Value>& userinfo, const Error& error);

  std::atomic<bool> isAuth_{false};
  std::atomic<int64_t> connectedTag_{kFirstConnectedTag};
  mutable std::mutex mutex_;  // the fields below
  std::weak_ptr<RUZuzuZIZDelegate> delegate_;
  std::optional<std::string> pushToken_;
  std::string clientID_, secret_, deviceUDID_;
  int64_t pushPlatform_ = kProductionPlatform;
  kit::Value options_;
  std::shared_ptr<KChatSDK> sharedKchatSDK_;
  // The facade's delegate: forwards to this object, which outlives it.
  std::shared_ptr<KChatSDKDelegate> sdkDelegate_;
  kit::NotificationCenter::ObserverId tokenObserver_ = 0;
};

}  // namespace messaging::api
