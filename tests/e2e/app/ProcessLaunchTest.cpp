// The application's executable as a user starts it, headless, with settings
// naming the stand-ins: it chooses the base from the switch page, its home tab
// (the real one, not a stand-in) asks for the demo stores under the guide
// pages of the first launch, and the screenshot of the first screen is written.
// The process runs on its own clock; the test only waits for it, bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "kit/foundation/Value.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

const std::string kLaunchStoreListPath = "/dubboServiceConsumer/redis/findClassroom_api.action";
constexpr int kScreenshotDelayMs = 3000;
constexpr std::chrono::seconds kProcessWait{60};

TEST(ProcessLaunch, TheExecutableShowsTheRealHomeTabAgainstTheStandIns) {
#ifndef VT_APP_PATH
  GTEST_SKIP() << "the application's executable is not built here (no drawing kit)";
#else
  ApiStandIn api;
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  const auto work = makeTemporaryFolder("vt-e2e-process-");
  const auto settingsFile = work / "settings.json";
  const auto screenshot = work / "first.png";
  const std::string host = "http://127.0.0.1:" + std::to_string(api.port());
  std::ofstream(settingsFile) << kit::Value::object(
      {{"data_root", (work / "data").string()},
       {"net", kit::Value::object({{"reachability", "reachable"}})},
       {"api", kit::Value::object({{"request_base", api.root() + "unswitched/"},
                                   {"switch_url", api.root() + "weburl.html"},
                                   {"search_base", host},
                                   {"picture_base", api.root() + "pic/"},
                                   {"upload_base", api.root()},
                                   {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
       {"device", kit::Value::object({{"location", kit::Value::object({{"latitude", kLatitude},
                                                                        {"longitude", kLongitude}})}})}})
                                      .toJson();

  {
    kit::net::testing::ServerProcess app(
        {"env", "VT_SETTINGS=" + settingsFile.string(), "QT_QPA_PLATFORM=offscreen", VT_APP_PATH, "--screenshot",
         screenshot.string(), "--screenshot-delay", std::to_string(kScreenshotDelayMs)});
    ASSERT_TRUE(app.started());
    // Its output ends when it does; a line-less wait of kProcessWait means it hangs.
    const auto deadline = std::chrono::steady_clock::now() + kProcessWait;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline)
      ended = !app.readLine(false, kProcessWait).has_value();
    EXPECT_TRUE(ended) << "the application did not end after its screenshot";
  }

  std::string signature(8, '\0');
  std::ifstream(screenshot, std::ios::binary).read(signature.data(), 8);
  EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8)) << "no screenshot in PNG";
  EXPECT_EQ(api.requests("/weburl.html").size(), 1u);
  EXPECT_FALSE(api.requests(kLaunchStoreListPath).empty()) << "the home tab did not ask for the stores";
  EXPECT_TRUE(api.requests("/unswitched" + kLaunchStoreListPath).empty());
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
#endif
}

}  // namespace
}  // namespace e2e
