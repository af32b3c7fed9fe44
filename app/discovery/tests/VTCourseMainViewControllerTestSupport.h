#pragma once
// The stage of the course, teacher and search screen tests: the application's
// clean test stage, the API stand-in of tools/api_server started on loopback
// with this folder's fixtures (replies by path and action, scripted replies by
// rule), the shared client pointed at it, and a tab's navigation stack in the
// key window. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/AFServer.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::testing {

constexpr std::chrono::seconds kWaitLimit{20};

// A JSON text as the journal prints it (members in key order), for comparing forms.
inline std::string json(const std::string& text) {
  auto value = kit::Value::parseJson(text);
  return value.ok() ? value.value().toJson() : "<bad JSON in test>";
}

class ApiStandIn : public ApiServerProcess {
 public:
  ApiStandIn() : ApiServerProcess("vt-courses", {std::string(VT_FIXTURES_DIR) + "/courses"}) {}

  // Installs misbehaviour or scripted-reply rules and waits for the answer.
  bool control(const kit::Value& rules) { return postControl(rules, kWaitLimit).value_or(false); }
  // Answers the next `times` requests of the action with the body (status 200).
  bool script(const std::string& path, const std::string& action, const std::vector<std::string>& bodies) {
    kit::Value rules = kit::Value::array();
    for (const auto& body : bodies)
      rules.append(kit::Value::object({{"path", path}, {"action", action}, {"mode", "status"}, {"status", 200},
                                       {"body", body}, {"times", 1}}));
    return control(kit::Value::object({{"rules", rules}}));
  }
  // Closes the connection of every request of the action without a reply (a
  // client may retry a request once on a fresh connection) until clear().
  bool drop(const std::string& path, const std::string& action, int times = -1) {
    kit::Value rules = kit::Value::array(
        {kit::Value::object({{"path", path}, {"action", action}, {"mode", "drop"}, {"times", times}})});
    return control(kit::Value::object({{"rules", rules}}));
  }

  bool clear() { return control(kit::Value::object({{"rules", kit::Value::array()}})); }

  // The form fields of every journalled request of an action, oldest first.
  std::vector<kit::Value> requests(const std::string& action) const {
    std::vector<kit::Value> out;
    for (const auto& v : journal())
      if (v["action"].textOr("") == action) out.push_back(v["method"].textOr("") == "GET" ? v["query"] : v["form"]);
    return out;
  }
};

class DiscoveryScreenTest : public AppTest {
 protected:
  DiscoveryScreenTest() {
    Singleton::shareSingleton().requestHttpURL = api.root();
  }

  // Pushes the screen on the stack of the current root. A push without
  // animation is over when it returns; what it posted runs, but no animation is
  // ended: the screen's request is already out, and on a busy machine its reply
  // may be back among that work. Ending animations then would jump the time of
  // whatever the reply started (a 2 s message gone at once) or not, as the race
  // went.
  template <class Screen>
  std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
    nav->pushViewController(screen, false);
    driver.runPending();
    return screen;
  }

  // Runs the main loop until the condition holds; false (and a test failure) after the limit.
  bool waitFor(const std::function<bool()>& condition) {
    const bool met = kit::RunLoop::main().runUntil(condition, kWaitLimit);
    EXPECT_TRUE(met) << "condition not met in time\n" << tree();
    return met;
  }
  // Waits until no progress overlay shows on the view.
  bool waitForIdle(kit::ui::View* view) {
    return waitFor([view] { return kit::ui::ProgressOverlay::overlayFor(view) == nullptr; });
  }
  // The stand-in journals a request before it answers: this says the request
  // arrived, not that its reply was seen.
  bool waitForRequests(const std::string& action, size_t count) {
    return waitFor([&] { return api.requests(action).size() >= count; });
  }
  // Until every reply so far has reached its screen.
  bool waitForReplies() {
    return waitFor([] { return kit::net::HttpSession::outstanding() == 0; });
  }

  // Whether a fading message with the text sits on the view (it is drawn
  // fading out, so it is looked for whatever its alpha).
  static bool toastShown(kit::ui::View* view, const std::string& text) {
    for (const auto& v : view->subviews())
      if (v->displayedText() == text) return true;
    return false;
  }

  static void logIn(const std::string& uid) { VTTools::setSingletonObject(kit::Value(uid), keys::VTUID); }
  static void setPosition(const std::string& latitude, const std::string& longitude) {
    VTTools::setSingletonObject(kit::Value(latitude), keys::latitude);
    VTTools::setSingletonObject(kit::Value(longitude), keys::longitude);
  }

  ApiStandIn api;
};

}  // namespace app::testing
