#pragma once
// AppDelegate: the application's delegate, the one object that lives for the
// whole launch and owns the window and the launch's AppContext (settings,
// storage, API client, reporter, outside kits).
//
// Entry (for the process's main): set the screen size in kit::ui::Screen, create
// the delegate with std::make_shared<AppDelegate>() and call
// didFinishLaunchingWithOptions(&kit::ui::Application::shared(), launchOptions)
// on the main thread before running the main run loop; then show
// `appDelegate->window` (made key and visible there) in the window host. From
// the launch on, the delegate hears each time the application becomes active
// (kit::AppState's did-become-active, which the window host sets off) and
// runs applicationDidBecomeActive; a host without a window calls it itself.
// Call applicationWillTerminate before the process ends (it posts
// "UIApplicationWillTerminateNotification", on which the reporter saves).
//
// The launch never blocks the main thread: the window shows a plain launch
// screen at once, the API base is chosen by ApiBaseSwitch while the loop runs,
// and only then (after a 1 s pause on the kit clock, so no screen asks the API
// before the base is chosen) does the root tab bar come, followed by the guide
// pages on the first launch, or else the version check, location and the
// registration of the outside services. URL returns of the outside kits,
// remote notifications and push payloads, location reports and the guide
// pages' and update prompt's buttons come here too (AppDelegateCallbacks.cpp,
// AppDelegatePush.cpp, AppDelegateLocation.cpp, GuidePages.cpp,
// VersionCheck.cpp). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/ApiBaseSwitch.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/GuidePages.h"
#include "kit/device/Location.h"
#include "kit/foundation/AppState.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/services/PushService.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace app {

// What a background fetch found.
enum class BackgroundFetchResult { NewData, NoData, Failed };

