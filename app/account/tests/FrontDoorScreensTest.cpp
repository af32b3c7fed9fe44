// The account screens a newcomer meets first, judged on the drawn frames: the
// outside-account binding without the WeChat app shows no WeChat row, the
// login screen's "其他登录方式" heading is drawn, and the feedback mail is
// written in the composer and handed, as written and with the logo, to the
// desktop's mail program, which the screen then says, or kept in the composer
// when nothing took it. The composer and the binding screen are left as
// screenshots in <build>/screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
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
#include "kit/foundation/tests/ProcessProbe.h"
#include "kit/render/InputRouter.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/services/WXApi.h"
#include "kit/ui/ActionSheet.h"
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
    opener.reset();  // its openers answer while the screens are there
    window->setRootViewController(nullptr);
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

  // The desktop's openers (xdg-open, xdg-email) are our own scripts on PATH:
  // they write the arguments they were given, one a line.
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
// the subject, the logo listed (it goes with the mail) and the body's prompt
// drawn where the body is empty; the user taps the body and writes, and the
// writing is drawn. "发送" with no opener on the desktop, or one that fails
// only after seconds, leaves the composer open with the mail as written and
// the notice says it was not sent; one that does not answer runs on with the
// mail program it started, and the notice says nobody can tell whether the
// mail program has it, the mail still there (the next "发送" asks before it
// goes again). With the opener there the
// mail program gets one mailto: address carrying the recipient, the subject
// and the body as written, and the logo as a PNG file to attach; the composer
// closes and the screen says where the mail went.
TEST_F(FrontDoorScreensTest, TheFeedbackMailIsNeverLostAndGoesWithItsLogo) {
  using Answer = kit::render::testing::RecordingBrowserOpener::Answer;
  opener.emplace(root / "bin", Answer::Missing);
  auto more = std::make_shared<VTPersonMoreAboutViewController>();
  open(more);
  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.finishAnimations();
  auto* mail = dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController());
  ASSERT_TRUE(mail) << tree();
  ASSERT_TRUE(mail->bodyTextView) << tree();
  EXPECT_EQ(mail->toLabel->text(), "收件人：" + kFeedbackMail);
  EXPECT_EQ(mail->attachmentsLabel->text(), "附件：" + VTPersonMoreAboutViewController::kLogoAttachmentName);
  EXPECT_FALSE(mail->attachmentsLabel->hidden);
  EXPECT_EQ(mail->messageBody(), "") << "the prompt is written into the mail";
  const QImage prompt = frame("account_feedback_mail_prompt");
  const QRectF body = onWindow(*mail->bodyTextView);
  const QRectF firstLine(body.x(), body.y(), body.width(), 30);
  EXPECT_GT(countWhere(prompt, firstLine, kScale, [](QColor c) { return c.red() > 150 && c.red() < 235; }), 100)
      << "the prompt is not drawn";

  // The body tapped where it is drawn, the mail written over the prompt.
  kit::render::InputRouter router(window.get());
  router.pointerDown({body.center().x(), body.top() + 20});
  router.pointerUp({body.center().x(), body.top() + 20});
  driver.runPending();
  ASSERT_TRUE(mail->bodyTextView->isFirstResponder()) << "a tap on the body does not start writing\n" << tree();
  router.typeText("预订很顺利，希望多开几家琴房。");
  router.returnKey();
  router.typeText("谢谢！");
  EXPECT_EQ(mail->messageBody(), "预订很顺利，希望多开几家琴房。\n谢谢！");
  const QImage image = frame("account_feedback_mail_composer");
  const auto dark = [](QColor c) { return c.red() < 100; };
  EXPECT_GT(countWhere(image, firstLine, kScale, dark), countWhere(prompt, firstLine, kScale, dark) + 200)
      << "the writing is not drawn";

  // No opener on this desktop: nothing took the mail, and nothing of it is lost.
  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_TRUE(kit::render::UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  driver.finishAnimations();
  ASSERT_EQ(more->presentedViewController(), mail) << "the composer closed with the mail\n" << tree();
  EXPECT_EQ(mail->messageBody(), "预订很顺利，希望多开几家琴房。\n谢谢！");
  auto notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "无法打开电脑的邮件程序，邮件未发出");
  frame("account_feedback_mail_not_sent");
  ProgressOverlay::hideAllOn(window.get(), false);
  driver.runPending();

  // An opener that answers only after seconds (xdg-email finding no mail
  // program on a loaded machine), or not at all: meanwhile the composer says,
  // drawn, that the mail is being handed over; then the mail is still there,
  // not sent, and the hanging opener's later end changes nothing.
  const double limit = std::chrono::duration<double>(kit::render::UrlHandOver::kOpenerLimit).count();
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "fails late" : "no answer");
    opener->answerWith(answers ? Answer::Searching : Answer::Held);
    ASSERT_TRUE(driver.tap(mail->sendButton));
    driver.advance(limit - 0.5);
    ASSERT_EQ(more->presentedViewController(), mail) << "the composer closed before the answer";
    auto busy = ProgressOverlay::overlayFor(mail->view().get());
    ASSERT_TRUE(busy) << tree();
    EXPECT_EQ(busy->labelText, kit::device::MailComposeViewController::kHandingOver);
    EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "said before the answer";
    if (answers) {
      frame("account_feedback_mail_handing_over");
      opener->releaseOpeners(3);
      ASSERT_TRUE(kit::render::UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    } else {
      driver.advance(0.5);
    }
    driver.finishAnimations();
    ASSERT_EQ(more->presentedViewController(), mail) << "the composer closed with the mail\n" << tree();
    EXPECT_EQ(mail->messageBody(), "预订很顺利，希望多开几家琴房。\n谢谢！");
    EXPECT_TRUE(mail->sendButton->enabled());
    notices = ProgressOverlay::overlaysOn(window.get());
    ASSERT_FALSE(notices.empty()) << tree();
    EXPECT_EQ(notices.back()->labelText,
              answers ? "无法打开电脑的邮件程序，邮件未发出" : "邮件程序没有应答，无法确定是否已收到");
    if (!answers) frame("account_feedback_mail_no_answer");
    ProgressOverlay::hideAllOn(window.get(), false);
    opener->release(0);
    ASSERT_TRUE(kit::render::UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
    driver.runPending();
    EXPECT_EQ(more->presentedViewController(), mail);
  }

  // The opener installed: asked first (nobody could tell last time), the
  // mail goes, the logo with it.
  opener->answerWith(Answer::Taken);
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_EQ(driver.alertMessage(), kit::device::MailComposeViewController::kSendAgainMessage);
  frame("account_feedback_mail_send_again");
  ASSERT_TRUE(driver.tapAlertButton(kit::device::MailComposeViewController::kSendAgainConfirm));
  const auto got = openerGot();
  driver.finishAnimations();
  EXPECT_EQ(more->presentedViewController(), nullptr) << "the composer stays";
  ASSERT_EQ(got.size(), 3u) << "the logo's file, then the mail";
  EXPECT_EQ(got[0], "--attach");
  EXPECT_EQ(fs::path(got[1]).filename(), VTPersonMoreAboutViewController::kLogoAttachmentName);
  QImage logo;
  ASSERT_TRUE(logo.load(QString::fromStdString(got[1]), "PNG")) << "the attachment is no PNG: " << got[1];
  EXPECT_GT(logo.width(), 16);
  const std::string& handed = got[2];
  ASSERT_EQ(handed.rfind("mailto:" + kFeedbackMail + "?", 0), 0u) << handed;
  const auto fields = kit::dictionaryFromQuery(handed.substr(handed.find('?') + 1));
  EXPECT_EQ(fields.value("subject"), VTPersonMoreAboutViewController::kMailSubject);
  EXPECT_EQ(fields.value("body"), "预订很顺利，希望多开几家琴房。\r\n谢谢！");

  // The notice on the window says where the mail went, and it is drawn.
  notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "邮件已交给电脑的邮件程序");
  EXPECT_EQ(notices.back()->detailsLabelText, kFeedbackMail);
  const QImage with = frame("account_feedback_mail_handed_over");
  ProgressOverlay::hideAllOn(window.get(), false);
  driver.runPending();
  EXPECT_NE(frame(), with) << "the notice is not drawn";
}

