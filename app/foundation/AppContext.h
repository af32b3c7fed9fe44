#pragma once
// AppContext: everything one launch of the application holds that the screens
// reach through the documented shared accessors: the settings, the storage (user
// defaults and keychain), the shared in-memory state (Singleton), the API client
// (made on first use, after the base switch has decided the base), the
// usage-event reporter (made with the context, reading its store under the
// settings' data root) and the outside kits (WeChat, Weibo, QQ, social sharing,
// push, Alipay).
//
// AppDelegate owns the context of the launch; a test stage makes a fresh one per
// test instead of resetting globals. While a context lives it is the current one:
// Singleton::shareSingleton(), AFServer::sharedClient(), the reporter's and the
// kits' shared accessors (TRReporter::sharedInstance() included),
// kit::Settings::shared(), kit::UserDefaults::standard()
// and kit::Keychain::shared() reach its members. Contexts nest: the latest one
// made that still lives is current. Code that runs with no context made (tools,
// a test without a stage) gets a process-wide one made on first use.
//
// Made and destroyed on the main thread; the settings, storage and API client
// are safe from any thread, the rest is main thread only like the screens.
#include <memory>
#include <mutex>

#include "app/foundation/Singleton.h"
#include "kit/foundation/Installed.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/HttpSession.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/PushService.h"
#include "kit/services/SocialShare.h"
#include "kit/services/TencentOAuth.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"

namespace reporter {
class TRReporter;
}

namespace app {

class AppContext {
 public:
  // The settings of the defaults file with the file named by VT_SETTINGS over them.
  static std::shared_ptr<kit::Settings> settingsFromEnvironment();

  // A launch with the settings of the environment.
  AppContext();
  // A launch with these settings (a test keeps one set across its launches).
  // Storage is opened under the data root the settings name at this moment.
  explicit AppContext(std::shared_ptr<kit::Settings> settings);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The current context: the last one made that still lives, or the process-wide one.
  static AppContext& current();

  kit::Settings& settings() { return *settings_; }
  const std::shared_ptr<kit::Settings>& sharedSettings() const { return settings_; }
  kit::UserDefaults& userDefaults() { return userDefaults_; }
  kit::Keychain& keychain() { return keychain_; }
  Singleton& singleton() { return singleton_; }
  // The usage-event reporter of this launch.
  reporter::TRReporter& reporter() { return *reporter_; }

  // WeChat login: a fresh random state for the authorisation request under way
  // (empty when the system's random source fails: then no request may go), and
  // whether a response carries it. A state is taken once; a response with any
  // other state (a forged or replayed return) is refused.
  std::string newWechatLoginState();
  bool takeWechatLoginState(const std::string& state);

  // The client of the application's API: the base Singleton's requestHttpURL
  // names when first used, "api_v6/" below it, and the time-out setting.
  const kit::net::HttpSession& apiClient();

  // The outside kits of this launch.
  kit::services::WXApi wxApi;
  kit::services::WeiboSDK weiboSDK;
  kit::services::TencentOAuth tencentOAuth;
  kit::services::SocialShare socialShare;
  kit::services::PushService pushService;
  kit::services::AlipaySDK alipaySDK;

 private:
  // Members are made in this order and installed as they come, so storage finds
  // the settings' data root; they are removed before they go.
  std::shared_ptr<kit::Settings> settings_;
  kit::ScopedInstall<kit::Settings> settingsInstalled_{settings_.get()};
  kit::UserDefaults userDefaults_;
  kit::ScopedInstall<kit::UserDefaults> userDefaultsInstalled_{&userDefaults_};
  kit::Keychain keychain_;
  kit::ScopedInstall<kit::Keychain> keychainInstalled_{&keychain_};
  Singleton singleton_;

  // Makes the launch's reporter the shared one; when it goes, the reporter of
  // the latest context still in place (or none) is the shared one again.
  class ReporterInstall {
   public:
    explicit ReporterInstall(std::shared_ptr<reporter::TRReporter> reporter);
    ~ReporterInstall();
    ReporterInstall(const ReporterInstall&) = delete;
    ReporterInstall& operator=(const ReporterInstall&) = delete;

   private:
    std::shared_ptr<reporter::TRReporter> reporter_;  // the context's; shared with pending work
  };
  std::shared_ptr<reporter::TRReporter> reporter_;  // made after storage: it reads its store file
  ReporterInstall reporterInstalled_{reporter_};
  kit::ScopedInstall<kit::services::WXApi> wxApiInstalled_{&wxApi};
  kit::ScopedInstall<kit::services::WeiboSDK> weiboInstalled_{&weiboSDK};
  kit::ScopedInstall<kit::services::TencentOAuth> tencentInstalled_{&tencentOAuth};
  kit::ScopedInstall<kit::services::SocialShare> shareInstalled_{&socialShare};
  kit::ScopedInstall<kit::services::PushService> pushInstalled_{&pushService};
  kit::ScopedInstall<kit::services::AlipaySDK> alipayInstalled_{&alipaySDK};

  std::string wechatLoginState_;  // main thread; empty when no WeChat login is under way

  std::mutex clientMutex_;
  std::unique_ptr<kit::net::HttpSession> apiClient_;  // guarded by clientMutex_; made on first use

  kit::ScopedInstall<AppContext> installed_{this};  // last: current once complete
};

}  // namespace app