class AppDelegate : public std::enable_shared_from_this<AppDelegate>,
                    public VTCustomViewDelegate,
                    public kit::ui::ScrollViewDelegate,
                    public kit::ui::AlertViewDelegate,
                    public kit::services::WXApiDelegate,
                    public kit::services::WeiboSDKDelegate,
                    public kit::services::PushServiceDelegate,
                    public kit::device::LocationManagerDelegate {
  // First member, so that it goes last: everything below may use it until then.
  std::unique_ptr<AppContext> context_;

 public:
  // Names and limits -----------------------------------------------------------------
  static constexpr std::chrono::milliseconds kPauseAfterSwitch{1000};
  static constexpr std::chrono::milliseconds kReporterDelay{1000};
  static inline const std::string kLeadIdentifier = "leadIdentifier";
  static inline const std::string kWillTerminateNotification = kit::AppState::kWillTerminate;
  static inline const std::string kNetworkLostTip = "您的网络已断开，请检查您的网络！";
  // Settings of the outside services (ids, keys and secrets have no value in the repository).
  static inline const std::string kUrlSchemeSetting = "app.url_scheme";
  static inline const std::string kDefaultUrlScheme = "vtclassroom";

  // A launch with the settings of the environment.
  AppDelegate();
  // A launch with this context (a test prepares it before the launch).
  explicit AppDelegate(std::unique_ptr<AppContext> context);
  ~AppDelegate() override;

  AppContext& context() { return *context_; }

  // Fields ---------------------------------------------------------------------------
  std::shared_ptr<kit::ui::Window> window;
  kit::Value launchOptions;
  // The last push-service payload shown in an alert.
  kit::Value payloadMsgDic;
  std::shared_ptr<kit::device::LocationManager> locationManager;
  std::shared_ptr<VTCustomView> scrollView;
  std::shared_ptr<kit::ui::Button> skipBtn;
  std::shared_ptr<kit::ui::View> updateBackgroundView;
  std::shared_ptr<kit::ui::View> updateAlertView;

  // Launch and life cycle ------------------------------------------------------------
  bool didFinishLaunchingWithOptions(kit::ui::Application* application, const kit::Value& options);
  void checkNetworkReachabilityStatus();
  // Chooses the API base (into Singleton's requestHttpURL) and calls then.
  void CheckHttpURLIsChanged(std::function<void()> then);
  void AppSetting(const kit::Value& options);
  void recordTRReporter();
  void applicationDidBecomeActive(kit::ui::Application* application);
  void applicationWillTerminate(kit::ui::Application* application);
  void performFetchWithCompletionHandler(kit::ui::Application* application,
                                         const std::function<void(BackgroundFetchResult)>& completion);
  // Whether the launch is still waiting for the switch page.
  bool isChoosingBase() const { return switch_ != nullptr; }
  // Whether the launch has come past the base switch to the tab bar.
  bool isLaunched() const { return launched_; }

  // Guide pages ----------------------------------------------------------------------
  void gotoScrollView();
  void gotoMainTabbarControll() override;
  void dismissLeadView() override;
  void scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) override;

  // Version check and update prompt --------------------------------------------------
  enum class UpdatePrompt { None, MustUpdate, MayUpdate };
  // What the version reply asks for.
  static UpdatePrompt updatePromptFor(const std::optional<kit::Value>& reply);
  void checkAppIsNeedToUpdateNewVersion();
  void initAppUpdateNewVersionAlertViewWithData(const kit::Value& reply);
  void sureButtonClick();
  void cancelButtonClick();
  void AppUpdateNewVersionAlertViewDisappear();

  // URL callbacks --------------------------------------------------------------------
  bool openURL(kit::ui::Application* application, const std::string& url, const std::string& sourceApplication,
               const kit::Value& annotation);
  void didReceiveWeiboRequest(const kit::services::WBBaseRequest& request) override;
  void didReceiveWeiboResponse(const kit::services::WBBaseResponse& response) override;
  void onReq(const kit::services::BaseReq& req) override;
  void onResp(const kit::services::BaseResp& resp) override;

  // Remote notifications and push ----------------------------------------------------
  void registerRemoteNotification();
  void didRegisterUserNotificationSettings(kit::ui::Application* application);
  // token: the raw bytes the system hands over.
  void didRegisterForRemoteNotificationsWithDeviceToken(kit::ui::Application* application, const std::string& token);
  void didFailToRegisterForRemoteNotificationsWithError(kit::ui::Application* application, const std::string& error);
  void receiveNotificationByLaunchingOptions(const kit::Value& options);
  void didReceiveRemoteNotification(kit::ui::Application* application, const kit::Value& userInfo,
                                    const std::function<void(BackgroundFetchResult)>& completion);
  void didReceivePayload(const std::string& payloadId, const std::string& taskId, const std::string& msgId,
                         bool offLine, const std::string& appId) override;
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  void getPushNotificationThenSkipTo(const kit::Value& dic);
  // The text the system's token bytes describe, without "<", ">" and blanks.
  static std::string deviceTokenText(const std::string& token);

  // Location -------------------------------------------------------------------------
  void locationIsOn();
  void didChangeAuthorizationStatus(kit::device::LocationManager* manager,
                                    kit::device::AuthorizationStatus status) override;
  void didUpdateLocations(kit::device::LocationManager* manager,
                          const std::vector<kit::device::Location>& locations) override;

 private:
  void continueLaunch();
  void runDeferredLaunchSteps();
  void resetBadge();
  // Routes a push action; fromAlert: the alert's "查看" (knows `activity` and `teacher_detail`).
  void routePushAction(const kit::Value& dic, bool fromAlert);
  void showOnTab(long tab, std::shared_ptr<kit::ui::ViewController> screen);
  void exchangeWechatCode(const std::string& code);
  // The application's own URL scheme (Alipay returns).
  static std::string ownScheme();

  // Ends the video-platform client this launch created, once (termination, or
  // the delegate going without it: its threads must not outlive the process's
  // objects they use).
  void destroyPlatformClient();

  std::shared_ptr<ApiBaseSwitch> switch_;  // the launch's base switch while it runs
  int platformHandle_ = 0;                 // the client this launch created; 0: none
  bool launched_ = false;
  bool baseChosen_ = false;
  bool badgeResetPending_ = false;  // activation came before the base was chosen
  std::function<void()> pendingRoute_;  // a push routed before the tabs existed
  bool servicesRegistered_ = false;
  bool updatePromptShown_ = false;
  std::shared_ptr<kit::ui::AlertView> payloadAlert_;  // the last payload alert (kept by the alert list while shown)
  kit::ObserverToken activeObserver_;  // the application's activations, from the launch on
};

}  // namespace app
