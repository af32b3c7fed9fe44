// The SMS and mail composers, the photo album and the image picker with the
// fixture pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "kit/device/ImagePicker.h"
#include "kit/device/MessageComposer.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/device/tests/ExifFixture.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/RunLoop.h"

namespace kit::device {
namespace {

const std::filesystem::path kFixtures = VT_FIXTURES_DIR;

TEST(Composers, WhatTheDeviceCanSendAndWhatWasSent) {
  auto& service = ComposeService::shared();
  service.reset();
  EXPECT_FALSE(MessageComposeViewController::canSendText());  // a desktop sends no SMS
  service.canSendText = true;
  EXPECT_TRUE(MessageComposeViewController::canSendText());
  service.composerAvailable = false;
  EXPECT_FALSE(MessageComposeViewController::canSendText());

  struct Sink : MessageComposeViewControllerDelegate, MailComposeViewControllerDelegate {
    std::vector<std::string> seen;
    void didFinishWithResult(MessageComposeViewController*, MessageComposeResult r) override {
      seen.push_back("sms " + std::to_string(static_cast<int>(r)));
    }
    void didFinishWithResult(MailComposeViewController*, MailComposeResult r,
                             const std::optional<std::string>& error) override {
      seen.push_back("mail " + std::to_string(static_cast<int>(r)) + (error ? " error" : ""));
    }
  } sink;
  MessageComposeViewController sms;
  sms.body = "分享内容";
  sms.messageComposeDelegate = &sink;
  sms.finishWithResult(MessageComposeResult::Cancelled);
  sms.finishWithResult(MessageComposeResult::Sent);
  MailComposeViewController mail;
  mail.setSubject("反馈");
  mail.setToRecipients({"staff@example.org"});
  mail.setMessageBody("请输入邮件内容", false);
  mail.addAttachmentData("png", "", "Vantiro");
  mail.mailComposeDelegate = &sink;
  mail.finishWithResult(MailComposeResult::Failed);
  mail.finishWithResult(MailComposeResult::Sent);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"sms 0", "sms 1", "mail 3 error", "mail 2"}));
  ASSERT_EQ(service.outbox.size(), 2u);
  EXPECT_EQ(service.outbox[0].body, "分享内容");
  EXPECT_EQ(service.outbox[1].attachments, 1u);
  service.reset();
}

// Mail where the setting says so; without it, where the desktop names a
// program for mail addresses. The desktop's question is a script of ours
// first on PATH, answering as it is told; one that does not answer in time,
// or answers garbage, names no program.
TEST(Composers, MailGoesWhereTheSettingOrTheDesktopNamesAMailProgram) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "vt-mail-handler-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto limit = std::chrono::milliseconds(400);
  struct Case {
    const char* what;
    std::optional<bool> setting;
    std::string script;  // the desktop's xdg-mime; empty: none on PATH
    bool desktop;        // whether the desktop names a mail program
    bool hangs;          // answered only by the limit
  };
  // Answers only the question for mail addresses, as xdg-mime does.
  const std::string asked = "[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n";
  const Case cases[] = {
      {"a mail program", std::nullopt, asked + "echo thunderbird.desktop\n", true, false},
      {"none set", std::nullopt, asked + "exit 0\n", false, false},
      {"no xdg-mime", std::nullopt, "", false, false},
      {"a failing question", std::nullopt, asked + "echo thunderbird.desktop\nexit 4\n", false, false},
      {"blank answer", std::nullopt, asked + "printf ' \\n'\n", false, false},
      {"garbage", std::nullopt, asked + "head -c 100000 /dev/zero | tr '\\0' x\n", false, false},
      // What it started may hold its output after it ended.
      {"named, a child left behind", std::nullopt, asked + "sleep 5 &\necho thunderbird.desktop\n", true, false},
      {"no answer in time", std::nullopt, asked + "sleep 5\necho thunderbird.desktop\n", false, true},
      {"named, then hangs", std::nullopt, asked + "echo thunderbird.desktop\nsleep 5\n", false, true},
      {"the setting says yes", true, asked + "exit 0\n", false, false},
      {"the setting says no", false, asked + "echo thunderbird.desktop\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "xdg-mime");
    if (!c.script.empty()) {
      std::ofstream(dir / "xdg-mime") << "#!/bin/sh\n" << c.script;
      fs::permissions(dir / "xdg-mime", fs::perms::owner_all);
    }
    ::setenv("PATH", c.script.empty() ? dir.c_str() : (dir.string() + ":" + oldPath).c_str(), 1);
    kit::Settings::shared().loadText(
        c.setting ? "{\"device\":{\"can_send_mail\":" + std::string(*c.setting ? "true" : "false") + "}}" : "{}");
    ComposeService::shared().reset();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ComposeService::desktopHasMailHandler(limit), c.desktop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the question was not cut short";
    // The composer's question at its own limit, where the answer comes at once.
    if (!c.hangs) EXPECT_EQ(MailComposeViewController::canSendMail(), c.setting.value_or(c.desktop));
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  kit::Settings::shared().load(kit::Settings::defaultPath());
  ComposeService::shared().reset();
  fs::remove_all(dir);
}

class PicturesTest : public ::testing::Test {
 protected:
  PicturesTest() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-album-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    auto& album = PhotoAlbum::shared();
    album.reset();
    album.albumFolder = dir / "album";
    album.picturesFolder = kFixtures / "pictures";
    album.setCameraPicture(std::nullopt);
  }
  ~PicturesTest() override {
    PhotoAlbum::shared().reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  VirtualClockScope clock;
  std::filesystem::path dir;
};

TEST_F(PicturesTest, SizesOfPngJpegAndGif) {
  EXPECT_EQ(pictureSize(kit::readFile(kFixtures / "pictures/a_landscape.png").value()), kit::ui::Size(64, 48));
  EXPECT_EQ(pictureSize(kit::readFile(kFixtures / "pictures/b_portrait.jpg").value()), kit::ui::Size(30, 40));
  EXPECT_EQ(pictureSize(std::string("GIF89a\x0a\x00\x05\x00", 10)), kit::ui::Size(10, 5));
  EXPECT_EQ(pictureSize("not a picture"), std::nullopt);
  EXPECT_EQ(pictureSize(std::string("\xFF\xD8\xFF", 3)), std::nullopt);  // a truncated JPEG
}

TEST_F(PicturesTest, SavingWritesIntoTheAlbumAndReportsFailures) {
  auto& album = PhotoAlbum::shared();
  std::vector<std::optional<std::string>> answers;
  auto record = [&](const std::optional<std::string>& e) { answers.push_back(e); };
  album.writeImageData(kit::readFile(kFixtures / "pictures/a_landscape.png").value(), record);
  album.writeImageData("text", record);
  album.failNextSave = "denied";
  album.writeImageData(kit::readFile(kFixtures / "pictures/b_portrait.jpg").value(), record);
  EXPECT_TRUE(answers.empty());  // answers come on the main loop
  RunLoop::main().runOnce();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[0]);
  EXPECT_TRUE(answers[1]);
  EXPECT_EQ(answers[2], "denied");
  auto saved = album.savedPictures();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].filename(), "IMG_0001.png");
}

