#pragma once
// The stage of the application's end-to-end tests: the application as the
// process's main starts it (the real tab screens linked in, the delegate
// launched on the main run loop), against the API stand-in of tools/api_server
// (with the tests' own replies) and the analytics stand-in of tools/analytics_server,
// both started per test on loopback and stopped when the test ends. Each test has its own data root (the setting "data_root"), its
// own settings naming the stand-ins' ports, a virtual clock and a reachability
// monitor set by hand (the machine's only peers are on loopback). Every wait for
// a peer is bounded by kWait; a failed wait prints the view tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/AFServer.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "app/wiring/AreaScreens.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/net/tests/StandInPartnerKey.h"
#include "kit/crypto/Crypto.h"
#include "kit/device/Location.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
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
#include "kit/ui/NavigationController.h"
#include "kit/ui/tests/UiTestSupport.h"
#include "reporter/TRReporter.h"

namespace e2e {

// The longest a test waits for a stand-in (real time: the transfers are real).
constexpr std::chrono::seconds kWait{20};
// How long a launch is given to show the version check's prompt.
constexpr std::chrono::seconds kPromptWait{3};

// The device's position: in Beijing beside the store 朝阳琴房 of the tests' replies, nearer to it than to 海淀音乐教室.
constexpr double kLatitude = 39.9300, kLongitude = 116.4800;

inline std::filesystem::path makeTemporaryFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  return mkdtemp(pattern.data());
}

