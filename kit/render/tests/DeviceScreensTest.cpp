// The device's screens as drawn: the photo picker over the album folder (its
// thumbnails, an empty album, no camera) and the mail composer with its bar,
// recipients, subject and body. Each is tapped as a user would.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/device/ImagePicker.h"
#include "kit/device/MessageComposer.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Url.h"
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
    ComposeService::shared().reset();
    host = std::make_shared<ViewController>();
    window->setRootViewController(host);
  }
  ~DeviceScreensTest() override {
    window->setRootViewController(nullptr);
    PhotoAlbum::shared().reset();
    ComposeService::shared().reset();
    fs::remove_all(album);
  }
  void addPicture(const std::string& name, QColor colour) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((album / name).string()), "PNG"));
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

TEST_F(DeviceScreensTest, MailComposerShowsTheMailAndItsButtonsFinishIt) {
  ComposeService::shared().canSendMail = true;
  for (MailComposeResult expected : {MailComposeResult::Sent, MailComposeResult::Cancelled}) {
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setSubject("用户反馈邮件");
    mail->setToRecipients({"feedback@example.test"});
    mail->setMessageBody("请输入邮件内容", false);
    mail->addAttachmentData("png", "", "logo");
    mail->mailComposeDelegate = chooser.get();
    present(mail);
    QImage image = draw("device_mail_composer");
    EXPECT_EQ(mail->toLabel->text(), "收件人：feedback@example.test");
    EXPECT_EQ(mail->subjectLabel->text(), "主题：用户反馈邮件");
    EXPECT_EQ(mail->attachmentsLabel->text(), "附件：logo");
    EXPECT_EQ(mail->bodyTextView->text(), "请输入邮件内容");
    for (const auto& v : std::vector<std::shared_ptr<View>>{mail->cancelButton, mail->sendButton, mail->titleLabel, mail->toLabel,
                                                             mail->subjectLabel, mail->attachmentsLabel, mail->bodyTextView})
      EXPECT_TRUE(drawn(image, v)) << v->displayedText();
    ASSERT_TRUE(driver.tap(expected == MailComposeResult::Sent ? mail->sendButton : mail->cancelButton));
    EXPECT_EQ(chooser->mailResults.back(), expected);
    host->dismissViewControllerAnimated(false);
    driver.finishAnimations();
  }
  ASSERT_EQ(Application::shared().attemptedURLs().size(), 1u) << "only the sent one is handed over";
  EXPECT_EQ(Application::shared().attemptedURLs()[0],
            "mailto:feedback@example.test?subject=%E7%94%A8%E6%88%B7%E5%8F%8D%E9%A6%88%E9%82%AE%E4%BB%B6"
            "&body=%E8%AF%B7%E8%BE%93%E5%85%A5%E9%82%AE%E4%BB%B6%E5%86%85%E5%AE%B9");
}

// The body takes what the user types, as drawn, and "发送" hands the mail as
// written to the system; an address nothing takes finishes it as failed.
TEST_F(DeviceScreensTest, TheMailsBodyTakesTypingAndSendHandsItOver) {
  ComposeService::shared().canSendMail = true;
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setSubject("反馈 & 建议");
  mail->setToRecipients({"feedback@example.test", "staff@example.test"});
  mail->setMessageBody("", false);
  mail->mailComposeDelegate = chooser.get();
  present(mail);
  const QImage before = draw("device_mail_composer_empty");
  ASSERT_TRUE(driver.tap(mail->bodyTextView)) << tree();
  EXPECT_TRUE(mail->bodyTextView->isFirstResponder()) << "a tap on the body starts writing";
  ASSERT_TRUE(driver.type(mail->bodyTextView.get(), "预订很方便\n第二行 100%"));
  window->layoutIfNeeded();
  const QImage written = draw("device_mail_composer_written");
  const QRectF body = q(mail->bodyTextView->convertRectTo(mail->bodyTextView->bounds(), nullptr));
  EXPECT_LT(ink(before, body), 20);
  EXPECT_GT(ink(written, body), 200) << "the typed body is drawn";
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

  Application::shared().removeInstalledScheme("mailto");
  auto refused = std::make_shared<MailComposeViewController>();
  refused->setToRecipients({"feedback@example.test"});
  refused->mailComposeDelegate = chooser.get();
  present(refused);
  ASSERT_TRUE(driver.tap(refused->sendButton));
  EXPECT_EQ(chooser->mailResults.back(), MailComposeResult::Failed);
}

}  // namespace
}  // namespace kit::render
