#include "app/foundation/AppDelegate.h"

#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PlatformSettings.h"
#include "app/foundation/SessionKeeper.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/Color.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "reporter/TRReporter.h"

namespace app {

namespace {

std::string setting(const std::string& key) { return kit::Settings::shared().string(key, ""); }

// The plain screen the window shows while the API base is being chosen.
class LaunchScreenViewController : public kit::ui::ViewController {
 public:
  void viewDidLoad() override { view()->backgroundColor = kit::ui::Color::whiteColor(); }
};

}  // namespace

AppDelegate::AppDelegate() : AppDelegate(std::make_unique<AppContext>()) {}

AppDelegate::AppDelegate(std::unique_ptr<AppContext> context) : context_(std::move(context)) {}

AppDelegate::~AppDelegate() {
  destroyPlatformClient();
  if (locationManager) locationManager->setDelegate(nullptr);
  kit::services::PushService::shared().stop();
}

void AppDelegate::destroyPlatformClient() {
  if (platformHandle_ == 0) return;
  (void)VPSDK_Destroy(platformHandle_);
  auto& store = liveview::ZUDezuVivozu::sharedInstance();
  if (store.nVPHandle_ == platformHandle_) store.nVPHandle_ = 0;
  platformHandle_ = 0;
}

// ---- Launch

bool AppDelegate::didFinishLaunchingWithOptions(kit::ui::Application* application, const kit::Value& options) {
  // A stored login comes with its sign-in session, before any request leaves.
  SessionKeeper::restore();
  checkNetworkReachabilityStatus();
  launchOptions = options;
  // The window comes at once with a plain launch screen; the tab bar follows
  // once the base is chosen, so that no screen asks the API before that.
  window = std::make_shared<kit::ui::Window>(kit::ui::Screen::main().bounds());
  window->backgroundColor = kit::ui::Color::whiteColor();
  window->setRootViewController(std::make_shared<LaunchScreenViewController>());
  std::weak_ptr<AppDelegate> weak = shared_from_this();  // expired: the launch was abandoned
  // Each time the application becomes active (its window host tells it), as
  // the system tells an application's delegate.
  activeObserver_ = kit::NotificationCenter::defaultCenter().observe(
      kit::AppState::kDidBecomeActive, [weak, application](const kit::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive(application);
      });
  CheckHttpURLIsChanged([weak] {
    kit::RunLoop::main().postAfter(kPauseAfterSwitch, [weak] {
      if (auto self = weak.lock()) self->continueLaunch();
    });
  });
  window->makeKeyAndVisible();
  return true;
}

void AppDelegate::continueLaunch() {
  if (launched_) return;
  launched_ = true;
  auto& app = kit::ui::Application::shared();
  window->setRootViewController(std::make_shared<MainViewController>());
  app.statusBarStyle = kit::ui::StatusBarStyle::Default;
  if (auto route = std::move(pendingRoute_)) {
    pendingRoute_ = nullptr;
    route();
  }
  if (Common::isEmptyOrNull(VTTools::oobjectForkey(keys::SaveVersion))) {
    app.setStatusBarHidden(true, true);
    // Written before the guide is seen: a guide interrupted by quitting is not shown again.
    VTTools::setSingletonObject(kit::Value(kLeadIdentifier), keys::SaveVersion);
    gotoScrollView();
  } else {
    runDeferredLaunchSteps();
  }
}

void AppDelegate::runDeferredLaunchSteps() {
  checkAppIsNeedToUpdateNewVersion();
  locationIsOn();
  AppSetting(launchOptions);
}

void AppDelegate::dismissLeadView() { runDeferredLaunchSteps(); }

void AppDelegate::checkNetworkReachabilityStatus() {
  auto monitor = kit::net::ReachabilityMonitor::sharedMonitor();
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: reports after the delegate went are dropped
  monitor->setStatusChangeHandler([weak](kit::net::ReachabilityStatus status) {
    using S = kit::net::ReachabilityStatus;
    switch (status) {
      case S::ReachableViaWiFi:
        VTTools::setSingletonObject(kit::Value(keys::kReachableViaWiFi), keys::isNetwork);
        break;
      case S::ReachableViaWWAN:
        VTTools::setSingletonObject(kit::Value(keys::kReachableViaWWAN), keys::isNetwork);
        break;
      case S::NotReachable:
        VTTools::setSingletonObject(kit::Value(keys::kNotReachable), keys::isNetwork);
        if (auto self = weak.lock(); self && self->window) Common::showWeakTips(kNetworkLostTip, self->window.get());
        break;
      case S::Unknown:
        break;
    }
  });
  monitor->startMonitoring();
}

void AppDelegate::CheckHttpURLIsChanged(std::function<void()> then) {
  // Never empty, even before the switch page answers.
  Singleton::shareSingleton().requestHttpURL = ApiBaseSwitch::builtInBase();
  switch_ = std::make_shared<ApiBaseSwitch>();
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: the launch was abandoned
  switch_->start([weak, then = std::move(then)](const std::string& base) {
    auto self = weak.lock();
    if (!self) return;
    Singleton::shareSingleton().requestHttpURL = base;
    self->switch_.reset();
    self->baseChosen_ = true;
    if (self->badgeResetPending_) {
      self->badgeResetPending_ = false;
      self->resetBadge();
    }
    if (then) then();
  });
}

namespace {
const std::string kWechatInstalledSetting = "services.wechat.installed";
}  // namespace

void AppDelegate::AppSetting(const kit::Value& options) {
  if (servicesRegistered_) return;
  servicesRegistered_ = true;
  using namespace kit::services;
  const std::string weiboKey = setting("services.weibo.app_key");
  const std::string shareLink = setting("services.share.link_url");
  const std::string wechatId = setting("services.wechat.app_id");

  auto& weibo = WeiboSDK::shared();
  weibo.enableDebugMode(false);
  weibo.registerApp(weiboKey);

  auto& share = SocialShare::shared();
  share.hideNotInstalledPlatforms(false);
  share.setAppKey(setting("services.share.app_key"));
  share.setWXAppId(wechatId, setting("services.wechat.app_secret"), shareLink);
  share.openNewSinaSSO(weiboKey, setting("services.weibo.app_secret"), setting("services.weibo.redirect_url"));
  share.setQQWithAppId(setting("services.qq.app_id"), setting("services.qq.app_key"), shareLink);

  WXApi::shared().registerApp(wechatId);
  // Whether the WeChat app is on this machine is the deployment's to say (a
  // desktop has none); the kit's own answer stands where the settings are silent.
  if (kit::Settings::shared().has(kWechatInstalledSetting))
    WXApi::shared().installed = kit::Settings::shared().boolean(kWechatInstalledSetting, false);
  AlipaySDK::defaultService().registerApp(setting("services.alipay.app_id"));

  auto& store = liveview::ZUDezuVivozu::sharedInstance();
  // A launch's second set-up (a test's relaunch) ends the first client first.
  destroyPlatformClient();
  if (VPSDK_Create(kVPSDKClientType, &store.nVPHandle_, PlatformSettings::read(kit::Settings::shared())) == VPSDK_RET_SUCCESS)
    platformHandle_ = store.nVPHandle_;
  store.loadAccount();

  PushService::shared().startSdk(setting("services.push.app_id"), setting("services.push.app_key"),
                                 setting("services.push.app_secret"), this);
  registerRemoteNotification();
  receiveNotificationByLaunchingOptions(options);

  auto nonEmpty = [](std::string s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
  reporter::TRReporter::startWithAppid(nonEmpty(setting("reporter.app_id")), reporter::TRReporter::getDeviceid(),
                                       nonEmpty(setting("reporter.channel_id")), std::nullopt);
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: the process is ending
  kit::RunLoop::main().postAfter(kReporterDelay, [weak] {
    if (auto self = weak.lock()) self->recordTRReporter();
  });
}

void AppDelegate::recordTRReporter() {
  auto stored = [](const std::string& key) {
    auto v = kit::UserDefaults::standard().string(key);
    return v ? kit::Value(*v) : kit::Value();
  };
  reporter::TRReporter::recordClientStartWithlongitude(stored(keys::longitude), stored(keys::latitude));
  reporter::TRReporter::recordLoginWithuid(VTTools::uid());
}

// ---- Life cycle

void AppDelegate::resetBadge() {
  kit::ui::Application::shared().applicationIconBadgeNumber = 0;
  // The application becomes active while the launch may still be choosing the
  // API base; the server's badge is reset once the base is known.
  if (!baseChosen_) {
    badgeResetPending_ = true;
    return;
  }
  const std::string uid = kit::UserDefaults::standard().string(keys::VTUID).value_or("");
  if (uid.empty()) return;
  AFServer::registerUserWithUrl("user_api.php", {{"action", "reset_badge"}, {"uid", uid}}, nullptr, nullptr);
}

void AppDelegate::applicationDidBecomeActive(kit::ui::Application* application) { resetBadge(); }

void AppDelegate::applicationWillTerminate(kit::ui::Application* application) {
  // The session as the server last set it goes with the login to the next launch.
  if (VTTools::isLoggedIn()) SessionKeeper::keep();
  destroyPlatformClient();
  kit::NotificationCenter::defaultCenter().post(kWillTerminateNotification);
}

void AppDelegate::performFetchWithCompletionHandler(kit::ui::Application* application,
                                                    const std::function<void(BackgroundFetchResult)>& completion) {
  kit::services::PushService::shared().resume();
  if (completion) completion(BackgroundFetchResult::NewData);
}

}  // namespace app
