#pragma once
// The stage of the start-up tests: the API stand-in of tools/api_server on
// loopback (with this module's replies and start-up fixtures), the
// settings of the outside services pointing at it, a manual reachability
// monitor, and an application delegate launched the way the process's main
// launches it, with the stage's context (settings, storage, outside kits) as its
// launch context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/AFServer.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/device/Location.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "wallet/core/QvoPaySDK.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/net/Reachability.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/PushService.h"
#include "kit/services/SocialShare.h"
#include "kit/services/TencentOAuth.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "reporter/TRReporter.h"

namespace app::testing {

constexpr std::chrono::seconds kServerWait{20};

inline const std::string kQQId = "1104881450";
inline const std::string kQQHexScheme = "QQ41DB272A";
inline const std::string kWechatId = "wxd930ea5d5a258f4f";
inline const std::string kWeiboKey = "1234567";
inline const std::string kOwnScheme = "vtclassroom";

// tools/api_server with our replies and start-up fixtures; one per test suite.
class StartupServer : public ApiServerProcess {
 public:
  StartupServer()
      : ApiServerProcess("vt-startup", {std::string(VT_FIXTURES_DIR) + "/startup",
                                        std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"}) {}

  void control(const kit::Value& doc) { ASSERT_TRUE(postControl(doc, kServerWait).has_value()); }
  void rules(std::initializer_list<kit::Value> rules) {
    control(kit::Value::object({{"rules", kit::Value::array(rules)}}));
  }
  void clearRules() { control(kit::Value::object({{"rules", kit::Value::array()}})); }
  // A rule answering the path (and action) with this body and status 200.
  static kit::Value answer(const std::string& path, const std::string& action, const std::string& body) {
    kit::Value rule = kit::Value::object({{"path", path}, {"mode", "status"}, {"status", 200}, {"body", body}});
    if (!action.empty()) rule.set("action", action);
    return rule;
  }

  // The journalled requests of a path (and action) since the mark.
  std::vector<kit::Value> requests(const std::string& path, const std::string& action = {}, size_t since = 0) const {
    std::vector<kit::Value> out;
    auto all = journal();
    for (size_t i = since; i < all.size(); ++i)
      if (all[i]["path"].textOr("") == path && (action.empty() || all[i]["action"].textOr("") == action))
        out.push_back(all[i]);
    return out;
  }
  size_t mark() const { return journal().size(); }
};

class StartupTest : public AppTest {
 protected:
  static void SetUpTestSuite() { server_ = new StartupServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  StartupServer& server() { return *server_; }

  void SetUp() override {
    ASSERT_NE(server().port(), 0) << "the API stand-in did not start";
    server().clearRules();
    useSettings({});
    monitor = std::make_shared<kit::net::ManualReachabilityMonitor>();
    kit::net::ReachabilityMonitor::setShared(monitor);
    liveview::ZUDezuVivozu::sharedInstance().reset();
    wallet::QvoPaySDK::defaultService().logout();
    kit::device::LocationSource::shared().reset();
  }
  void TearDown() override {
    delegate.reset();
    // A launch's platform client ends with its test (its threads with it).
    const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
    if (handle > 0) (void)VPSDK_Destroy(handle);
    kit::net::ReachabilityMonitor::setShared(nullptr);
    kit::device::LocationSource::shared().reset();
  }

  MainViewController* mainScreen() {
    return delegate && delegate->window ? dynamic_cast<MainViewController*>(delegate->window->rootViewController())
                                        : nullptr;
  }

  // The settings of a test: every host on the stand-in, the services' made-up ids.
  void useSettings(const kit::Value& apiExtra) {
    kit::Value api = kit::Value::object({{"request_base", server().root()},
                                         {"switch_url", ""},
                                         {"timeout_s", 15},
                                         {"allowed_hosts", kit::Value::array({"127.0.0.1"})}});
    if (apiExtra.isObject())
      for (const auto& [k, v] : apiExtra.members()) api.set(k, v);
    kit::Value s = kit::Value::object(
        {{"api", api},
         {"app", kit::Value::object({{"version", "6.0.0"}, {"url_scheme", kOwnScheme}})},
         {"reporter", kit::Value::object({{"host", ""}})},
         {"services",
          kit::Value::object({{"qq", kit::Value::object({{"app_id", kQQId}, {"app_key", "qqkey"}})},
                              {"wechat", kit::Value::object({{"app_id", kWechatId}})},
                              {"weibo", kit::Value::object({{"app_key", kWeiboKey}})},
                              {"push", kit::Value::object({{"app_id", "pushid"}})}})}});
    ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
  }
  void setSetting(const std::string& group, const std::string& key, const kit::Value& value) {
    kit::Value overlay = kit::Value::object({{group, kit::Value::object({{key, value}})}});
    std::string path = (this->root / "overlay.json").string();
    std::ofstream(path) << overlay.toJson();
    ASSERT_EQ(kit::Settings::shared().overlay(path), "");
  }

  // The guide pages were seen at an earlier launch.
  void guideSeen() { VTTools::setSingletonObject(kit::Value("leadIdentifier"), keys::SaveVersion); }
  // The delegate of the next launch, with the stage's context, not launched yet.
  void makeDelegate() { delegate = std::make_shared<AppDelegate>(std::move(context)); }
  void launch() {
    makeDelegate();
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(&kit::ui::Application::shared(), kit::Value()));
  }
  // The process ends: the delegate goes with its context, and the stage makes
  // the next launch's, which reads storage from the files again.
  void quit() {
    delegate.reset();
    context = std::make_unique<AppContext>(settings);
  }
  // Runs the loop until the switch page has answered (real time for the transfer).
  void waitForBase() {
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->isChoosingBase(); }, kServerWait))
        << "the base switch did not end";
  }
  // Launch, base chosen, the pause over: the tab bar is up.
  void launchToTabs() {
    launch();
    waitForBase();
    clock.advance(AppDelegate::kPauseAfterSwitch);
    ASSERT_TRUE(delegate->isLaunched());
  }
  // Every request the stand-in answered before this returns has been handled
  // by the main loop: a probe sent afterwards comes back after them.
  void settleReplies() {
    bool done = false;
    AFServer::GET(server().root() + "probe", {}, [&](const auto&) { done = true; }, [&](const auto&) { done = true; });
    waitFor([&] { return done; }, "the probe");
    kit::RunLoop::main().runOnce();
  }
  template <class Done>
  void waitFor(Done done, const char* what) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(done, kServerWait)) << "waited in vain for " << what;
  }

  static inline StartupServer* server_ = nullptr;
  std::shared_ptr<kit::net::ManualReachabilityMonitor> monitor;
  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace app::testing
