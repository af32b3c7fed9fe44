// The device's screens as drawn: the photo picker over the album folder (its
// thumbnails, an empty album, no camera) and the mail composer with its bar,
// recipients, subject, attachments and body, handed to the desktop's mail
// program. Each is tapped as a user would.
#include <gtest/gtest.h>


#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/ImagePicker.h"
#include "kit/device/MessageComposer.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/render/InputRouter.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Application.h"
#include "kit/render/tests/RenderTestSupport.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using namespace kit::device;
namespace fs = std::filesystem;

class Chooser : public Responder, public ImagePickerControllerDelegate, public MailComposeViewControllerDelegate {
 public:
  void didFinishPickingImage(ImagePickerController*, const std::shared_ptr<Image>&,
                             const ImagePickerEditingInfo& info) override {
    picked.push_back(info.path.filename().string());
  }
  void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancelled; }
  void didFinishWithResult(MailComposeViewController*, MailComposeResult result,
                           const std::optional<std::string>&) override {
    mailResults.push_back(result);
  }
  std::vector<std::string> picked;
  int cancelled = 0;
  std::vector<MailComposeResult> mailResults;
};

class DeviceScreensTest : public testing::RenderTest {
 protected:
  DeviceScreensTest() {
    std::string pattern = (fs::temp_directory_path() / "vt-device-screens-XXXXXX").string();
    album = mkdtemp(pattern.data());
    PhotoAlbum::shared().reset();
    PhotoAlbum::shared().albumFolder = album;
    // The composer's drafts, and whatever else a test keeps, stay in the test's folder.
    kit::Paths::setDataRoot(album / "data");
    ComposeService::shared().reset();
    dismissSheets();
    host = std::make_shared<ViewController>();
    window->setRootViewController(host);
  }
  ~DeviceScreensTest() override {
    dismissSheets();
    window->setRootViewController(nullptr);
    PhotoAlbum::shared().reset();
    ComposeService::shared().reset();
    kit::Paths::setDataRoot({});
    fs::remove_all(album);
  }
  void addPicture(const std::string& name, QColor colour) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((album / name).string()), "PNG"));
  }
  // A mail to the feedback mailbox, presented, its body written as a user writes.
  std::shared_ptr<MailComposeViewController> writtenMail(const std::string& subject = {}) {
    auto mail = std::make_shared<MailComposeViewController>();
    if (!subject.empty()) mail->setSubject(subject);
    mail->setToRecipients({"feedback@example.test"});
    mail->mailComposeDelegate = chooser.get();
    present(mail);
    EXPECT_TRUE(driver.type(mail->bodyTextView.get(), "琴房很好"));
    return mail;
  }
  void present(const std::shared_ptr<ViewController>& screen) {
    host->presentViewController(screen, false);
    driver.finishAnimations();
    window->layoutIfNeeded();
  }
  QImage draw(const std::string& shot) {
    QImage image = Renderer::render(*window, 1, Qt::white);
    image.save(QString::fromStdString(screenshotPath(shot).string()));
    return image;
  }
  // No action sheet is left up (one of an earlier test would answer for ours).
  static void dismissSheets() {
    for (const auto& sheet : kit::ui::ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  }
  // Taps the button of the action sheet on the window by its title, where it is drawn.
  bool tapSheet(const std::string& title) {
    auto sheets = kit::ui::ActionSheet::visibleSheets();
    if (sheets.empty()) return false;
    const bool tapped = driver.tap(driver.findByText(title, sheets.back().get()));
    driver.finishAnimations();
    return tapped;
  }
  // The titles of the action sheet up, in order ("" when none is up).
  std::string sheetUp() {
    auto sheets = kit::ui::ActionSheet::visibleSheets();
    if (sheets.empty()) return "";
    std::string titles;
    for (long i = 0; i < sheets.back()->numberOfButtons(); ++i)
      titles += (i ? "|" : "") + sheets.back()->buttonTitleAtIndex(i);
    return titles;
  }
  // Taps the button of the alert on the window by its title, where it is drawn.
  bool tapAlert(const std::string& title) {
    auto alerts = kit::ui::AlertView::visibleAlerts();
    if (alerts.empty()) return false;
    const bool tapped = driver.tap(driver.findByText(title, alerts.back().get()));
    driver.finishAnimations();
    return tapped;
  }
  // The view's area on the drawn frame has ink (it is drawn, not only there).
  bool drawn(const QImage& image, const std::shared_ptr<View>& v) {
    if (!v || !v->isVisibleInTree()) return false;
    return ink(image, q(v->convertRectTo(v->bounds(), nullptr))) > 20;
  }

  fs::path album;
  std::shared_ptr<ViewController> host;
  std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
};

TEST_F(DeviceScreensTest, PickerShowsTheAlbumAndATapPicksThatPicture) {
  addPicture("a_red.png", Qt::red);
  addPicture("b_blue.png", Qt::blue);
  auto picker = std::make_shared<ImagePickerController>();
  picker->delegate = chooser.get();
  present(picker);
  QImage image = draw("device_photo_picker");
  ASSERT_EQ(picker->thumbnails.size(), 2u) << tree();
  EXPECT_TRUE(drawn(image, picker->cancelButton));
  auto colourIn = [&](const std::shared_ptr<Button>& b, auto test) {
    return countWhere(image, q(b->convertRectTo(b->bounds(), nullptr)), 1, test);
  };
  const double area = picker->thumbnails[0]->bounds().width() * picker->thumbnails[0]->bounds().height();
  EXPECT_GT(colourIn(picker->thumbnails[0], [](QColor c) { return c.red() > 200 && c.blue() < 60; }), area / 2)
      << "the first thumbnail is the red picture";
  EXPECT_GT(colourIn(picker->thumbnails[1], [](QColor c) { return c.blue() > 200 && c.red() < 60; }), area / 2);

  ASSERT_TRUE(driver.tap(picker->thumbnails[1]));
  EXPECT_EQ(chooser->picked, std::vector<std::string>{"b_blue.png"});
  ASSERT_TRUE(driver.tap(picker->cancelButton));
  EXPECT_EQ(chooser->cancelled, 1);
}

