#pragma once
// The stage of the booking screen tests: the application's clean test stage
// with the API stand-in of tools/api_server on loopback serving the canned
// replies of the foundation's tests (the screens' behaviour, not the demo
// world's rules, which tools/api_server's tests and the walk tests in
// tests/e2e cover), replies scripted per test through its control endpoint, the journal
// read back, a virtual wall clock set to a known moment, and the screen at the
// root of a navigation stack in the key window. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/booking/VTReserveViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Value.h"

namespace app::bookingtesting {

constexpr std::chrono::seconds kWaitLimit{20};

class BookingStandIn : public app::testing::ApiServerProcess {
 public:
  BookingStandIn()
      : ApiServerProcess("vt-booking", {std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"}) {}

  // The next `times` requests of the path and action are answered with this body.
  bool reply(const std::string& path, const std::string& action, const std::string& body, int times = 1) {
    kit::Value rule = kit::Value::object({{"path", path}, {"action", action}, {"mode", "status"}, {"status", 200},
                                          {"body", body}, {"times", times}});
    return postControl(kit::Value::object({{"rules", kit::Value::array({rule})}}), kWaitLimit).value_or(false);
  }
  bool fail(const std::string& path, const std::string& action) {
    kit::Value rule = kit::Value::object({{"path", path}, {"action", action}, {"mode", "status"}, {"status", 500}});
    return postControl(kit::Value::object({{"rules", kit::Value::array({rule})}}), kWaitLimit).value_or(false);
  }
  // Journal entries of a path ending (and action).
  std::vector<kit::Value> requests(const std::string& pathEnd, const std::string& action) const {
    std::vector<kit::Value> out;
    for (const auto& v : journal()) {
      const std::string path = v["path"].textOr("");
      if (path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0 &&
          v["action"].textOr("") == action)
        out.push_back(v);
    }
    return out;
  }
};

inline const std::string kSchedulePath = "/api_v6/schedule_api.php";

class BookingScreenTest : public app::testing::AppTest {
 protected:
  BookingScreenTest() {
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15}, {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = api.root();
  }
  ~BookingScreenTest() override { removeBookingScreens(); }

  // The wall clock reads this local time from now on.
  void setNow(int y, int mo, int d, int h, int mi) {
    kit::DateComponents c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    clock.clock().setWallNow(kit::Dates::fromComponents(c, kit::TimeZone::device()).value());
  }

  bool waitFor(const std::function<bool()>& condition) {
    const bool met = kit::RunLoop::main().runUntil(condition, kWaitLimit);
    EXPECT_TRUE(met) << "condition not met in time\n" << tree();
    driver.finishAnimations();
    return met;
  }

  static void logIn(const std::string& uid) { VTTools::setSingletonObject(kit::Value(uid), keys::VTUID); }

  BookingStandIn api;
};

}  // namespace app::bookingtesting
