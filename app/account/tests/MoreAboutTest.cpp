// The personal centre's "more" and about pages as the user taps them: feedback
// without a mail account, the invoice page fetched from the server, the
// version, and the Weibo feedback post with its topics and the product's site.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/account/VTPersonMoreAboutViewController.h"
#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTSinaShareEditViewController.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/ProcessProbe.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextView.h"

namespace app {
namespace {

const std::string kSite = "https://m.vantiro.test/";

class MoreAboutTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"app", kit::Value::object({{"version", "6.0.2"}, {"mobile_site_url", kSite}})}}));
    kit::device::ComposeService::shared().reset();
    more = pushed(std::make_shared<VTPersonMoreAboutViewController>());
  }
  void TearDown() override { kit::ui::WebPageLoader::install(nullptr); }
  template <class Screen>
  std::shared_ptr<Screen> shown() {
    driver.finishAnimations();
    return top<Screen>(*nav);
  }
  std::shared_ptr<VTPersonMoreAboutViewController> more;
};

// Feedback opens the composer where the device can send mail: where the
// setting says so, and without it where the desktop names a mail program (the
// phone's mail account). Elsewhere it says there is no mail account and opens
// nothing. The desktop is asked once a run.
TEST_F(MoreAboutTest, FeedbackWithoutAMailAccountSaysSoAndOpensNothing) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vt-more-mail-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    kit::render::testing::RecordingBrowserOpener desktop(dir);
    struct Case {
      const char* what;
      std::optional<bool> setting;
      std::optional<std::string> mailProgram;  // the desktop's, for mail addresses
      bool composer;
      int asked;  // questions to the desktop so far
    };
    for (const Case& c : {Case{"no mail program", std::nullopt, std::nullopt, false, 1},
                          Case{"the desktop's mail program", std::nullopt, "thunderbird.desktop", true, 2},
                          Case{"the setting says none", false, "thunderbird.desktop", false, 2},
                          Case{"the setting says one", true, std::nullopt, true, 2}}) {
      SCOPED_TRACE(c.what);
      desktop.setMailHandler(c.mailProgram);
      kit::Value device = kit::Value::object({});
      if (c.setting) device.set("can_send_mail", *c.setting);
      useSettings(15, testing::kTestPermitCode, kit::Value::object({{"device", device}}));
      kit::device::ComposeService::shared().reset();
      for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap == 0 ? "first tap" : "second tap");
        ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
        waitFor([&] { return more->presentedViewController() || !kit::ui::AlertView::visibleAlerts().empty(); });
        driver.finishAnimations();
        if (c.composer) {
          EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty());
          auto* mail = dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController());
          ASSERT_TRUE(mail) << tree();
          EXPECT_EQ(mail->subject(), VTPersonMoreAboutViewController::kMailSubject);
          more->dismissViewControllerAnimated(false);
          driver.finishAnimations();
        } else {
          EXPECT_EQ(driver.alertTitle(), "提示");
          EXPECT_EQ(driver.alertMessage(), "您的邮箱账号还未设置，请前往设置");
          ASSERT_TRUE(driver.tapAlertButton("好的"));
          EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty());
          EXPECT_EQ(more->presentedViewController(), nullptr);
        }
      }
      EXPECT_EQ(desktop.asked(), c.asked) << "the desktop is asked once a run, and never past the setting";
    }
  }
  kit::device::ComposeService::shared().reset();
  std::filesystem::remove_all(dir);
}