// One stand-in process of tools/ with its journal in a folder of its own.
class StandIn {
 public:
  // script: the program below tools/ ("api_server/api_server.py").
  StandIn(const std::string& script, std::vector<std::string> arguments) : dir_(makeTemporaryFolder("vt-e2e-peer-")) {
    std::vector<std::string> argv{"python3", std::string(VT_SOURCE_DIR) + "/tools/" + script, "--journal",
                                  journalPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<kit::net::testing::ServerProcess>(argv);
    port_ = process_->readPort(kWait);
  }
  ~StandIn() {
    process_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path journalPath() const { return dir_ / "journal.jsonl"; }

  // Sends a control document (POST /__control, with the control token when
  // the stand-in was given one); true when the stand-in took it.
  bool control(const kit::Value& doc) {
    kit::net::HttpSession session;
    bool done = false, ok = false;
    kit::net::Headers headers;
    if (!controlToken_.empty()) headers.emplace_back("X-Control-Token", controlToken_);
    session.postJson(root() + "__control", doc.toJson(), headers, [&](const kit::net::HttpResult& r) {
      ok = r.ok();
      done = true;
    });
    return kit::RunLoop::main().runUntil([&] { return done; }, kWait) && ok;
  }

  // The API stand-in's own list of what its worlds refuse (GET
  // /__control?refusals=1): by "path action", its refusals and the messages
  // of its success; null when it did not answer.
  kit::Value refusals() {
    kit::net::HttpSession session;
    kit::net::HttpRequest request;
    request.url = root() + "__control?refusals=1";
    if (!controlToken_.empty()) request.headers.emplace_back("X-Control-Token", controlToken_);
    bool done = false;
    kit::Value answer;
    session.send(std::move(request), [&](const kit::net::HttpResult& r) {
      if (r.ok())
        if (auto v = kit::Value::parseJson(r.response.body); v.ok()) answer = v.value()["refusals"];
      done = true;
    });
    kit::RunLoop::main().runUntil([&] { return done; }, kWait);
    return answer;
  }

  // The API stand-in's record of its worlds' state (GET
  // /__control?changes=1): each request after which a part of a world
  // differed, oldest first, with "path", "action" and the parts ("what");
  // null when it did not answer.
  kit::Value changes() {
    kit::net::HttpSession session;
    kit::net::HttpRequest request;
    request.url = root() + "__control?changes=1";
    if (!controlToken_.empty()) request.headers.emplace_back("X-Control-Token", controlToken_);
    bool done = false;
    kit::Value answer;
    session.send(std::move(request), [&](const kit::net::HttpResult& r) {
      if (r.ok())
        if (auto v = kit::Value::parseJson(r.response.body); v.ok()) answer = v.value()["changes"];
      done = true;
    });
    kit::RunLoop::main().runUntil([&] { return done; }, kWait);
    return answer;
  }

  // The next line the stand-in writes after its port, or none within kWait.
  std::optional<std::string> nextLine() { return process_->readLine(false, kWait); }

  // The journalled requests of a path (and action, when given), in arrival order.
  std::vector<kit::Value> requests(const std::string& path, const std::string& action = "") const {
    std::vector<kit::Value> out;
    std::ifstream in(journalPath());
    for (std::string line; std::getline(in, line);) {
      auto entry = kit::Value::parseJson(line);
      if (!entry.ok()) continue;
      const kit::Value& e = entry.value();
      if (e["path"].textOr("") != path) continue;
      if (!action.empty() && e["action"].textOr("") != action) continue;
      out.push_back(e);
    }
    return out;
  }

 protected:
  // The token the stand-in's control page takes (given on its command line).
  void setControlToken(std::string token) { controlToken_ = std::move(token); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int port_ = 0;
  std::string controlToken_;
};

// A token for a stand-in's control page, this test's own.
inline std::string newControlToken() {
  return kit::crypto::toHex(kit::crypto::randomBytes(16).value_or(kit::crypto::Bytes(16, 7)));
}

// Signs a user in at the API stand-in with a phone number and password, as the
// login screen does ("login"): the process keeps one cookie store, so the
// session's cookie goes with the application's later requests, and what only
// the signed-in user may have (the wallet keys) is answered. True when the
// stand-in took the login.
inline bool signIn(const StandIn& api, const std::string& phone, const std::string& password) {
  kit::net::HttpSession session;
  std::optional<bool> signedIn;
  session.postForm(api.root() + "api_v6/user_api.php",
                   {{"action", "login"}, {"username", phone}, {"password", password}},
                   [&](const kit::net::HttpResult& r) {
                     auto reply = kit::Value::parseJson(r.ok() ? r.response.body : std::string());
                     signedIn = reply.ok() && reply.value()["code"].textOr("") == "1";
                   });
  kit::RunLoop::main().runUntil([&] { return signedIn.has_value(); }, kWait);
  return signedIn.value_or(false);
}

// The control file of the API stand-in, written before the process starts so
// that it begins as told; the stand-in reads it again whenever it changes.
class ControlFile {
 public:
  explicit ControlFile(bool refusing) : folder_(makeTemporaryFolder("vt-e2e-control-")) { write(refusing); }
  ~ControlFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string controlPath() const { return (folder_ / "control.json").string(); }
  // Replaced in one step, so the stand-in never reads half a file.
  void write(bool refusing) const {
    const std::string temporary = controlPath() + ".new";
    std::ofstream(temporary) << kit::Value::object({{"refuse", refusing}}).toJson();
    std::filesystem::rename(temporary, controlPath());
  }

 private:
  std::filesystem::path folder_;
};

// The application tests' own replies (the demo's data changes as the demo does).
inline const std::string kTestReplies = std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies";

// tools/api_server serving a folder of replies (the tests' own unless one is
// named); it can refuse connections (a server out of reach) and accept them again.
class ApiStandIn : private ControlFile, public StandIn {
 public:
  // extra: further arguments of the stand-in ("--accounts", a users file).
  explicit ApiStandIn(bool refusing = false, const std::string& replies = kTestReplies,
                      const std::vector<std::string>& extra = {}, const std::string& token = newControlToken())
      : ControlFile(refusing), StandIn("api_server/api_server.py", arguments(replies, controlPath(), extra, token)) {
    setControlToken(token);
    if (refusing) refusingConfirmed_ = nextLine() == "refusing";
  }
  static std::vector<std::string> arguments(const std::string& replies, const std::string& control,
                                            const std::vector<std::string>& extra, const std::string& token) {
    // The wallet partner's key of this test program (the gateway stand-in's too).
    std::vector<std::string> argv{"--fixtures", replies, "--fixtures", app::testing::walletOrderReplies(),
                                  "--control", control, "--control-token", token,
                                  "--partner-key-file", kit::net::testing::StandInPartnerKey::shared().file()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // Whether a stand-in started refusing has closed its socket.
  bool refusingConfirmed() const { return refusingConfirmed_; }

  // Starts accepting connections again; true once the stand-in listens.
  bool accept() {
    write(false);
    return nextLine() == "listening";
  }

 private:
  bool refusingConfirmed_ = false;
};

// The application launched as the process's main launches it.
class AppEndToEndTest : public kit::ui::testing::UiTest {
 protected:
  AppEndToEndTest() : dataRoot(makeTemporaryFolder("vt-e2e-data-")) {}
  ~AppEndToEndTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dataRoot, ec);
  }

  void SetUp() override {
    // Every picture a screen of the walk names has a file.
    kit::ui::testing::useApplicationPictures();
    // Until a test names its stand-ins, nothing may reach the default data root either.
    ASSERT_EQ(settings->loadText(kit::Value::object({{"data_root", dataRoot.string()}}).toJson()), "");
    kit::Paths::setDataRoot({});  // the setting decides
    context = std::make_unique<app::AppContext>(settings);
    monitor = std::make_shared<kit::net::ManualReachabilityMonitor>(kit::net::ReachabilityStatus::ReachableViaWiFi);
    kit::net::ReachabilityMonitor::setShared(monitor);
    kit::device::LocationSource::shared().reset();
    app::installAreaScreens();
  }
  void TearDown() override {
    quit();
    context.reset();
    kit::net::ReachabilityMonitor::setShared(nullptr);
    kit::device::LocationSource::shared().reset();
  }

  // Settings naming the stand-ins (the analytics one may be absent), the data
  // root and the device's position.
  void useSettings(const ApiStandIn& api, const StandIn* analytics, const std::string& requestBase) {
    kit::Value s = kit::Value::object(
        {{"data_root", dataRoot.string()},
         {"api", kit::Value::object({{"request_base", requestBase},
                                     {"switch_url", api.root() + "weburl.html"},
                                     {"search_base", "http://127.0.0.1:" + std::to_string(api.port())},
                                     {"picture_base", api.root() + "pic/"},
                                     {"upload_base", api.root()},
                                     {"timeout_s", 15},
                                     {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
         {"app", kit::Value::object({{"version", appVersion}})},
         {"device", kit::Value::object({{"location", kit::Value::object({{"latitude", latitude},
                                                                          {"longitude", longitude}})}})},
         {"reporter", kit::Value::object({{"host", analytics ? analytics->root() : std::string()},
                                          {"app_id", "e2e-app"},
                                          {"channel_id", "e2e"}})}});
    ASSERT_EQ(delegate, nullptr) << "settings are given between launches";
    ASSERT_EQ(settings->loadText(s.toJson()), "");
    context.reset();  // the next launch's context opens the storage under these settings
    context = std::make_unique<app::AppContext>(settings);
    kit::device::LocationSource::shared().reset();
  }

  // The wallet pointed at a gateway stand-in, through a settings file laid
  // over the ones given, as a user's own file would be.
  void pointWalletAt(const std::string& gatewayBase) {
    const auto overlay = dataRoot / "wallet-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gatewayBase}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
  }

  // The stored state of an earlier launch that showed the guide pages.
  static void guideSeenAtAnEarlierLaunch() {
    app::VTTools::setSingletonObject(kit::Value(app::AppDelegate::kLeadIdentifier), app::keys::SaveVersion);
  }

  // The process starts: the delegate launches and the base switch runs.
  void launch() {
    delegate = std::make_shared<app::AppDelegate>(std::move(context));
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(&kit::ui::Application::shared(), kit::Value()));
    kit::RunLoop::main().post([d = delegate] { d->applicationDidBecomeActive(&kit::ui::Application::shared()); });
  }
  // Launch, the base chosen, the pause after it over: the tab bar is up.
  void launchToTabs() {
    launch();
    ASSERT_TRUE(waitFor([&] { return !delegate->isChoosingBase(); }, "the base switch"));
    clock.advance(app::AppDelegate::kPauseAfterSwitch);
    ASSERT_TRUE(delegate->isLaunched()) << tree();
    driver.finishAnimations();
  }
  // The process ends: the delegate is told, then everything it held goes with
  // its context, and the next launch's context reads user defaults, keychain
  // and the reporter's store from the data root again.
  void quit() {
    if (delegate) {
      delegate->applicationWillTerminate(&kit::ui::Application::shared());
      kit::RunLoop::main().runOnce();
    }
    kit::ui::AlertView::dismissAllWithoutReport();
    kit::ui::Animator::discardAll();
    delegate.reset();
    context.reset();
    context = std::make_unique<app::AppContext>(settings);
    kit::ui::Application::shared().reset();
    kit::device::LocationSource::shared().reset();
  }

  app::MainViewController* tabs() {
    return delegate && delegate->window ? dynamic_cast<app::MainViewController*>(delegate->window->rootViewController())
                                        : nullptr;
  }
  // The navigation stack of a tab.
  kit::ui::NavigationController* stack(size_t tab) {
    auto* t = tabs();
    if (!t || tab >= t->viewControllers().size()) return nullptr;
    return dynamic_cast<kit::ui::NavigationController*>(t->viewControllers()[tab].get());
  }
  template <class Screen>
  std::shared_ptr<Screen> topOf(size_t tab) {
    auto* nav = stack(tab);
    return nav && nav->topViewController() ? nav->topViewController()->template sharedAs<Screen>() : nullptr;
  }
  void selectTab(size_t tab) {
    auto* t = tabs();
    ASSERT_NE(t, nullptr);
    ASSERT_LT(tab, t->tabBarButtonArray.size());
    ASSERT_TRUE(driver.tap(t->tabBarButtonArray[tab])) << tree();
    driver.finishAnimations();
  }

  // Closes the version check's prompt when the launch shows one (the demo's
  // may or may not), declining the update.
  void dismissUpdatePrompt() {
    if (!kit::RunLoop::main().runUntil([&] { return driver.findByText("取消") != nullptr; }, kPromptWait)) return;
    ASSERT_TRUE(driver.tapText("取消")) << tree();
    clock.advance(std::chrono::milliseconds(100));
    driver.finishAnimations();
  }

  // Runs the main loop (real time for the transfers) until done holds or kWait passes.
  bool waitFor(const std::function<bool()>& done, const char* what) {
    const bool met = kit::RunLoop::main().runUntil(done, kWait);
    EXPECT_TRUE(met) << "waited in vain for " << what << "\n" << tree();
    driver.finishAnimations();
    return met;
  }
  // Runs the loop until no request is in flight and what their answers
  // posted has run: a peer's journal shows a request as soon as it arrives,
  // before the client has its answer, so a step that moves the clock for
  // what the answer starts (a delayed query) waits for this first.
  bool answered() {
    const bool done = kit::RunLoop::main().runUntil([] { return kit::net::HttpSession::outstanding() == 0; }, kWait);
    driver.runPending();
    return done;
  }

  std::filesystem::path dataRoot;
  // What useSettings() gives as the application's version and the device's position.
  std::string appVersion = "6.0.0";
  double latitude = kLatitude, longitude = kLongitude;
  // The settings of every launch of the test, and the next launch's context
  // (handed to the delegate by launch(), made again by quit()).
  std::shared_ptr<kit::Settings> settings = std::make_shared<kit::Settings>();
  std::unique_ptr<app::AppContext> context;
  std::shared_ptr<kit::net::ManualReachabilityMonitor> monitor;
  std::shared_ptr<app::AppDelegate> delegate;
};

}  // namespace e2e