TEST_F(DeviceScreensTest, EmptyAlbumAndMissingCameraSaySoAndCancelLeaves) {
  struct Case {
    ImagePickerSourceType source;
    std::string said;
  };
  for (const Case& c : {Case{ImagePickerSourceType::PhotoLibrary, ImagePickerController::kNoPictures},
                        Case{ImagePickerSourceType::Camera, ImagePickerController::kNoCamera}}) {
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = c.source;
    picker->delegate = chooser.get();
    present(picker);
    QImage image = draw("device_picker_empty");
    ASSERT_TRUE(picker->emptyLabel) << tree();
    EXPECT_EQ(picker->emptyLabel->text(), c.said);
    EXPECT_TRUE(drawn(image, picker->emptyLabel)) << c.said;
    EXPECT_TRUE(picker->thumbnails.empty());
    const int before = chooser->cancelled;
    ASSERT_TRUE(driver.tap(picker->cancelButton));
    EXPECT_EQ(chooser->cancelled, before + 1);
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
  EXPECT_TRUE(chooser->picked.empty());
}

TEST_F(DeviceScreensTest, CameraScreenShowsItsPictureAndTakesIt) {
  addPicture("camera.png", Qt::green);
  PhotoAlbum::shared().setCameraPicture(album / "camera.png");
  auto picker = std::make_shared<ImagePickerController>();
  picker->sourceType = ImagePickerSourceType::Camera;
  picker->delegate = chooser.get();
  present(picker);
  QImage image = draw("device_camera");
  ASSERT_TRUE(picker->shootButton) << tree();
  EXPECT_GT(countWhere(image, QRectF(0, 100, 375, 300), 1, [](QColor c) { return c.green() > 200 && c.red() < 60; }), 10000);
  ASSERT_TRUE(driver.tap(picker->shootButton));
  EXPECT_EQ(chooser->picked, std::vector<std::string>{"camera.png"});
}

// The composer as drawn: its bar, recipients, subject and body; the body's
// prompt is drawn in grey where the body is empty and is no text of the mail
// (a mail sent untouched has an empty body); its buttons finish it.
TEST_F(DeviceScreensTest, MailComposerShowsTheMailWithItsPromptAsAPlaceholder) {
  ComposeService::shared().canSendMail = true;
  for (MailComposeResult expected : {MailComposeResult::Sent, MailComposeResult::Cancelled}) {
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setSubject("用户反馈邮件");
    mail->setToRecipients({"feedback@example.test"});
    mail->setMessageBody("", false);
    mail->setMessageBodyPlaceholder("请输入邮件内容");
    mail->mailComposeDelegate = chooser.get();
    present(mail);
    QImage image = draw("device_mail_composer");
    EXPECT_EQ(mail->toLabel->text(), "收件人：feedback@example.test");
    EXPECT_EQ(mail->subjectLabel->text(), "主题：用户反馈邮件");
    EXPECT_EQ(mail->bodyTextView->text(), "");
    EXPECT_EQ(mail->messageBody(), "");
    for (const auto& v : std::vector<std::shared_ptr<View>>{mail->cancelButton, mail->sendButton, mail->titleLabel,
                                                             mail->toLabel, mail->subjectLabel, mail->bodyPlaceholderLabel})
      EXPECT_TRUE(drawn(image, v)) << v->displayedText();
    // The prompt is light grey, unlike the text the user writes.
    const QRectF prompt = q(mail->bodyPlaceholderLabel->convertRectTo(mail->bodyPlaceholderLabel->bounds(), nullptr));
    EXPECT_GT(countWhere(image, prompt, 1, [](QColor c) { return c.red() > 150 && c.red() < 235; }), 40);
    EXPECT_EQ(countWhere(image, prompt, 1, [](QColor c) { return c.red() < 100; }), 0) << "the prompt is drawn as text";
    ASSERT_TRUE(driver.tap(expected == MailComposeResult::Sent ? mail->sendButton : mail->cancelButton));
    EXPECT_EQ(chooser->mailResults.back(), expected);
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
  ASSERT_EQ(Application::shared().attemptedURLs().size(), 1u) << "only the sent one is handed over";
  EXPECT_EQ(Application::shared().attemptedURLs()[0],
            "mailto:feedback@example.test?subject=%E7%94%A8%E6%88%B7%E5%8F%8D%E9%A6%88%E9%82%AE%E4%BB%B6&body=")
      << "the prompt went as text";
}

// The body takes what the user types, as drawn (the prompt gives way to it
// and comes back when it is all deleted), and "发送" hands the mail as
// written to the system.
TEST_F(DeviceScreensTest, TheMailsBodyTakesTypingAndSendHandsItOver) {
  ComposeService::shared().canSendMail = true;
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setSubject("反馈 & 建议");
  mail->setToRecipients({"feedback@example.test", "staff@example.test"});
  mail->setMessageBody("", false);
  mail->setMessageBodyPlaceholder("请输入邮件内容");
  mail->mailComposeDelegate = chooser.get();
  present(mail);
  const QImage before = draw("device_mail_composer_empty");
  ASSERT_TRUE(driver.tap(mail->bodyTextView)) << tree();
  EXPECT_TRUE(mail->bodyTextView->isFirstResponder()) << "a tap on the body starts writing";
  ASSERT_TRUE(driver.type(mail->bodyTextView.get(), "预订很方便\n第二行 100%"));
  window->layoutIfNeeded();
  const QImage written = draw("device_mail_composer_written");
  const QRectF body = q(mail->bodyTextView->convertRectTo(mail->bodyTextView->bounds(), nullptr));
  const auto dark = [](QColor c) { return c.red() < 100; };
  EXPECT_EQ(countWhere(before, body, 1, dark), 0);
  EXPECT_GT(countWhere(written, body, 1, dark), 200) << "the typed body is drawn";
  EXPECT_TRUE(mail->bodyPlaceholderLabel->hidden) << "the prompt stays under the writing";
  EXPECT_EQ(mail->messageBody(), "预订很方便\n第二行 100%");

  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  ASSERT_EQ(Application::shared().attemptedURLs().size(), 1u);
  const std::string handed = Application::shared().attemptedURLs()[0];
  EXPECT_EQ(handed, "mailto:feedback@example.test,staff@example.test"
                    "?subject=%E5%8F%8D%E9%A6%88%20%26%20%E5%BB%BA%E8%AE%AE"
                    "&body=%E9%A2%84%E8%AE%A2%E5%BE%88%E6%96%B9%E4%BE%BF%0D%0A%E7%AC%AC%E4%BA%8C%E8%A1%8C%20100%25");
  // Read back as a mail program reads it: the subject and the body as written.
  const auto query = kit::dictionaryFromQuery(handed.substr(handed.find('?') + 1));
  EXPECT_EQ(query.value("subject"), "反馈 & 建议");
  EXPECT_EQ(query.value("body"), "预订很方便\r\n第二行 100%");
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  // Written and deleted again: the prompt is back.
  auto again = std::make_shared<MailComposeViewController>();
  again->setMessageBodyPlaceholder("请输入邮件内容");
  present(again);
  ASSERT_TRUE(driver.type(again->bodyTextView.get(), "好"));
  EXPECT_TRUE(again->bodyPlaceholderLabel->hidden);
  again->bodyTextView->deleteBackward();
  EXPECT_FALSE(again->bodyPlaceholderLabel->hidden);
  EXPECT_TRUE(drawn(draw("device_mail_composer_prompt_back"), again->bodyPlaceholderLabel));
}

// On the desktop the mail goes to the mail program through its opener,
// attachments as files of ours: listed in the composer because they go. An
// opener that is missing or finds no mail program leaves the composer open
// with the mail as written, and the notice says the mail did not go; the
// mail sent later goes once.
TEST_F(DeviceScreensTest, AMailNothingTookStaysInTheComposerWithItsText) {
  ComposeService::shared().canSendMail = true;
  const fs::path data = album / "data";
  kit::Paths::setDataRoot(data);
  testing::RecordingBrowserOpener opener(album / "bin", testing::RecordingBrowserOpener::Answer::Missing);
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setSubject("反馈");
  mail->setToRecipients({"feedback@example.test"});
  mail->setMessageBody("", false);
  mail->addAttachmentData(std::string("\x89PNG\r\n\x1a\n", 8) + "logo", "", "Vantiro");
  mail->mailComposeDelegate = chooser.get();
  present(mail);
  EXPECT_EQ(mail->attachmentsLabel->text(), "附件：Vantiro");
  EXPECT_TRUE(drawn(draw("device_mail_composer_attachment"), mail->attachmentsLabel));
  ASSERT_TRUE(driver.type(mail->bodyTextView.get(), "琴房很好"));

  for (const auto answer : {testing::RecordingBrowserOpener::Answer::Missing, testing::RecordingBrowserOpener::Answer::Failed}) {
    SCOPED_TRACE(answer == testing::RecordingBrowserOpener::Answer::Missing ? "no opener" : "no mail program");
    opener.answerWith(answer);
    ASSERT_TRUE(driver.tap(mail->sendButton));
    ASSERT_TRUE(kit::render::UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    driver.finishAnimations();
    EXPECT_TRUE(chooser->mailResults.empty()) << "a mail nothing took was reported";
    EXPECT_EQ(host->presentedViewController(), mail.get()) << "the composer closed";
    EXPECT_EQ(mail->messageBody(), "琴房很好");
    EXPECT_FALSE(mail->isSending());
    EXPECT_TRUE(mail->sendButton->enabled()) << "the mail cannot be sent again";
    auto notices = ProgressOverlay::overlaysOn(window.get());
    ASSERT_FALSE(notices.empty()) << tree();
    EXPECT_EQ(notices.back()->labelText, "无法打开电脑的邮件程序，邮件未发出");
    draw(answer == testing::RecordingBrowserOpener::Answer::Missing ? "device_mail_not_sent" : "device_mail_no_mail_program");
    ProgressOverlay::hideAllOn(window.get(), false);
    EXPECT_TRUE(ComposeService::shared().outbox.empty());
  }

  opener.answerWith(testing::RecordingBrowserOpener::Answer::Taken);
  ASSERT_TRUE(driver.tap(mail->sendButton));
  const auto got = opener.got();
  driver.finishAnimations();
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "--attach");
  EXPECT_EQ(fs::path(got[1]).filename(), "Vantiro");
  EXPECT_EQ(fs::path(got[1]).string().rfind(data.string(), 0), 0u) << "written outside the data root: " << got[1];
  EXPECT_EQ(kit::readFile(got[1]).valueOr(""), mail->attachments()[0].data) << "the logo is not what goes";
  EXPECT_EQ(kit::dictionaryFromQuery(got[2].substr(got[2].find('?') + 1)).value("body"), "琴房很好");
  ASSERT_EQ(ComposeService::shared().outbox.size(), 1u);
  EXPECT_EQ(ComposeService::shared().outbox[0].attachments, 1u);
  kit::Paths::setDataRoot({});
}

// The composer holds the mail until the mail program's opener has exited 0,
// however long it takes: meanwhile it says, drawn, that the mail is being
// handed over, and "发送" rests. An opener that fails late (xdg-email takes
// seconds to find no mail program) leaves the mail in the composer and the
// notice says it did not go. One that does not answer at all runs on with
// the mail program in its foreground (the desktop's, never ended); nobody can
// tell whether that program has the mail, which the notice says, and the mail
// stays: the next "发送" first asks whether to send it again ("取消" there
// hands nothing over). The mail sent at last goes once more, as the user said.
TEST_F(DeviceScreensTest, TheComposerHoldsTheMailUntilTheMailProgramTookIt) {
  using Answer = testing::RecordingBrowserOpener::Answer;
  ComposeService::shared().canSendMail = true;
  kit::Paths::setDataRoot(album / "data");
  testing::RecordingBrowserOpener opener(album / "bin", Answer::Held);
  auto mail = writtenMail("反馈");
  const double limit = std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count();
  QImage ready;  // the composer as it takes the tap on "发送"
  // Waits as long as the user would before the opener answers (alive: what
  // runs of the openers and their programs once this one started).
  auto waitAsAUser = [&](int alive) {
    ASSERT_TRUE(opener.waitUntilAlive(alive)) << "no opener started";
    driver.advance(limit - 0.5);
    EXPECT_TRUE(mail->isSending());
    EXPECT_FALSE(mail->sendButton->enabled());
    EXPECT_TRUE(mail->cancelButton->enabled()) << "the wait cannot be cancelled";
    EXPECT_TRUE(chooser->mailResults.empty()) << "finished before the mail program answered";
    auto busy = ProgressOverlay::overlayFor(mail->view().get());
    ASSERT_TRUE(busy) << tree();
    EXPECT_EQ(busy->labelText, MailComposeViewController::kHandingOver);
    const QImage saying = draw("device_mail_handing_over");
    // "发送" rests, and looks it: not drawn as it was when it took the tap.
    const auto at = mail->sendButton->convertRectTo(mail->sendButton->bounds(), window.get());
    const QRect send(int(at.x()), int(at.y()), int(at.width()), int(at.height()));
    EXPECT_NE(saying.copy(send), ready.copy(send)) << "a resting 发送 is drawn as one that takes taps";
    busy->labelText.clear();
    EXPECT_NE(draw("device_mail_handing_over_unsaid"), saying) << "the hand-over is not said on the screen";
    busy->labelText = MailComposeViewController::kHandingOver;
    EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "a notice before the answer";
  };
  struct Case {
    std::optional<int> status;  // none: no answer by the limit
    std::string notice;
  };
  for (const Case& c : {Case{3, "无法打开电脑的邮件程序，邮件未发出"},
                        Case{std::nullopt, "邮件程序没有应答，无法确定是否已收到"}}) {
    SCOPED_TRACE(c.status ? "fails late" : "no answer");
    opener.answerWith(c.status ? Answer::Searching : Answer::Held);
    ready = draw("device_mail_ready");
    ASSERT_TRUE(driver.tap(mail->sendButton));
    waitAsAUser(c.status ? 1 : 2);  // a searching opener; an opener with its mail program
    if (c.status) {
      opener.releaseOpeners(*c.status);
    } else {
      driver.advance(0.5);
    }
    ASSERT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    driver.finishAnimations();
    EXPECT_TRUE(opener.waitUntilAlive(c.status ? 0 : 2)) << "the opener and its mail program, after the answer";
    EXPECT_EQ(host->presentedViewController(), mail.get()) << "the composer closed";
    EXPECT_EQ(mail->messageBody(), "琴房很好");
    EXPECT_FALSE(mail->isSending());
    EXPECT_TRUE(mail->sendButton->enabled()) << "the mail cannot be sent again";
    EXPECT_EQ(ProgressOverlay::overlayFor(mail->view().get()), nullptr) << "still said as under way";
    auto notices = ProgressOverlay::overlaysOn(window.get());
    ASSERT_FALSE(notices.empty()) << tree();
    EXPECT_EQ(notices.back()->labelText, c.notice);
    draw(c.status ? "device_mail_failed_late" : "device_mail_no_answer");
    ProgressOverlay::hideAllOn(window.get(), false);
    driver.runPending();
    EXPECT_TRUE(chooser->mailResults.empty());
    EXPECT_TRUE(ComposeService::shared().outbox.empty());
  }

  // Nobody could tell: "发送" asks first, and its "取消" sends nothing.
  opener.clear();
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_EQ(driver.alertMessage(), MailComposeViewController::kSendAgainMessage);
  draw("device_mail_send_again");
  ASSERT_TRUE(tapAlert(MailComposeViewController::kSendAgainCancel)) << tree();
  EXPECT_FALSE(mail->isSending());
  EXPECT_FALSE(opener.started()) << "handed over though the user said no";

  // "再次发送": the mail program takes it, late. The composer is done, the
  // mail sent once more, as the user said; nothing was ended.
  opener.answerWith(Answer::Held);
  ASSERT_TRUE(driver.tap(mail->sendButton)) << tree();
  ASSERT_TRUE(tapAlert(MailComposeViewController::kSendAgainConfirm)) << tree();
  waitAsAUser(4);
  opener.releasePrograms(0);
  ASSERT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  driver.finishAnimations();
  EXPECT_EQ(opener.given(), 2) << "the mail program's own count: the one that did not answer, and this one";
  EXPECT_EQ(opener.signalled(), 0) << "the application ended what the desktop ran";
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  ASSERT_EQ(ComposeService::shared().outbox.size(), 1u);
  EXPECT_EQ(ComposeService::shared().outbox[0].body, "琴房很好");
  auto notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "邮件已交给电脑的邮件程序");
  kit::Paths::setDataRoot({});
}

// "取消" while the mail waits for the mail program stops the wait: the opener
// and the mail program it runs in its foreground go on (the desktop's), the
// mail stays as written, the composer says that nobody can tell whether the
// mail program has it, and nothing is reported; the opener's later answer
// is told to nobody. The next "发送" asks first; "再次发送" starts one
// opener, and its mail goes. "取消" then, with nothing under way, closes the
// composer as it did.
TEST_F(DeviceScreensTest, CancelStopsTheWaitKeepsTheMailAndTheNextSendAsksFirst) {
  using Answer = testing::RecordingBrowserOpener::Answer;
  ComposeService::shared().canSendMail = true;
  kit::Paths::setDataRoot(album / "data");
  testing::RecordingBrowserOpener opener(album / "bin", Answer::Held);
  auto mail = writtenMail();
  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_TRUE(opener.waitUntilAlive(2));
  driver.advance(3);
  ASSERT_TRUE(driver.tap(mail->cancelButton)) << "取消 is covered during the wait\n" << tree();
  driver.finishAnimations();
  EXPECT_FALSE(mail->isSending());
  EXPECT_EQ(host->presentedViewController(), mail.get()) << "the composer closed";
  EXPECT_EQ(mail->messageBody(), "琴房很好");
  EXPECT_TRUE(chooser->mailResults.empty());
  auto notice = ProgressOverlay::overlayFor(mail->view().get());
  ASSERT_TRUE(notice) << tree();
  EXPECT_EQ(notice->labelText, MailComposeViewController::kWaitStopped);
  EXPECT_EQ(notice->detailsLabelText, MailComposeViewController::kWaitStoppedDetails);
  draw("device_mail_wait_stopped");
  driver.advance(std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count());
  EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "the opener's limit was said after the stop";
  EXPECT_TRUE(mail->sendButton->enabled());
  EXPECT_EQ(opener.alive(), 2) << "the opener or its mail program was ended";

  opener.answerWith(Answer::Held);
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_EQ(driver.alertMessage(), MailComposeViewController::kSendAgainMessage) << "sent again unasked";
  EXPECT_EQ(opener.given(), 1);
  ASSERT_TRUE(tapAlert(MailComposeViewController::kSendAgainConfirm)) << tree();
  ASSERT_TRUE(opener.waitUntilAlive(4)) << opener.alive();
  opener.releasePrograms(0);
  ASSERT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
  driver.finishAnimations();
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  ASSERT_EQ(ComposeService::shared().outbox.size(), 1u);
  EXPECT_EQ(opener.given(), 2);
  EXPECT_EQ(opener.signalled(), 0);
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  auto idle = std::make_shared<MailComposeViewController>();
  idle->mailComposeDelegate = chooser.get();
  present(idle);
  ASSERT_TRUE(driver.tap(idle->cancelButton));
  EXPECT_EQ(chooser->mailResults.back(), MailComposeResult::Cancelled);
  kit::Paths::setDataRoot({});
}

// "取消" on a composer holding text the user wrote asks first, as the phone's
// mail sheet does, drawn over the composer: "删除草稿" drops the text and the
// delegate hears Cancelled (the next composer of that mail opens empty);
// "存储草稿" keeps it and the delegate hears Saved: the next composer of the
// same mail, also after a restart, opens with it, and a mail of another
// subject does not; the sheet's "取消" leaves the composer writing, and the
// delegate hears nothing. With nothing written, or only what the presenter
// put there, "取消" closes at once. The back key is a tap on "取消", so it asks
// the same.
TEST_F(DeviceScreensTest, CancelWithTheUsersTextAsksWhetherToDropOrKeepIt) {
  ComposeService::shared().canSendMail = true;
  struct Case {
    const char* what;
    std::string written;    // typed into the body ("" for nothing)
    std::string given;      // the body the presenter set
    bool byKey;             // the back key, not a tap on "取消"
    std::string answer;     // the sheet's button ("" where no sheet may show)
    std::optional<MailComposeResult> told;
    std::string reopened;   // the body of the next composer of the same mail
  };
  const std::string kAsked = MailComposeViewController::kDeleteDraft + "|" + MailComposeViewController::kSaveDraft +
                             "|" + MailComposeViewController::kKeepWriting;
  const Case cases[] = {
      {"nothing written", "", "", false, "", MailComposeResult::Cancelled, ""},
      {"only the presenter's text", "", "来自App", false, "", MailComposeResult::Cancelled, "来自App"},
      {"written, then dropped", "琴房很好", "", false, MailComposeViewController::kDeleteDraft,
       MailComposeResult::Cancelled, ""},
      {"written, then kept", "琴房很好", "", false, MailComposeViewController::kSaveDraft, MailComposeResult::Saved,
       "琴房很好"},
      {"written, then writing on", "琴房很好", "", false, MailComposeViewController::kKeepWriting, std::nullopt, ""},
      {"written after the presenter's text, kept by the key", "。", "来自App", true,
       MailComposeViewController::kSaveDraft, MailComposeResult::Saved, "来自App。"},
      {"written, dropped by the key", "琴房很好", "", true, MailComposeViewController::kDeleteDraft,
       MailComposeResult::Cancelled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComposeService::shared().keepMailDraft({"feedback@example.test"}, "反馈", std::nullopt);
    chooser->mailResults.clear();
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setSubject("反馈");
    mail->setToRecipients({"feedback@example.test"});
    mail->setMessageBody(c.given, false);
    mail->mailComposeDelegate = chooser.get();
    present(mail);
    if (!c.written.empty()) ASSERT_TRUE(driver.type(mail->bodyTextView.get(), c.written));
    const std::string body = mail->messageBody();
    if (c.byKey) {
      ASSERT_TRUE(window->tapBackControl()) << tree();
    } else {
      ASSERT_TRUE(driver.tap(mail->cancelButton));
    }
    driver.finishAnimations();
    if (!c.answer.empty()) {
      ASSERT_EQ(sheetUp(), kAsked) << tree();
      EXPECT_TRUE(chooser->mailResults.empty()) << "told before the user answered";
      EXPECT_FALSE(window->tapBackControl()) << "the key reached the composer under its question";
      if (c.what == std::string("written, then kept")) draw("device_mail_cancel_asks");
      ASSERT_TRUE(tapSheet(c.answer)) << tree();
    }
    EXPECT_EQ(sheetUp(), "");
    std::vector<MailComposeResult> told;
    if (c.told) told.push_back(*c.told);
    EXPECT_EQ(chooser->mailResults, told);
    EXPECT_EQ(mail->messageBody(), body) << "the text changed under the question";
    if (!c.told) {
      EXPECT_TRUE(driver.type(mail->bodyTextView.get(), "！")) << "the composer no longer takes writing";
      EXPECT_EQ(mail->messageBody(), body + "！");
    }
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();

    // The next composer of the mail, after a restart of the application too.
    for (const bool restarted : {false, true}) {
      if (restarted) ComposeService::shared().reset();
      auto next = std::make_shared<MailComposeViewController>();
      next->setSubject("反馈");
      next->setToRecipients({"feedback@example.test"});
      next->setMessageBody(c.given, false);
      present(next);
      EXPECT_EQ(next->messageBody(), c.reopened) << (restarted ? "after a restart" : "");
      host->dismissViewControllerAnimated(false);
      driver.finishAnimations();
    }
    auto other = std::make_shared<MailComposeViewController>();
    other->setSubject("另一封");
    other->setToRecipients({"feedback@example.test"});
    present(other);
    EXPECT_EQ(other->messageBody(), "") << "another mail opened with this one's draft";
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
  const auto perms = fs::status(ComposeService::mailDraftsFile()).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
      << "the user's words are readable by others";
}

// A draft kept after a hand-over nobody could see the end of (取消 stopped
// the wait) remembers it: its next composer's "发送" asks before the mail
// program is given the mail again. A draft that goes is dropped. A drafts
// file that is not the composer's is set aside, never read as no drafts over
// it; one that cannot be written leaves the composer open with the text.
TEST_F(DeviceScreensTest, AKeptDraftKeepsWhatIsKnownOfItsMailAndGoesWhenItIsSent) {
  using Answer = testing::RecordingBrowserOpener::Answer;
  ComposeService::shared().canSendMail = true;
  testing::RecordingBrowserOpener opener(album / "bin", Answer::Held);
  auto mail = writtenMail("反馈");
  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_TRUE(opener.waitUntilAlive(2));
  // The program notes itself running before it notes the mail it was given.
  ASSERT_TRUE(kit::testing::pollUntil([&] { return opener.given() == 1; })) << opener.given();
  ASSERT_TRUE(window->tapBackControl()) << "取消 is out of reach during the wait\n" << tree();
  driver.finishAnimations();
  EXPECT_EQ(sheetUp(), "") << "the stop of the wait asked about the draft";
  auto stopped = ProgressOverlay::overlayFor(mail->view().get());
  ASSERT_TRUE(stopped) << tree();
  EXPECT_EQ(stopped->detailsLabelText, MailComposeViewController::kWaitStoppedDetails);
  ASSERT_TRUE(window->tapBackControl()) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(tapSheet(MailComposeViewController::kSaveDraft)) << tree();
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Saved});
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  ComposeService::shared().reset();
  ComposeService::shared().canSendMail = true;
  auto next = std::make_shared<MailComposeViewController>();
  next->setSubject("反馈");
  next->setToRecipients({"feedback@example.test"});
  next->mailComposeDelegate = chooser.get();
  present(next);
  ASSERT_EQ(next->messageBody(), "琴房很好");
  opener.answerWith(Answer::Taken);
  ASSERT_TRUE(driver.tap(next->sendButton));
  EXPECT_EQ(driver.alertMessage(), MailComposeViewController::kSendAgainMessage) << "given again unasked";
  EXPECT_EQ(opener.given(), 1);
  ASSERT_TRUE(tapAlert(MailComposeViewController::kSendAgainConfirm)) << tree();
  ASSERT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  driver.finishAnimations();
  EXPECT_EQ(chooser->mailResults.back(), MailComposeResult::Sent);
  EXPECT_EQ(opener.given(), 2);
  EXPECT_FALSE(ComposeService::shared().mailDraft({"feedback@example.test"}, "反馈")) << "the sent mail's draft stays";
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();
  opener.releasePrograms(0);
  ASSERT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));

  // Not the composer's file: set aside whole.
  const fs::path file = ComposeService::mailDraftsFile();
  std::ofstream(file) << "not a property list";
  ComposeService::shared().reset();
  EXPECT_FALSE(ComposeService::shared().mailDraft({"feedback@example.test"}, "反馈"));
  bool setAside = false;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    setAside = setAside || e.path().filename().string().rfind("Drafts.plist.corrupt-", 0) == 0;
  EXPECT_TRUE(setAside) << "the damaged drafts file was not kept aside";

  // A drafts folder that cannot be written: the composer stays with the text.
  fs::remove_all(file.parent_path());
  std::ofstream(file.parent_path()) << "a file where the folder should be";
  ComposeService::shared().reset();
  chooser->mailResults.clear();
  auto stuck = writtenMail("反馈");
  ASSERT_TRUE(driver.tap(stuck->cancelButton));
  ASSERT_TRUE(tapSheet(MailComposeViewController::kSaveDraft)) << tree();
  EXPECT_TRUE(chooser->mailResults.empty()) << "told kept, and closed, while nothing was kept";
  EXPECT_EQ(host->presentedViewController(), stuck.get());
  EXPECT_EQ(stuck->messageBody(), "琴房很好");
  auto notice = ProgressOverlay::overlayFor(stuck->view().get());
  ASSERT_TRUE(notice) << tree();
  EXPECT_EQ(notice->labelText, MailComposeViewController::kDraftNotSaved);
  fs::remove(file.parent_path());
}