// The desktop may take seconds to say whether it has a mail program: the page
// stays free meanwhile (the tap returns at once, the main loop runs on), the
// composer's spinner covers it below its bar, and a slow answer, long past
// the old patience, still opens the composer. A desktop that does not answer
// within the limit is said as such: never as no mail account, and asked again
// at the next tap.
TEST_F(MoreAboutTest, AMailProgramSlowToBeFoundLeavesThePageFreeAndIsNotTakenForNone) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vt-more-slow-mail-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    kit::render::testing::RecordingBrowserOpener desktop(dir);
    desktop.setMailHandler("thunderbird.desktop", /*held=*/true);
    kit::device::ComposeService::shared().reset();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "the tap waited";
    bool loopRuns = false;
    kit::RunLoop::main().post([&] { loopRuns = true; });
    ASSERT_TRUE(kit::testing::pollUntil([&] { return desktop.asked() == 1; })) << "the desktop was not asked";
    driver.advance(10);
    EXPECT_TRUE(loopRuns);
    auto spinner = kit::ui::ProgressOverlay::overlayFor(more->view().get());
    ASSERT_TRUE(spinner) << tree();
    EXPECT_EQ(spinner->labelText, kit::device::MailComposeViewController::kCheckingMail);
    EXPECT_EQ(spinner->frame().y(), VTBaseViewController::kNaviHeight) << "the spinner covers the page's bar";
    EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty()) << "a slow answer was taken for none";
    EXPECT_EQ(more->presentedViewController(), nullptr);
    desktop.releaseMailHandler();
    waitFor([&] { return more->presentedViewController() != nullptr; });
    driver.finishAnimations();
    EXPECT_NE(dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController()), nullptr);
    EXPECT_EQ(kit::ui::ProgressOverlay::overlayFor(more->view().get()), nullptr) << "the spinner stayed";
    more->dismissViewControllerAnimated(false);
    driver.finishAnimations();

    // No answer at all.
    desktop.setMailHandler("thunderbird.desktop", /*held=*/true);
    kit::device::ComposeService::shared().reset();
    ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
    ASSERT_TRUE(kit::testing::pollUntil([&] { return desktop.asked() == 2; })) << "the desktop was not asked";
    driver.advance(std::chrono::duration<double>(kit::device::ComposeService::kMailHandlerQueryLimit).count());
    EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty()) << "no answer was taken for none";
    EXPECT_EQ(more->presentedViewController(), nullptr);
    EXPECT_TRUE(testing::showsText(*more->view(), kit::device::MailComposeViewController::kMailCheckNoAnswer)) << tree();
    EXPECT_TRUE(kit::ChildProcess::waitForAll(std::chrono::seconds(20))) << "the question outlived its limit";
    driver.advance(3);
    desktop.releaseMailHandler();
    ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
    waitFor([&] { return more->presentedViewController() != nullptr; });
    EXPECT_EQ(desktop.asked(), 3) << "an unknown answer was kept";
    more->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
  kit::device::ComposeService::shared().reset();
  std::filesystem::remove_all(dir);
}

TEST_F(MoreAboutTest, TheInvoiceEntryShowsTheServersInvoicePageWithItsSaveButton) {
  kit::render::HtmlPageLoader::install();
  ASSERT_TRUE(driver.tapText("发票信息")) << tree();
  auto page = shown<VTCommonWebViewController>();
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->webURL, server.root() + "h5_v6/invoiceInfo.html");
  waitFor([&] { return page->rightButton != nullptr; });
  EXPECT_EQ(page->titleLabel->text(), VTCommonWebViewController::kInvoiceTitle);
  EXPECT_EQ(page->rightButton->currentBackgroundImage()->name(), "save_btn_icon");
  bool asked = false;
  for (const auto& r : server.journal()) asked = asked || r["path"].textOr("") == "/h5_v6/invoiceInfo.html";
  EXPECT_TRUE(asked);
}