TEST_F(PicturesTest, PickerGivesTheOriginalAndTheCentredSquare) {
  struct Sink : ImagePickerControllerDelegate {
    std::shared_ptr<kit::ui::Image> image;
    ImagePickerEditingInfo info;
    int cancels = 0;
    void didFinishPickingImage(ImagePickerController*, const std::shared_ptr<kit::ui::Image>& i,
                               const ImagePickerEditingInfo& e) override {
      image = i;
      info = e;
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancels; }
  } sink;
  ImagePickerController picker;
  picker.delegate = &sink;
  picker.allowsEditing = true;
  ASSERT_TRUE(picker.pick(0));  // the text file among the pictures is not offered
  EXPECT_EQ(sink.info.originalImage->size(), kit::ui::Size(64, 48));
  EXPECT_EQ(sink.image->size(), kit::ui::Size(48, 48));
  EXPECT_EQ(sink.info.cropRect, kit::ui::Rect(8, 0, 48, 48));
  // Both pictures name the picked file as their source, where their pixels are read from.
  const std::string landscape = (kFixtures / "pictures/a_landscape.png").string();
  EXPECT_EQ(sink.info.path.string(), landscape);
  EXPECT_EQ(sink.info.originalImage->sourceURL, landscape);
  EXPECT_EQ(sink.image->sourceURL, landscape);
  picker.allowsEditing = false;
  ASSERT_TRUE(picker.pick(1));
  EXPECT_EQ(sink.image, sink.info.originalImage);
  EXPECT_EQ(sink.image->size(), kit::ui::Size(30, 40));
  EXPECT_EQ(sink.image->sourceURL, (kFixtures / "pictures/b_portrait.jpg").string());
  EXPECT_FALSE(picker.pick(2));
  picker.cancel();
  EXPECT_EQ(sink.cancels, 1);
}

// JPEG headers with an EXIF block holding one orientation, the picture data cut short.
std::string exifJpeg(bool little, int orientation, bool app0First = false) {
  std::string jpeg("\xFF\xD8", 2);
  if (app0First) jpeg += std::string("\xFF\xE0\x00\x07JFIF\x00", 9);
  jpeg += testing::exifOrientationBlock(orientation, little);
  return jpeg + std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

TEST_F(PicturesTest, OrientationComesFromTheJpegsExifBlock) {
  using O = kit::ui::ImageOrientation;
  std::string cut = exifJpeg(true, 6);
  cut.resize(cut.size() - 14);  // the block's stated length runs past the bytes held
  struct Case {
    const char* what;
    std::string bytes;
    O expected;
  } cases[] = {
      {"little endian, 6", exifJpeg(true, 6), O::Right},
      {"big endian, 8", exifJpeg(false, 8), O::Left},
      {"after a JFIF block, 3", exifJpeg(true, 3, true), O::Down},
      {"mirrored and turned, 5", exifJpeg(false, 5), O::LeftMirrored},
      {"7", exifJpeg(true, 7), O::RightMirrored},
      {"upright, 1", exifJpeg(true, 1), O::Up},
      {"unknown value 9", exifJpeg(true, 9), O::Up},
      {"truncated block", cut, O::Up},
      {"no EXIF", kit::readFile(kFixtures / "pictures/b_portrait.jpg").value(), O::Up},
      {"a PNG", kit::readFile(kFixtures / "pictures/a_landscape.png").value(), O::Up},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureOrientation(c.bytes), c.expected) << c.what;
}

TEST_F(PicturesTest, CameraOnlyWhenItHasAPicture) {
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  ImagePickerController picker;
  picker.sourceType = ImagePickerSourceType::Camera;
  EXPECT_FALSE(picker.takePhoto());
  PhotoAlbum::shared().setCameraPicture(kFixtures / "camera/shot.jpg");
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(picker.takePhoto());
}

}  // namespace
}  // namespace kit::device
