// The account screens a newcomer meets first, judged on the drawn frames: the
// outside-account binding without the WeChat app shows no WeChat row, the
// login screen's "其他登录方式" heading is drawn, and the feedback mail is
// written in the composer and handed, as written, to the desktop's mail
// program, which the screen then says. The composer and the binding screen are
// left as screenshots in <build>/screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/VTBindingViewController.h"
#include "app/account/VTPersonMoreAboutViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/Utf16.h"
#include "kit/render/InputRouter.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/services/WXApi.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

using namespace kit::ui;
namespace fs = std::filesystem;

const std::string kFeedbackMail = "feedback@example.test";
constexpr double kScale = 2;

class FrontDoorScreensTest : public kit::render::testing::RenderTest {
 protected:
  FrontDoorScreensTest() {
    kit::ui::testing::failOnUnknownPictures();
    std::string pattern = (fs::temp_directory_path() / "vt-front-door-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    kit::Settings::shared().loadText(
        kit::Value::object({{"app", kit::Value::object({{"feedback_mail", kFeedbackMail}})},
                            {"device", kit::Value::object({{"can_send_mail", true}})}})
            .toJson());
    kit::device::ComposeService::shared().reset();
    kit::services::WXApi::shared().reset();
  }
  ~FrontDoorScreensTest() override {
    window->setRootViewController(nullptr);
    kit::render::UrlHandOver::setLauncher(nullptr);
    kit::device::ComposeService::shared().reset();
    kit::services::WXApi::shared().reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void open(const std::shared_ptr<ViewController>& screen) {
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    window->layoutIfNeeded();
  }
  QImage frame(const std::string& shot = {}) {
    window->layoutIfNeeded();
    QImage image = kit::render::Renderer::render(*window, kScale, Qt::black);
    if (!shot.empty()) image.save(QString::fromStdString(screenshotPath(shot).string()));
    return image;
  }
  static QRectF onWindow(View& v) { return q(v.convertRectTo(v.bounds(), nullptr)); }
  static int area(const QRectF& r) { return static_cast<int>(r.width() * r.height() * kScale * kScale); }

  // The desktop's opener (xdg-open) is our own script on PATH: it writes the
  // arguments it was given, one a line.
  void desktopOpenerWritesItsArguments() { opener.emplace(root / "bin"); }
  std::vector<std::string> openerGot() { return opener->got(); }

  fs::path root;
  std::optional<kit::render::testing::RecordingBrowserOpener> opener;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
};

// Without the WeChat app (the desktop's default) the binding screen has two
// rows: where the third would be, the page's grey shows, with no band, name or
// state drawn, and a tap there reaches nothing. With the app, the row is drawn.
TEST_F(FrontDoorScreensTest, TheBindingScreenShowsNoWechatRowWithoutTheApp) {
  const auto pageGrey = [](QColor c) { return same(c, 245, 245, 245, 2); };
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "WeChat installed" : "no WeChat");
    kit::services::WXApi::shared().installed = installed;
    auto binding = std::make_shared<VTBindingViewController>();
    binding->third_qqStr = binding->third_weiboStr = binding->third_wechatStr = "";
    open(binding);
    const QImage image = frame(installed ? "account_binding_with_wechat" : "account_binding");
    // The third row's place: the width of the screen, where the second row's band ends plus a gap.
    const QRectF second = onWindow(*binding->Button2);
    const QRectF third(0, second.bottom() + 1, second.width(), second.height());
    const int grey = countWhere(image, third, kScale, pageGrey);
    if (installed) {
      EXPECT_LT(grey, area(third) / 10) << "the WeChat row's band is drawn";
      EXPECT_GT(ink(image, onWindow(*binding->label3), Qt::white, kScale), 100) << "its state is drawn";
    } else {
      EXPECT_GT(grey, area(third) * 99 / 100) << "something of the WeChat row is drawn\n" << tree();
      EXPECT_EQ(driver.findByText("微信"), nullptr) << tree();
      // A tap where the row would be: no notice, no request, nothing changes.
      const QImage before = frame();
      kit::render::InputRouter router(window.get());
      router.pointerDown({third.center().x(), third.center().y()});
      router.pointerUp({third.center().x(), third.center().y()});
      driver.runPending();
      EXPECT_TRUE(ProgressOverlay::overlaysOn(binding->view().get()).empty());
      EXPECT_EQ(frame(), before);
    }
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
}