// A draft too large for the drafts file to be read again (a long paste) is
// not kept: the composer stays with it and says so, and the drafts kept
// before stay readable, also after a restart, where one that large would
// have had the whole file set aside.
TEST_F(DeviceScreensTest, ADraftTooLargeToReadAgainIsNotKeptAndTheOthersStay) {
  ComposeService::shared().canSendMail = true;
  auto first = writtenMail("反馈");
  ASSERT_TRUE(driver.tap(first->cancelButton));
  ASSERT_TRUE(tapSheet(MailComposeViewController::kSaveDraft)) << tree();
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();
  chooser->mailResults.clear();

  auto pasted = writtenMail("另一封");
  const std::string paste(ComposeService::kMailDraftsLimit, 'a');
  pasted->bodyTextView->setText(paste);
  ASSERT_TRUE(driver.tap(pasted->cancelButton));
  ASSERT_TRUE(tapSheet(MailComposeViewController::kSaveDraft)) << tree();
  EXPECT_TRUE(chooser->mailResults.empty()) << "told kept while it could not be read again";
  EXPECT_EQ(host->presentedViewController(), pasted.get());
  EXPECT_EQ(pasted->messageBody(), paste);
  auto notice = ProgressOverlay::overlayFor(pasted->view().get());
  ASSERT_TRUE(notice) << tree();
  EXPECT_EQ(notice->labelText, MailComposeViewController::kDraftNotSaved);
  host->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  ComposeService::shared().reset();
  auto again = std::make_shared<MailComposeViewController>();
  again->setSubject("反馈");
  again->setToRecipients({"feedback@example.test"});
  present(again);
  EXPECT_EQ(again->messageBody(), "琴房很好") << "the draft kept before is gone";
}

