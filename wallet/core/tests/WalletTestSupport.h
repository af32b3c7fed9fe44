#pragma once
// A stage for wallet tests: kit::ui's stage (virtual clock, key window), a
// temporary data root, the gateway stand-in with its demo data, a host screen
// inside a navigation controller, and a clean session state and facade. Waits
// run the main loop with a real time-out; the gateway answers in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/TempRoot.h"
#include "kit/net/HttpSession.h"
#include "kit/services/AlipaySDK.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/tests/UiTestSupport.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"

namespace wallet::testing {

class WalletTest : public kit::ui::testing::UiTest {
 protected:
  static constexpr std::chrono::seconds kWaitLimit{15};

  WalletTest() {
    QvoPaySDK::defaultService().logout();
    kit::services::AlipaySDK::defaultService().reset();
    host = std::make_shared<kit::ui::ViewController>();
    navi = std::make_shared<kit::ui::NavigationController>(host);
    // The host stands for the application's screen, which hides the system
    // bar (every screen of the application does); the wallet's screens draw
    // their own bar where it would be.
    navi->setNavigationBarHidden(true);
    window->setRootViewController(navi);
    driver.runPending();
  }
  ~WalletTest() override {
    QvoPaySDK::defaultService().logout();
    window->setRootViewController(nullptr);
  }

  QvoPaySingleton& state() { return QvoPaySingleton::sharedQvoPaySingleton(); }
  QvoPaySDK& sdk() { return QvoPaySDK::defaultService(); }

  // Runs the main loop until the condition holds (real time-out), then lets
  // animations end. The loop looks at the condition every few milliseconds
  // by itself: what it reads may change with nothing for the loop to run (the
  // stand-in's journal of a request it holds).
  bool waitFor(const std::function<bool()>& condition) {
    const bool met = runPolling(condition, kWaitLimit);
    driver.finishAnimations();
    return met;
  }
  // Runs the main loop until the condition holds or `real` of real time has
  // passed.
  static bool runPolling(const std::function<bool()>& condition, std::chrono::milliseconds real) {
    return kit::RunLoop::main().runUntil(condition, real);
  }
  // Whether nothing more can come until the test acts or virtual time moves:
  // no posted work, no timer due, and every request in flight is one the
  // stand-in holds back (a late answer, a stalled request), which only the
  // test's word or the wallet's time-out ends.
  bool quiet() const {
    auto& loop = kit::RunLoop::main();
    if (loop.hasPendingWork()) return false;
    if (const auto next = loop.nextDeadline(); next && *next <= kit::Clock::steadyNow()) return false;
    const size_t inFlight = kit::net::HttpSession::outstanding();
    if (inFlight == 0) return true;
    const auto held = gateway.holding();
    return held && inFlight <= *held;
  }
  // Runs the loop until it is quiet (to see that nothing more comes), at most
  // `real` of real time: an answer on its way (one the stand-in delays, too)
  // is waited for, one it holds back is not.
  void settle(std::chrono::milliseconds real = std::chrono::milliseconds(300)) {
    runPolling([this] { return quiet(); }, real);
  }

  // Initialises the wallet for a member of the stand-in and waits for its answer.
  bool initialise(const std::string& memberId = DemoMember::kMemberId,
                  const std::string& signKey = DemoMember::kSignKey,
                  const std::string& cipherKey = DemoMember::kCipherKey) {
    std::optional<bool> answer;
    sdk().initQvoPaySDKWithMemberId(memberId, DemoMember::kPartner, signKey, cipherKey, DemoMember::kStyleColor,
                                    gateway.url(), [&](bool ok) { answer = ok; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }

  // A member of the stand-in with the given identity and pay password.
  void addMember(const std::string& id, bool certified, bool payPassword) {
    kit::Value accounts = kit::Value::array(
        {kit::Value::object({{"id", 701}, {"type", 1}, {"cents", 1000}, {"name", certified ? "李四" : ""}}),
         kit::Value::object({{"id", 702}, {"type", 2}, {"cents", 0}})});
    kit::Value doc = kit::Value::object({{"signatureKey", "key-" + id},
                                         {"cipherKey", "cipher-" + id},
                                         {"certified", certified},
                                         {"certName", certified ? "李四" : ""},
                                         {"certNumber", certified ? "440301198511202335" : ""},
                                         {"accounts", accounts}});
    if (payPassword) doc.set("payPassword", "123123");
    gateway.addMember(id, doc);
  }
  bool initialiseMember(const std::string& id) { return initialise(id, "key-" + id, "cipher-" + id); }

  // The overlays showing on a view (the facade's, the toasts).
  static std::vector<std::string> toastsOn(kit::ui::View* view) {
    std::vector<std::string> out;
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(view))
      if (!o->labelText.empty()) out.push_back(o->labelText);
    return out;
  }

  kit::testing::TempRoot root;
  GatewayProcess gateway;
  std::shared_ptr<kit::ui::ViewController> host;
  std::shared_ptr<kit::ui::NavigationController> navi;
};

}  // namespace wallet::testing
