#pragma once
// The stage of the home-road screen tests: the application's clean test stage,
// the API stand-in of tools/api_server on loopback serving this folder's "home"
// fixtures (both the API host and the search host point at it), replies
// scripted per test through its control endpoint, its journal read back, and
// the screen at the root of a navigation stack in the key window. Every wait is
// bounded.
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
#include "kit/foundation/Settings.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"

namespace app::hometesting {

constexpr std::chrono::seconds kWaitLimit{20};

class HomeApiStandIn : public app::testing::ApiServerProcess {
 public:
  HomeApiStandIn() : ApiServerProcess("vt-home", {std::string(VT_FIXTURES_DIR) + "/home"}) {}

  bool control(const kit::Value& rules) { return postControl(rules, kWaitLimit).value_or(false); }
  // The next request of the path (and action, when not empty) gets this rule.
  bool rule(const std::string& path, const std::string& action, kit::Value rule) {
    rule.set("path", path);
    if (!action.empty()) rule.set("action", action);
    return control(kit::Value::object({{"rules", kit::Value::array({rule})}}));
  }
  bool reply(const std::string& path, const std::string& action, const std::string& body, int times = 1) {
    return rule(path, action,
                kit::Value::object({{"mode", "status"}, {"status", 200}, {"body", body}, {"times", times}}));
  }
  bool fail(const std::string& path, const std::string& action, int times = 1) {
    return rule(path, action, kit::Value::object({{"mode", "status"}, {"status", 500}, {"times", times}}));
  }
  bool delay(const std::string& path, int ms, int times = 1) {
    return rule(path, "", kit::Value::object({{"mode", "delay"}, {"delay_ms", ms}, {"times", times}}));
  }

  // Journal entries whose path ends with the text (and with the action, when given).
  std::vector<kit::Value> requests(const std::string& pathEnd, const std::string& action = "") const {
    std::vector<kit::Value> out;
    for (const auto& v : journal()) {
      const std::string path = v["path"].textOr("");
      if (path.size() < pathEnd.size() || path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0)
        continue;
      if (!action.empty() && v["action"].textOr("") != action) continue;
      out.push_back(v);
    }
    return out;
  }
};

inline const std::string kStoreListPath = "/dubboServiceConsumer/redis/findClassroom_api.action";

class HomeScreenTest : public app::testing::AppTest {
 protected:
  HomeScreenTest() {
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15},
                                     {"search_base", api.root().substr(0, api.root().size() - 1)},
                                     {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = api.root();
    Singleton::shareSingleton().sid = "initial";
  }

  bool waitFor(const std::function<bool()>& condition) {
    const bool met = kit::RunLoop::main().runUntil(condition, kWaitLimit);
    EXPECT_TRUE(met) << "condition not met in time\n" << tree();
    driver.finishAnimations();
    return met;
  }

  static void logIn(const std::string& uid) { VTTools::setSingletonObject(kit::Value(uid), keys::VTUID); }
  static void setLocation(bool enabled, const std::string& latitude = "", const std::string& longitude = "") {
    VTTools::setSingletonBool(enabled, keys::locationEnabled);
    if (!latitude.empty()) VTTools::setSingletonObject(kit::Value(latitude), keys::latitude);
    if (!longitude.empty()) VTTools::setSingletonObject(kit::Value(longitude), keys::longitude);
  }

  HomeApiStandIn api;
};

}  // namespace app::hometesting
