#pragma once
// The API stand-in of tools/api_server started on loopback with the tests' own
// replies (fixtures/replies), for the tests of the API client, the request helpers and the share
// flow: settings that point every host at it, the test's own API client,
// replies injected per test through its control endpoint, and its journal read
// back in arrival order (keys in the order they were sent).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/AFServer.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/crypto/Crypto.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"

namespace app::testing {

constexpr std::chrono::seconds kReplyWait{20};
inline const std::string kTestPermitCode = "T123";

class ApiStandIn : public ApiServerProcess {
 public:
  // extra: further arguments of the stand-in (more fixture folders, "--accounts" and a users file).
  explicit ApiStandIn(const std::vector<std::string>& extra = {})
      : ApiServerProcess("vt-api", {std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"}, extra) {}

  // Installs misbehaviour rules (see api_server.py).
  void control(const kit::Value& rules) { ASSERT_TRUE(postControl(rules, kReplyWait).has_value()); }
  // The next requests to the path (and action) are answered with this body.
  void reply(const std::string& path, const std::string& action, const std::string& body,
             const std::string& contentType = "text/html; charset=utf-8", int status = 200) {
    kit::Value rule = kit::Value::object({{"path", path}, {"mode", "status"}, {"status", status},
                                          {"body", body}, {"content_type", contentType}});
    if (!action.empty()) rule.set("action", action);
    control(kit::Value::object({{"rules", kit::Value::array({rule})}}));
  }
  void rule(const kit::Value& rule) { control(kit::Value::object({{"rules", kit::Value::array({rule})}})); }

  // The raw body of a journalled request.
  static std::string rawBody(const kit::Value& entry) {
    auto bytes = kit::crypto::base64Decode(entry["body_base64"].textOr(""));
    return bytes ? kit::crypto::textOf(*bytes) : "";
  }
};

// An application test with the stand-in running and the settings pointing at it.
class ApiTest : public AppTest {
 protected:
  explicit ApiTest(const std::vector<std::string>& standInArguments = {}) : server(standInArguments) {}
  void SetUp() override {
    ASSERT_NE(server.port(), 0) << "the API stand-in did not start";
    useSettings(15);
    Singleton::shareSingleton().requestHttpURL = server.root();
  }

  // The API settings pointing at the stand-in, with the sections of `extra` beside them.
  void useSettings(double timeoutSeconds, const std::string& permit = kTestPermitCode,
                   const kit::Value& extra = kit::Value::object({})) {
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", timeoutSeconds},
                                     {"search_base", "http://127.0.0.1:" + std::to_string(server.port())},
                                     {"upload_base", server.root()},
                                     {"upload_permit_code", permit},
                                     {"picture_base", server.root() + "pic/"},
                                     {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    for (const auto& [key, section] : extra.members()) s.set(key, section);
    ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
  }

  // Runs the main loop until done() holds; fails the test after the wait limit.
  template <class Done>
  void waitFor(Done done) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(done, kReplyWait)) << "no callback within the wait limit";
  }

  ApiStandIn server;
};

}  // namespace app::testing