// A composer opened with the draft the user kept asks on "取消" also once
// its text is erased, as the phone's mail sheet does for a draft: "存储草稿"
// keeps it as it now stands (empty), "删除草稿" drops it; without the
// question the erased draft came back whole with the next composer.
TEST_F(DeviceScreensTest, AKeptDraftErasedIsAskedAboutBeforeItGoesOrStays) {
  ComposeService::shared().canSendMail = true;
  const std::string kAsked = MailComposeViewController::kDeleteDraft + "|" + MailComposeViewController::kSaveDraft +
                             "|" + MailComposeViewController::kKeepWriting;
  for (const std::string& answer : {MailComposeViewController::kSaveDraft, MailComposeViewController::kDeleteDraft}) {
    SCOPED_TRACE(answer);
    ComposeService::shared().keepMailDraft({"feedback@example.test"}, "反馈", ComposeService::MailDraft{"琴房很好"});
    chooser->mailResults.clear();
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setSubject("反馈");
    mail->setToRecipients({"feedback@example.test"});
    mail->mailComposeDelegate = chooser.get();
    present(mail);
    ASSERT_EQ(mail->messageBody(), "琴房很好");
    // Erased with the backspace key, one character at a time.
    ASSERT_TRUE(driver.type(mail->bodyTextView.get(), ""));
    kit::render::InputRouter router(window.get());
    for (int i = 0; i < 4; ++i) router.backspace();
    ASSERT_EQ(mail->messageBody(), "");
    ASSERT_TRUE(driver.tap(mail->cancelButton));
    driver.finishAnimations();
    ASSERT_EQ(sheetUp(), kAsked) << "the erased draft left unasked\n" << tree();
    ASSERT_TRUE(tapSheet(answer)) << tree();
    const bool kept = answer == MailComposeViewController::kSaveDraft;
    EXPECT_EQ(chooser->mailResults,
              std::vector<MailComposeResult>{kept ? MailComposeResult::Saved : MailComposeResult::Cancelled});
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
    const auto draft = ComposeService::shared().mailDraft({"feedback@example.test"}, "反馈");
    EXPECT_EQ(draft.has_value(), kept);
    if (draft) EXPECT_EQ(draft->body, "");
    auto next = std::make_shared<MailComposeViewController>();
    next->setSubject("反馈");
    next->setToRecipients({"feedback@example.test"});
    present(next);
    EXPECT_EQ(next->messageBody(), "") << "the erased draft came back";
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

// "取消" that comes as the mail program takes the mail (its opener has exited
// 0, its end not yet told) ends nothing: the opener's answer stands, so the
// composer finishes as sent, once, and never says it stopped a hand-over that
// had gone through (the user would send the mail again). A second "取消"
// meanwhile changes nothing either.
TEST_F(DeviceScreensTest, CancelAsTheMailProgramTakesTheMailLetsItsAnswerStand) {
  using Answer = testing::RecordingBrowserOpener::Answer;
  ComposeService::shared().canSendMail = true;
  kit::Paths::setDataRoot(album / "data");
  testing::RecordingBrowserOpener opener(album / "bin", Answer::Taken);
  auto mail = writtenMail();
  ASSERT_TRUE(driver.tap(mail->sendButton));
  ASSERT_TRUE(opener.waitUntilEndedUnheard()) << "the opener did not exit";
  ASSERT_TRUE(mail->isSending());
  mail->cancel();
  mail->cancel();
  ASSERT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  driver.finishAnimations();
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  EXPECT_EQ(ComposeService::shared().outbox.size(), 1u);
  for (const auto& o : ProgressOverlay::overlaysOn(mail->view().get()))
    EXPECT_NE(o->labelText, MailComposeViewController::kWaitStopped) << "a hand-over that went through was said stopped";
  auto notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "邮件已交给电脑的邮件程序");
  EXPECT_EQ(kit::readFile(UrlHandOver::openerLog()).valueOr("").find("cancelled"), std::string::npos)
      << "an opener that had exited is logged as cancelled";
  kit::Paths::setDataRoot({});
}

// The machine's own xdg-email (xdg-utils, as the commands install it) on a
// desktop with no desktop environment: the mail program is a desktop file
// of the test's, named as the handler of mail addresses, which xdg-email
// runs in its foreground; it notes each mail it was given and ends with the
// status it is told. One that fails after it had the mail leaves the mail
// unknown: the notice says nobody can tell, and the next "发送" asks first.
// Where the desktop has no mail program at all, xdg-email says so, the mail
// did not go and the next "发送" goes unasked; a mail program that takes the
// mail and exits 0 sends it.
TEST_F(DeviceScreensTest, TheMachinesMailOpenerIsAskedAboutAgainAfterAMailProgramFailedWithTheMail) {
  ComposeService::shared().canSendMail = true;
  kit::Paths::setDataRoot(album / "data");
  UrlHandOver::install();
  const fs::path home = album / "home", none = album / "system", bin = album / "mailer-bin";
  const fs::path applications = home / ".local" / "share" / "applications", config = home / ".config";
  for (const auto& folder : {applications, config, none, bin}) fs::create_directories(folder);
  std::ofstream(bin / "vt-mailer") << "#!/bin/sh\nhere=\"${0%/*}\"\necho \"given $1\" >> \"$here/record\"\n"
                                      "exit \"$(cat \"$here/status\")\"\n";
  fs::permissions(bin / "vt-mailer", fs::perms::owner_all);
  // The desktop names our mail program for mail addresses, or has none.
  auto mailProgram = [&](std::optional<int> status) {
    fs::remove(applications / "vt-mailer.desktop");
    fs::remove(config / "mimeapps.list");
    if (!status) return;
    std::ofstream(bin / "status") << *status << "\n";
    std::ofstream(applications / "vt-mailer.desktop")
        << "[Desktop Entry]\nType=Application\nName=VT Mailer\nExec=" << (bin / "vt-mailer").string()
        << " %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=vt-mailer.desktop\n";
  };
  auto given = [&] {
    std::ifstream in(bin / "record");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("given mailto:feedback@example.test?", 0) == 0;
    return n;
  };
  // The openers see only this desktop: the machine's xdg-utils, no desktop
  // environment, no session bus, no browser to fall back on.
  struct Environment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const std::optional<std::string>& value) {
      const char* old = std::getenv(name.c_str());
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    ~Environment() {
      for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }
  } environment;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"XDG_CONFIG_HOME", config.string()},
           {"XDG_DATA_HOME", (home / ".local" / "share").string()}, {"XDG_DATA_DIRS", none.string()},
           {"XDG_CONFIG_DIRS", none.string()}, {"DISPLAY", ":919"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
           {"BROWSER", "vt-no-browser"}, {"XDG_CURRENT_DESKTOP", std::nullopt}, {"DESKTOP_SESSION", std::nullopt},
           {"KDE_FULL_SESSION", std::nullopt}, {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
           {"MATE_DESKTOP_SESSION_ID", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"MAILER", std::nullopt}})
    environment.set(name, value);
  std::shared_ptr<MailComposeViewController> mail;
  auto sendAndWait = [&] {
    ASSERT_TRUE(driver.tap(mail->sendButton)) << tree();
    ASSERT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(60))) << "xdg-email did not end";
    driver.finishAnimations();
  };
  auto notice = [&] {
    auto notices = ProgressOverlay::overlaysOn(window.get());
    const std::string said = notices.empty() ? "(no notice)" : notices.back()->labelText;
    ProgressOverlay::hideAllOn(window.get(), false);
    return said;
  };

  // The mail program had the mail, then failed.
  mailProgram(1);
  mail = writtenMail();
  sendAndWait();
  EXPECT_EQ(given(), 1) << "the mail program did not get the mail";
  EXPECT_EQ(notice(), "无法确定邮件程序是否已收到这封邮件");
  EXPECT_EQ(mail->messageBody(), "琴房很好");
  EXPECT_TRUE(chooser->mailResults.empty());
  // Asked first; with no mail program now, xdg-email says that nothing took it.
  mailProgram(std::nullopt);
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_EQ(driver.alertMessage(), MailComposeViewController::kSendAgainMessage) << "the mail went again unasked";
  ASSERT_TRUE(tapAlert(MailComposeViewController::kSendAgainConfirm)) << tree();
  ASSERT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(60))) << "xdg-email did not end";
  driver.finishAnimations();
  EXPECT_EQ(notice(), "无法打开电脑的邮件程序，邮件未发出");
  EXPECT_EQ(given(), 1);
  // Nothing had it: the next 发送 goes unasked, and a mail program takes it.
  mailProgram(0);
  sendAndWait();
  EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty()) << "asked though nothing had the mail";
  EXPECT_EQ(given(), 2);
  EXPECT_EQ(notice(), "邮件已交给电脑的邮件程序");
  EXPECT_EQ(chooser->mailResults, std::vector<MailComposeResult>{MailComposeResult::Sent});
  kit::Paths::setDataRoot({});
}

