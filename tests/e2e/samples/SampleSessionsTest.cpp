// The sessions of the sample program as its user meets them, through its real
// screens against the central, device-management and alarm stand-ins (the
// alarm one playing a site whose camera raises an alarm a second after a
// subscription and then every half second, begun and ended in turn): the
// platform goes while the device list shows, the user goes back to the form
// ("‹ 登录", which ends every session of the login), 登录 fails during the
// outage and works once the platform is back, and then every session is up
// again, so that 启用报警 brings rows; and a double tap on 启用报警 makes one
// subscription, its rows one per alarm. Each server's own count of the
// logins it holds judges which sessions are up.
#include <gtest/gtest.h>

#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/AlarmScreen.h"
#include "app/samples/SampleScreens.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "tests/e2e/samples/SampleProgramStage.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

constexpr int kSessionsMediaToken = 85;

class SampleSessionsTest : public test::SampleProgramStage {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }

  void SetUp() override {
    test::SamplePlatform::Options options;
    options.dms = true;
    options.ads = true;
    options.adsArgs = {"--alarm-every", "0.5"};
    ASSERT_NO_FATAL_FAILURE(startStage(kSessionsMediaToken, {}, options));
  }

  // Whether the central, device-management and alarm servers come to hold
  // these many logins.
  bool loginsBecome(int central, int dms, int ads) {
    return until([&] {
      return platform_->cms->sessionsUp() == central && platform_->dms->sessionsUp() == dms &&
             platform_->ads->sessionsUp() == ads;
    });
  }
  std::string logins() {
    return "central " + std::to_string(platform_->cms->sessionsUp()) + ", device management " +
           std::to_string(platform_->dms->sessionsUp()) + ", alarm " + std::to_string(platform_->ads->sessionsUp());
  }
  VPSdk::CMSClientMdl* cms() {
    const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
    return dynamic_cast<VPSdk::CMSClientMdl*>(VPSdk::LookupHandle(handle)->Entity()->GetCMSClientMdl());
  }
  // The overlay's text once it says something other than the login's wait.
  std::string saidAfterLogin() {
    std::string said;
    until([&] {
      driver.finishAnimations();
      said = test::OverlayText(window.get());
      return !said.empty() && said != "登录中...";
    });
    return said;
  }
  void tipGone() {
    ASSERT_TRUE(until([&] {
      driver.advance(LoginViewController::kTipDelay);
      return overlayGone();
    }));
  }
  // From the function list, the alarm screen.
  AlarmViewController* openAlarms() {
    if (!driver.tapText("报警")) return nullptr;
    return top<AlarmViewController>();
  }
  // Logs in through the form with every session up, and opens the first
  // camera's alarm screen, its opening's cancellation answered.
  void alarmScreenAfterTheLogin(AlarmViewController*& alarm) {
    ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
    ASSERT_TRUE(loginsBecome(1, 1, 1)) << logins();
    ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
    alarm = openAlarms();
    ASSERT_TRUE(alarm) << tree();
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(kDrainLimit));
  }
  // The rows' events ("产生" or "消失"), oldest first.
  static std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& row : AlarmManager::sharedInstance().alarmArray()) out.push_back(row[3]);
    return out;
  }
};