// The desktop's Escape on the feedback composer is a tap on its "取消", never
// a way round it: while the mail program holds the mail it stops the wait and
// says that nobody can tell whether the program has the mail, the mail
// staying; pressed again it asks whether to drop the text or keep it (and
// does nothing while that question is up); kept, the composer closes and
// "意见反馈" opens the next one with the text, whose "发送" asks before the
// mail program is given the mail a second time.
TEST_F(FrontDoorScreensTest, EscapeOnTheFeedbackComposerIsItsCancelAndNeverDropsTheMail) {
  using Answer = kit::render::testing::RecordingBrowserOpener::Answer;
  using Composer = kit::device::MailComposeViewController;
  opener.emplace(root / "bin", Answer::Held);
  auto more = std::make_shared<VTPersonMoreAboutViewController>();
  open(more);
  kit::render::InputRouter router(window.get());
  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.finishAnimations();
  auto mail = std::dynamic_pointer_cast<Composer>(more->presentedViewController()->sharedController());
  ASSERT_TRUE(mail) << tree();
  const std::string written = "预订很顺利，希望多开几家琴房。";
  ASSERT_TRUE(driver.type(mail->bodyTextView.get(), written));
  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_TRUE(opener->waitUntilAlive(2));
  // The program notes itself running before it notes the mail it was given.
  ASSERT_TRUE(kit::testing::pollUntil([&] { return opener->given() == 1; })) << opener->given();
  driver.advance(3);

  router.escape();
  driver.finishAnimations();
  ASSERT_EQ(more->presentedViewController(), mail.get()) << "Escape dismissed the composer past its 取消\n" << tree();
  EXPECT_FALSE(mail->isSending()) << "the wait goes on";
  auto notice = ProgressOverlay::overlayFor(mail->view().get());
  ASSERT_TRUE(notice) << tree();
  EXPECT_EQ(notice->detailsLabelText, Composer::kWaitStoppedDetails);
  EXPECT_EQ(mail->messageBody(), written);

  router.escape();
  driver.finishAnimations();
  auto sheets = ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u) << "取消 with the user's text closed without asking\n" << tree();
  EXPECT_EQ(sheets.back()->buttonTitleAtIndex(0), Composer::kDeleteDraft);
  EXPECT_EQ(sheets.back()->buttonTitleAtIndex(1), Composer::kSaveDraft);
  frame("account_feedback_mail_cancel_asks");
  router.escape();
  driver.finishAnimations();
  EXPECT_EQ(ActionSheet::visibleSheets().size(), 1u) << "Escape went past the question";
  EXPECT_EQ(more->presentedViewController(), mail.get());
  ASSERT_TRUE(driver.tap(driver.findByText(Composer::kSaveDraft, sheets.back().get()))) << tree();
  driver.finishAnimations();
  EXPECT_EQ(more->presentedViewController(), nullptr) << "the composer stays after its draft was kept\n" << tree();
  mail.reset();

  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.finishAnimations();
  auto again = dynamic_cast<Composer*>(more->presentedViewController());
  ASSERT_TRUE(again) << tree();
  EXPECT_EQ(again->messageBody(), written) << "the kept mail is gone";
  opener->answerWith(Answer::Taken);
  ASSERT_TRUE(driver.tap(again->sendButton));
  EXPECT_EQ(driver.alertMessage(), Composer::kSendAgainMessage) << "given to the mail program again unasked";
  EXPECT_EQ(opener->given(), 1);
  ASSERT_TRUE(driver.tapAlertButton(Composer::kSendAgainConfirm));
  ASSERT_TRUE(kit::render::UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  driver.finishAnimations();
  EXPECT_EQ(opener->given(), 2);
  EXPECT_EQ(more->presentedViewController(), nullptr);
  opener->releasePrograms(0);
  ASSERT_TRUE(kit::render::UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
}

// "意见反馈" where the desktop takes a while to say whether it has a mail
// program: the composer's spinner is drawn over the page below its bar, the
// bar with its back arrow drawn as it was; the answer brings the composer.
TEST_F(FrontDoorScreensTest, TheMailProgramQuestionShowsTheComposersSpinnerBelowThePagesBar) {
  kit::Settings::shared().loadText(
      kit::Value::object({{"app", kit::Value::object({{"feedback_mail", kFeedbackMail}})}}).toJson());
  kit::device::ComposeService::shared().reset();
  opener.emplace(root / "bin");
  opener->setMailHandler("thunderbird.desktop", /*held=*/true);
  auto more = std::make_shared<VTPersonMoreAboutViewController>();
  open(more);
  const QImage before = frame();
  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.advance(1);
  const QImage asking = frame("account_feedback_checking_mail");
  auto spinner = ProgressOverlay::overlayFor(more->view().get());
  ASSERT_TRUE(spinner) << tree();
  EXPECT_EQ(spinner->labelText, kit::device::MailComposeViewController::kCheckingMail);
  const QRectF bar(0, 0, 375, VTBaseViewController::kNaviHeight);
  const QRectF page(0, VTBaseViewController::kNaviHeight, 375, 667 - VTBaseViewController::kNaviHeight);
  const auto differ = [&](const QRectF& r) {
    int n = 0;
    for (int y = static_cast<int>(r.top() * kScale); y < static_cast<int>(r.bottom() * kScale); ++y)
      for (int x = static_cast<int>(r.left() * kScale); x < static_cast<int>(r.right() * kScale); ++x)
        n += before.pixel(x, y) != asking.pixel(x, y) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(differ(bar), 0) << "the page's bar is covered";
  EXPECT_GT(differ(page), 2000) << "no spinner is drawn over the page";
  opener->releaseMailHandler();
  ASSERT_TRUE(kit::testing::pollUntil([&] { return more->presentedViewController() != nullptr; }));
  driver.finishAnimations();
  EXPECT_NE(dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController()), nullptr);
}

// The desktop's answer about a mail program that comes while the page that
// asked is going back (its back tapped, or Escape pressed, under the
// question's spinner): the page is leaving, and no composer opens over the
// screen below it, where nothing could close it.
TEST_F(FrontDoorScreensTest, AMailProgramAnswerAfterThePageWentBackOpensNoComposer) {
  kit::Settings::shared().loadText(
      kit::Value::object({{"app", kit::Value::object({{"feedback_mail", kFeedbackMail}})}}).toJson());
  kit::device::ComposeService::shared().reset();
  opener.emplace(root / "bin");
  opener->setMailHandler("thunderbird.desktop", /*held=*/true);
  auto below = std::make_shared<VTPersonAboutMyselfViewController>();
  open(below);
  std::weak_ptr<VTPersonMoreAboutViewController> more;
  {
    auto page = std::make_shared<VTPersonMoreAboutViewController>();
    more = page;
    below->navigationController()->pushViewController(page, false);
  }
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("意见反馈")) << tree();
  driver.advance(1);
  auto spinner = ProgressOverlay::overlayFor(more.lock()->view().get());
  ASSERT_TRUE(spinner) << tree();
  kit::render::InputRouter router(window.get());
  router.escape();
  driver.runPending();
  ASSERT_TRUE(below->navigationController()->isTransitioning()) << "Escape did not take the page back\n" << tree();
  // The answer comes while the page slides out.
  opener->releaseMailHandler();
  ASSERT_TRUE(kit::testing::pollUntil([&] { return !spinner->isShowing(); })) << "the desktop did not answer";
  driver.finishAnimations();
  EXPECT_EQ(below->navigationController()->topViewController(), below.get()) << tree();
  EXPECT_EQ(below->presentedViewController(), nullptr) << tree();
  for (const auto& v : window->subviews())
    EXPECT_FALSE(driver.findByText(kit::device::MessageComposeViewController::kSendTitle, v.get()))
        << "a composer was left over the screen below\n" << tree();
}

}  // namespace
}  // namespace app