// The outside-account panel of the login screen lies on white: its heading
// is drawn in ink that shows there.
TEST_F(FrontDoorScreensTest, TheLoginScreensOtherWaysHeadingIsDrawn) {
  auto login = std::make_shared<VTRegisterViewController>();
  open(login);
  ASSERT_TRUE(login->thirdLoginLabel) << tree();
  EXPECT_EQ(login->thirdLoginLabel->text(), VTRegisterViewController::kThirdLoginTitle);
  const QImage image = frame();
  const QRectF heading = onWindow(*login->thirdLoginLabel);
  const int drawn = ink(image, heading, Qt::white, kScale);
  EXPECT_GT(drawn, 300) << "the heading is not drawn on the white page";
  EXPECT_LT(drawn, area(heading) / 2) << "the heading is text, not a block";
}

// "意见反馈" with a mail account: the composer opens with the feedback box,
// the subject and the body to write over; the user taps the body and writes,
// the writing is drawn, and "发送" hands the desktop's mail program one
// mailto: address carrying the recipient, the subject and the body as written.
// The composer closes and the screen says where the mail went.
TEST_F(FrontDoorScreensTest, TheFeedbackMailIsWrittenAndHandedToTheMailProgram) {
  desktopOpenerWritesItsArguments();
  auto more = std::make_shared<VTPersonMoreAboutViewController>();
  open(more);
  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.finishAnimations();
  auto* mail = dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController());
  ASSERT_TRUE(mail) << tree();
  ASSERT_TRUE(mail->bodyTextView) << tree();
  EXPECT_EQ(mail->toLabel->text(), "收件人：" + kFeedbackMail);
  EXPECT_EQ(mail->bodyTextView->text(), VTPersonMoreAboutViewController::kMailBody);

  // The body tapped where it is drawn, its prompt cleared, the mail written.
  const QRectF body = onWindow(*mail->bodyTextView);
  kit::render::InputRouter router(window.get());
  router.pointerDown({body.center().x(), body.top() + 20});
  router.pointerUp({body.center().x(), body.top() + 20});
  driver.runPending();
  ASSERT_TRUE(mail->bodyTextView->isFirstResponder()) << "a tap on the body does not start writing\n" << tree();
  const QImage prompt = frame();
  for (size_t i = 0; i < kit::utf16::toUtf16(VTPersonMoreAboutViewController::kMailBody).size(); ++i) router.backspace();
  EXPECT_EQ(mail->bodyTextView->text(), "");
  router.typeText("预订很顺利，希望多开几家琴房。");
  router.returnKey();
  router.typeText("谢谢！");
  EXPECT_EQ(mail->messageBody(), "预订很顺利，希望多开几家琴房。\n谢谢！");
  const QImage image = frame("account_feedback_mail_composer");
  const QRectF firstLine(body.x(), body.y(), body.width(), 30);
  EXPECT_GT(ink(image, firstLine, Qt::white, kScale), ink(prompt, firstLine, Qt::white, kScale) + 200)
      << "the writing is not drawn";

  ASSERT_TRUE(driver.tap(mail->sendButton));
  driver.finishAnimations();
  EXPECT_EQ(more->presentedViewController(), nullptr) << "the composer stays";
  const auto got = openerGot();
  ASSERT_EQ(got.size(), 1u) << "one argument for the mail program";
  const std::string& handed = got[0];
  ASSERT_EQ(handed.rfind("mailto:" + kFeedbackMail + "?", 0), 0u) << handed;
  const auto fields = kit::dictionaryFromQuery(handed.substr(handed.find('?') + 1));
  EXPECT_EQ(fields.value("subject"), VTPersonMoreAboutViewController::kMailSubject);
  EXPECT_EQ(fields.value("body"), "预订很顺利，希望多开几家琴房。\r\n谢谢！");

  // The notice on the window says where the mail went, and it is drawn.
  auto notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "邮件已交给电脑的邮件程序");
  EXPECT_EQ(notices.back()->detailsLabelText, kFeedbackMail);
  const QImage with = frame("account_feedback_mail_handed_over");
  ProgressOverlay::hideAllOn(window.get(), false);
  driver.runPending();
  EXPECT_NE(frame(), with) << "the notice is not drawn";
}

}  // namespace
}  // namespace app