TEST_F(MoreAboutTest, TheAboutPageShowsTheVersionAndItsWeiboFeedbackPostsTheTopicsThenTheSite) {
  ASSERT_TRUE(driver.tapText("关于Vantiro")) << tree();
  auto about = shown<VTPersonAboutMyselfViewController>();
  ASSERT_TRUE(about) << tree();
  EXPECT_NE(driver.findByText("Vantiro6.0.2"), nullptr) << tree();

  ASSERT_TRUE(driver.tapText("去微博吐槽")) << tree();
  EXPECT_EQ(Singleton::shareSingleton().purpose, "gotoShare");
  auto editor = shown<VTSinaShareEditViewController>();
  ASSERT_TRUE(editor) << tree();
  const std::string text = "#Vantiro意见反馈##Vantiro|分时出租#" + kSite;
  EXPECT_EQ(editor->shareContentTextView->text(), text);
  kit::services::SocialShare::shared().reset();
  // The keys the launch gives the sharing kit from the settings: without them
  // the post is refused as not configured.
  kit::services::SocialShare::shared().setAppKey("share-key");
  kit::services::SocialShare::shared().openNewSinaSSO("1234567", "weibo-secret", "http://redirect/");
  ASSERT_TRUE(driver.tap(editor->shareButton)) << tree();
  driver.runPending();
  const auto& posted = kit::services::SocialShare::shared().posted;
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].channel, kit::services::ShareChannel::Sina);
  EXPECT_EQ(posted[0].content.text, text);
  ASSERT_TRUE(posted[0].content.image);
  EXPECT_EQ(posted[0].content.image->name(), "weibo_link");
  kit::services::SocialShare::shared().reset();
}

// The version check's answers as the about page tells them: a refusal with no
// message of its own is not taken for "up to date".
TEST_F(MoreAboutTest, TheVersionCheckTellsUpToDateOnlyWhenTheServerSaysSo) {
  ASSERT_TRUE(driver.tapText("关于Vantiro")) << tree();
  auto about = shown<VTPersonAboutMyselfViewController>();
  ASSERT_TRUE(about) << tree();
  struct Case {
    std::string reply, said;
  };
  for (const Case& c : {Case{R"({"code":"1","msg":"","data":{"version":"6.0.2"}})", "已是最新版本"},
                        Case{R"({"code":"0","msg":""})", "检查新版本失败"},
                        Case{R"({"code":"0","msg":"系统维护中"})", "系统维护中"}}) {
    SCOPED_TRACE(c.reply);
    replies({{"common_api.php", "get_newest_version", c.reply}});
    kit::ui::ProgressOverlay::hideAllOn(about->view().get(), false);
    ASSERT_TRUE(driver.tapText("检查新版本")) << tree();
    waitFor([&] {
      for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(about->view().get()))
        if (o->labelText == c.said) return true;
      return false;
    });
  }
}

// A slow version check (the server answers only at the request's time-out)
// leaves the bar's back arrow working: its spinner covers the page below the
// bar, where the entries wait for the answer, and a tap on the arrow through
// the window's input goes back to the more page at once.
TEST_F(MoreAboutTest, ASlowVersionCheckLeavesTheBackArrowWorking) {
  ASSERT_TRUE(driver.tapText("关于Vantiro")) << tree();
  auto about = shown<VTPersonAboutMyselfViewController>();
  ASSERT_TRUE(about) << tree();
  server.rule(kit::Value::object({{"path", "/api_v6/common_api.php"},
                                  {"action", "get_newest_version"},
                                  {"mode", "status"},
                                  {"status", 200},
                                  {"body", R"({"code":"1","msg":"","data":{"version":"6.0.2"}})"},
                                  {"hold", true},
                                  {"times", 1}}));
  kit::render::InputRouter router(window.get());
  auto tapOn = [&](kit::ui::View& v) {
    const auto p = v.convertPointTo(v.bounds().center(), nullptr);
    router.pointerDown(p);
    router.pointerUp(p);
    driver.finishAnimations();
  };
  auto check = driver.findByText("检查新版本");
  ASSERT_TRUE(check) << tree();
  tapOn(*check);
  auto spinner = kit::ui::ProgressOverlay::overlayFor(about->view().get());
  ASSERT_TRUE(spinner) << "no spinner while the check runs\n" << tree();
  EXPECT_TRUE(spinner->isShowing());
  // The page's entries wait for the answer.
  tapOn(*driver.findByText("去微博吐槽"));
  EXPECT_EQ(top<VTPersonAboutMyselfViewController>(*nav), about) << "an entry answered under the spinner";
  ASSERT_TRUE(about->backButton);
  tapOn(*about->backButton);
  EXPECT_EQ(top<VTPersonMoreAboutViewController>(*nav), more) << "the back arrow is covered\n" << tree();
  server.control(kit::Value::object({{"release", true}}));
}

}  // namespace
}  // namespace app
