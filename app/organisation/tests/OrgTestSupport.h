#pragma once
// The organisation screens' test stage: the API stand-in serving the demo's
// organisation world (tools/api_server/demo, whose organisation.json keeps the
// changes the screens send), the demo administrator signed in, the settings
// pointing every host at the stand-in, a JPEG encoder for uploads, and helpers
// to read back what the screens sent and what they show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/AFServer.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"

namespace app::testing {

inline constexpr std::chrono::seconds kOrgWait{20};
inline const std::string kAdmin = "10086", kMember = "501";

class OrgTest : public AppTest {
 protected:
  OrgTest() : server("vt-org", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"}) {}

  void SetUp() override {
    ASSERT_NE(server.port(), 0) << "the API stand-in did not start";
    useSettings(server.root());
    Singleton::shareSingleton().requestHttpURL = server.root();
    signIn(kAdmin);
    // Uploads need JPEG bytes; the pixels are not what these tests look at.
    AFServer::setJpegEncoder([](const kit::ui::Image&, double) { return std::optional<std::string>("\xff\xd8jpeg\xff\xd9"); });
  }
  void TearDown() override { AFServer::setJpegEncoder(nullptr); }

  void useSettings(const std::string& uploadBase) {
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15},
                                     {"upload_base", uploadBase},
                                     {"upload_permit_code", "T123"},
                                     {"picture_base", server.root() + "pic/"},
                                     {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
  }
  void signIn(const std::string& uid, const std::string& orgAuth = "2") {
    VTTools::setSingletonObject(kit::Value(uid), keys::VTUID);
    VTTools::setSingletonObject(kit::Value(orgAuth), keys::ORG_AUTH);
  }

  template <class Done>
  void waitFor(Done done) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(done, kOrgWait)) << "nothing within the wait limit\n" << tree();
  }
  // The form fields of every request with the action, in arrival order.
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v["form"]);
    return out;
  }
  // The stand-in journals a request before it answers: this says the request
  // arrived, not that its reply was seen.
  void waitForRequests(const std::string& action, size_t n = 1) {
    waitFor([&] { return sent(action).size() >= n; });
  }
  // Until every reply so far has reached its screen.
  void waitForReplies() {
    waitFor([] { return kit::net::HttpSession::outstanding() == 0; });
  }
  // The screen pushed, without animation, over a plain root screen.
  template <class Screen>
  std::shared_ptr<Screen> pushed(std::shared_ptr<Screen> screen) {
    show(std::make_shared<VTBaseViewController>());
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  template <class Screen>
  Screen* top() {
    driver.finishAnimations();
    return dynamic_cast<Screen*>(nav->topViewController());
  }
  // A label or overlay with the text anywhere under the view (a toast may be fading).
  static bool shows(kit::ui::View& view, const std::string& text) {
    if (view.displayedText() == text) return true;
    for (const auto& v : view.subviews())
      if (shows(*v, text)) return true;
    return false;
  }
  // The message of the alert shown last ("" when none).
  std::string alertMessage() {
    auto alerts = kit::ui::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message;
  }
  void dismissAlerts() { kit::ui::AlertView::dismissAllWithoutReport(); }

  ApiServerProcess server;
};

}  // namespace app::testing
