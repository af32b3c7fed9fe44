// The SMS and mail composers, the photo album and the image picker with the
// fixture pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "kit/device/ImagePicker.h"
#include "kit/device/MessageComposer.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/device/tests/ExifFixture.h"
#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/ProcessProbe.h"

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

using kit::testing::pollUntil;
using kit::testing::processRuns;

// Mail where the setting says so; without it, where the desktop names a
// program for mail addresses. The desktop's question is a script of ours
// first on PATH, answering as it is told, asked while the main loop goes on
// (on the virtual clock): its answer comes through the main loop, however
// late within the limit; past the limit it is ended and nothing is known
// (never "no mail program"). A blank answer, garbage, a failing question or
// none on PATH names no program. Each case asks twice: a known answer is
// kept for the run (the desktop is asked once), an unknown one is not.
TEST(Composers, MailGoesWhereTheSettingOrTheDesktopNamesAMailProgram) {
  namespace fs = std::filesystem;
  VirtualClockScope clock;
  std::string tmpl = (fs::temp_directory_path() / "vt-mail-handler-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  using Handler = ComposeService::MailHandler;
  using Check = MailComposeViewController::MailCheck;
  // Past the old patience of 3 s, short of the limit.
  const auto slow = std::chrono::seconds(10);
  struct Case {
    const char* what;
    std::optional<bool> setting;
    std::string script;  // the desktop's xdg-mime; empty: none on PATH
    Handler desktop;     // what the desktop is found to say
  };
  // Answers only the question for mail addresses, as xdg-mime does, and
  // notes its process id and that it was asked.
  const std::string asked = "[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n"
                            "echo $$ >> \"${0%/*}/asked\"\n";
  const Case cases[] = {
      {"a mail program", std::nullopt, asked + "echo thunderbird.desktop\n", Handler::Named},
      {"none set", std::nullopt, asked + "exit 0\n", Handler::None},
      {"no xdg-mime", std::nullopt, "", Handler::None},
      {"a failing question", std::nullopt, asked + "echo thunderbird.desktop\nexit 4\n", Handler::None},
      {"blank answer", std::nullopt, asked + "printf ' \\n'\n", Handler::None},
      {"garbage", std::nullopt, asked + "head -c 100000 /dev/zero | tr '\\0' x\n", Handler::None},
      // What it started may hold its output after it ended.
      {"named, a child left behind", std::nullopt, asked + "sleep 5 &\necho thunderbird.desktop\n", Handler::Named},
      {"named after seconds", std::nullopt, asked + "sleep 1\necho thunderbird.desktop\n", Handler::Named},
      {"no answer in time", std::nullopt, asked + "sleep 600\necho thunderbird.desktop\n", Handler::NoAnswer},
      {"named, then hangs", std::nullopt, asked + "echo thunderbird.desktop\nsleep 600\n", Handler::NoAnswer},
      {"the setting says yes", true, asked + "exit 0\n", Handler::None},
      {"the setting says no", false, asked + "echo thunderbird.desktop\n", Handler::Named},
  };
  auto questions = [&] {
    std::vector<pid_t> pids;
    std::ifstream in(dir / "asked");
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "xdg-mime");
    fs::remove(dir / "asked");
    if (!c.script.empty()) {
      std::ofstream(dir / "xdg-mime") << "#!/bin/sh\n" << c.script;
      fs::permissions(dir / "xdg-mime", fs::perms::owner_all);
    }
    ::setenv("PATH", c.script.empty() ? dir.c_str() : (dir.string() + ":" + oldPath).c_str(), 1);
    kit::Settings::shared().loadText(
        c.setting ? "{\"device\":{\"can_send_mail\":" + std::string(*c.setting ? "true" : "false") + "}}" : "{}");
    ComposeService::shared().reset();

    // The composer's question, as a screen asks it (twice).
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "asked" : "asked again");
      std::vector<Check> told;
      const auto start = std::chrono::steady_clock::now();
      MailComposeViewController::canSendMail(nullptr, 0, [&told](Check check) { told.push_back(check); });
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the question held the caller";
      if (c.setting) {
        ASSERT_EQ(told.size(), 1u) << "the setting was not told at once";
        EXPECT_EQ(told[0], *c.setting ? Check::CanSend : Check::CannotSend);
        EXPECT_TRUE(questions().empty()) << "the desktop was asked though the setting says";
        continue;
      }
      const bool known = round == 1 && c.desktop != Handler::NoAnswer;
      if (!known && !c.script.empty()) {
        // The question has started (it noted itself), and then waits long
        // past the old patience: a slow question is still waited for.
        const size_t before = round == 0 ? 0 : 1;
        EXPECT_TRUE(pollUntil([&] { return !told.empty() || questions().size() > before; }));
        clock.advance(slow);
        RunLoop::main().runOnce();
        if (c.desktop == Handler::NoAnswer) EXPECT_TRUE(told.empty()) << "a slow answer was read";
      }
      if (c.desktop == Handler::NoAnswer) {
        clock.advance(ComposeService::kMailHandlerQueryLimit - slow);
        RunLoop::main().runOnce();
      }
      ASSERT_TRUE(pollUntil([&] { return !told.empty(); })) << "never told";
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0], c.desktop == Handler::Named  ? Check::CanSend
                         : c.desktop == Handler::None ? Check::CannotSend
                                                      : Check::NoAnswer);
      EXPECT_FALSE(ComposeService::shared().askingMailHandler());
    }
    if (c.setting) continue;
    // Asked once when the answer was known, each time when it was not; a
    // question cut short is ended.
    const auto pids = questions();
    EXPECT_EQ(pids.size(), c.script.empty() ? 0u : c.desktop == Handler::NoAnswer ? 2u : 1u);
    for (pid_t pid : pids)
      if (c.desktop == Handler::NoAnswer) EXPECT_TRUE(pollUntil([&] { return !processRuns(pid); })) << pid;
  }

  // The desktop's question answers as script says, asked afresh.
  auto desktopAnswers = [&](const std::string& script) {
    std::ofstream(dir / "xdg-mime") << "#!/bin/sh\n" << asked << script;
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    fs::remove(dir / "asked");
    kit::Settings::shared().loadText("{}");
    ComposeService::shared().reset();
  };

  // A question ended under way (as at exit) said nothing: it is no answer,
  // never "no mail program", and nothing is kept.
  desktopAnswers("sleep 600\necho thunderbird.desktop\n");
  {
    std::vector<Handler> cut;
    ComposeService::shared().askMailHandler([&](Handler h) { cut.push_back(h); });
    ASSERT_TRUE(pollUntil([&] { return questions().size() == 1; }));
    EXPECT_TRUE(kit::ChildProcess::endAll());
    ASSERT_TRUE(pollUntil([&] { return !cut.empty(); }));
    EXPECT_EQ(cut, std::vector<Handler>{Handler::NoAnswer});
    ComposeService::shared().askMailHandler([&](Handler h) { cut.push_back(h); });
    EXPECT_TRUE(ComposeService::shared().askingMailHandler()) << "an ended question's silence was kept";
    ComposeService::shared().reset();
  }

  // Two screens asking while the question runs share it.
  desktopAnswers("sleep 1\necho thunderbird.desktop\n");
  std::vector<Handler> heard;
  ComposeService::shared().askMailHandler([&](Handler h) { heard.push_back(h); });
  ComposeService::shared().askMailHandler([&](Handler h) { heard.push_back(h); });
  ASSERT_TRUE(pollUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<Handler>{Handler::Named, Handler::Named}));
  EXPECT_EQ(questions().size(), 1u);

  ::setenv("PATH", oldPath.c_str(), 1);
  kit::Settings::shared().load(kit::Settings::defaultPath());
  ComposeService::shared().reset();
  EXPECT_TRUE(kit::ChildProcess::waitForAll(std::chrono::seconds(20)));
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