TEST_F(SampleSessionsTest, AfterAnOutageAndALogoutTheNextLoginBringsUpEverySession) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  ASSERT_TRUE(loginsBecome(1, 1, 1)) << "every session up after the first login: " << logins();

  // The platform goes while the device list shows.
  ASSERT_TRUE(platform_->cms->command("down"));
  ASSERT_TRUE(until([&] { return cms()->GetLoginState() == VPSdk::LoginState::kReconnecting; }));
  ASSERT_TRUE(loginsBecome(0, 0, 0)) << logins();
  // Back to the form: the logout ends what the login held.
  ASSERT_TRUE(driver.tap(nav_->navigationBar()->backButton().get())) << tree();
  auto* login = top<LoginViewController>();
  ASSERT_TRUE(login) << tree();
  ASSERT_TRUE(until([&] { return overlayGone(); })) << test::OverlayText(window.get());
  // 登录 during the outage fails.
  ASSERT_TRUE(driver.tap(login->btnLogin));
  EXPECT_EQ("连接服务器失败", saidAfterLogin());
  ASSERT_NO_FATAL_FAILURE(tipGone());
  ASSERT_TRUE(top<LoginViewController>());

  // Back: 登录 reaches the device list, and every session comes up again.
  ASSERT_TRUE(platform_->cms->command("up"));
  ASSERT_TRUE(driver.tap(login->btnLogin));
  ASSERT_TRUE(until([&] {
    auto* home = top<HomeViewController>();
    return home && home->pCurrentGroup && overlayGone();
  })) << tree();
  EXPECT_TRUE(loginsBecome(1, 1, 1)) << "every session up after the next login: " << logins();

  // 启用报警 brings the site's alarms as rows.
  ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
  auto* alarm = openAlarms();
  ASSERT_TRUE(alarm) << tree();
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(kDrainLimit));  // the screen's opening cancellation
  ASSERT_TRUE(driver.tapText("启用报警"));
  EXPECT_TRUE(until([&] {
    driver.runPending();
    return alarm->numberOfRowsInSection(alarm->alarmInfoTableView.get(), 0) >= 2;
  })) << "rows: " << AlarmManager::sharedInstance().alarmArray().size() << ", overlay "
      << test::OverlayText(window.get());
  EXPECT_TRUE(until([&] { return test::OverlayText(window.get()) == "报警订阅成功"; }))
      << test::OverlayText(window.get());
  ASSERT_NO_FATAL_FAILURE(tipGone());

  // The back to the form ends every session again.
  nav_->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  EXPECT_TRUE(loginsBecome(0, 0, 0)) << "the logout ended every session: " << logins();
}

// The platform drops the program while the alarm screen lists its alarms:
// the client logs in again by itself (at its reconnection's tick) and makes
// the alarm server's session anew, whose login clears what that server held;
// the subscription the user made is made again, and the rows go on.
TEST_F(SampleSessionsTest, AlarmsComeAgainAfterThePlatformCameBackByItself) {
  AlarmViewController* alarm = nullptr;
  ASSERT_NO_FATAL_FAILURE(alarmScreenAfterTheLogin(alarm));
  ASSERT_TRUE(driver.tapText("启用报警"));
  auto rows = [&] {
    driver.runPending();
    return alarm->numberOfRowsInSection(alarm->alarmInfoTableView.get(), 0);
  };
  ASSERT_TRUE(until([&] { return rows() >= 2; })) << rows();

  ASSERT_TRUE(platform_->cms->command("drop"));
  ASSERT_TRUE(until([&] { return cms()->GetLoginState() == VPSdk::LoginState::kReconnecting; }));
  ASSERT_TRUE(until([&] { return cms()->GetLoginState() == VPSdk::LoginState::kLoggedIn; }))
      << VPSdk::LoginStateName(cms()->GetLoginState());
  ASSERT_TRUE(loginsBecome(1, 1, 1)) << "every session up again: " << logins();
  const int before = rows();
  EXPECT_TRUE(until([&] { return rows() >= before + 2; })) << "rows: " << rows() << " (" << before << " before)";
}

TEST_F(SampleSessionsTest, ADoubleTapOnEnableSubscribesOnceAndEachAlarmIsOneRow) {
  AlarmViewController* alarm = nullptr;
  ASSERT_NO_FATAL_FAILURE(alarmScreenAfterTheLogin(alarm));
  ASSERT_TRUE(driver.tapText("启用报警"));
  ASSERT_TRUE(driver.tapText("启用报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(kDrainLimit));
  // The site's alarm, begun and ended in turn: one row each, none twice.
  ASSERT_TRUE(until([&] {
    driver.runPending();
    return events().size() >= 4;
  })) << "rows: " << events().size();
  const std::vector<std::string> seen = events();
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i], seen[i + 1]) << "row " << i + 1 << " twice";
  // The site's own record: the last subscription names the channel once.
  const std::string xml = cms_test::JournalField(platform_->ads->linesOf("SetAlarmEnable").back(), "xml");
  size_t rules = 0;
  for (size_t at = xml.find("<AlarmEnable"); at != std::string::npos; at = xml.find("<AlarmEnable", at + 1)) ++rules;
  EXPECT_EQ(1u, rules) << xml;
}

}  // namespace
}  // namespace app::samples
