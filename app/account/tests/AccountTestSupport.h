#pragma once
// The account screens' test stage: the API stand-in with the tests' replies,
// several replies installed at once, the requests of one action read back from
// the journal, and the shared tip looked up on a screen's view.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/View.h"

namespace app::testing {

// A label or overlay with the text anywhere under the view, visible or not (a
// tip may be fading out).
inline bool showsText(const kit::ui::View& view, const std::string& text) {
  if (view.displayedText() == text) return true;
  for (const auto& v : view.subviews())
    if (showsText(*v, text)) return true;
  return false;
}

class AccountTest : public ApiTest {
 protected:
  using ApiTest::ApiTest;
  struct Reply {
    std::string path, action, body;
  };
  // Each request of a (path, action) pair is answered with its body from now on.
  void replies(const std::vector<Reply>& list) {
    kit::Value rules = kit::Value::array();
    for (const auto& r : list)
      rules.append(kit::Value::object({{"path", "/api_v6/" + r.path},
                                          {"action", r.action},
                                          {"mode", "status"},
                                          {"status", 200},
                                          {"body", r.body},
                                          {"content_type", "text/html; charset=utf-8"}}));
    server.control(kit::Value::object({{"rules", rules}}));
  }
  // The form fields of every request with the action, in arrival order.
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v["form"]);
    return out;
  }
  // Waits until n requests with the action have arrived.
  void waitForRequests(const std::string& action, size_t n = 1) {
    waitFor([&] { return sent(action).size() >= n; });
  }
  // The screen pushed, without animation, over a plain root screen.
  template <class Screen>
  std::shared_ptr<Screen> pushed(std::shared_ptr<Screen> screen) {
    show(std::make_shared<VTBaseViewController>());
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  // The screen on top of a navigation stack, as the type asked for (empty when it is another).
  template <class Screen>
  static std::shared_ptr<Screen> top(kit::ui::NavigationController& stack) {
    auto* screen = stack.topViewController();
    return screen ? std::dynamic_pointer_cast<Screen>(screen->sharedController()) : nullptr;
  }
  static bool shows(kit::ui::View& view, const std::string& text) { return showsText(view, text); }
};

}  // namespace app::testing