// An attachment that cannot be written as a file (a name that names no file)
// would not go though listed: the mail stays, nothing is handed over, and the
// composer says why.
TEST_F(DeviceScreensTest, AnAttachmentThatCannotBeWrittenKeepsTheMail) {
  ComposeService::shared().canSendMail = true;
  kit::Paths::setDataRoot(album / "data");
  testing::RecordingBrowserOpener opener(album / "bin");
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setToRecipients({"feedback@example.test"});
  mail->addAttachmentData("png", "", "../");
  mail->mailComposeDelegate = chooser.get();
  present(mail);
  ASSERT_TRUE(driver.type(mail->bodyTextView.get(), "琴房很好"));
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_TRUE(opener.got().empty()) << "a mail without its listed attachment was handed over";
  EXPECT_TRUE(chooser->mailResults.empty());
  EXPECT_EQ(host->presentedViewController(), mail.get());
  EXPECT_EQ(mail->messageBody(), "琴房很好");
  auto notice = ProgressOverlay::overlayFor(mail->view().get());
  ASSERT_TRUE(notice) << tree();
  EXPECT_EQ(notice->labelText, MailComposeViewController::kAttachmentsNotWritten);
  kit::Paths::setDataRoot({});
}

// Without a hand-over that takes files (a headless run), an attachment would
// not go: it is not listed; an address nothing takes leaves the composer open.
TEST_F(DeviceScreensTest, AttachmentsThatWouldNotGoAreNotListed) {
  ComposeService::shared().canSendMail = true;
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setToRecipients({"feedback@example.test"});
  mail->addAttachmentData("png", "", "Vantiro");
  mail->mailComposeDelegate = chooser.get();
  present(mail);
  EXPECT_TRUE(mail->attachmentsLabel->hidden);
  EXPECT_EQ(driver.findByText("附件：Vantiro"), nullptr) << tree();
  Application::shared().removeInstalledScheme("mailto");
  ASSERT_TRUE(driver.tap(mail->sendButton));
  EXPECT_TRUE(chooser->mailResults.empty());
  EXPECT_EQ(host->presentedViewController(), mail.get());
}

}  // namespace
}  // namespace kit::render
