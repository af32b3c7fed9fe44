// The application's side of the video platform without screens: the saved
// account (the password in the keychain, never in the file), the text checks,
// the login record's limits, and the play managers' port handling against a
// client handle that names no instance (the platform refuses; the port must be
// given back).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/LoginManager.h"
#include "app/liveview/VSPubfun.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/ui/ImageEncoder.h"
#include "platform/play/vurodi.h"

namespace app::liveview {
namespace {

// Gives each test its own data root in a temporary folder. The store, the preview manager and the
// keychain are shared by the whole process, so they are reset on both sides of a test; otherwise
// one test's account or port would show up in the next.
class LivePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
    // rather than a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-live-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root_);
    // Dropped after the root has moved, so a keychain used under an earlier root is not carried
    // into this test.
    kit::Keychain::resetShared();
    ZUDezuVivozu::sharedInstance().reset();
    PreviewManager::sharedInstance().reset();
  }
  void TearDown() override {
    ZUDezuVivozu::sharedInstance().reset();
    PreviewManager::sharedInstance().reset();
    kit::Keychain::resetShared();
    kit::Paths::setDataRoot({});
    // With an error code remove_all reports a failure instead of throwing, so a leftover folder
    // does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  static std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path root_;
};

TEST_F(LivePlatformTest, NoSavedAccountMakesTheFolderAndLeavesTheFields) {
  auto& store = ZUDezuVivozu::sharedInstance();
  store.loadAccount();
  EXPECT_TRUE(std::filesystem::is_directory(ZUDezuVivozu::configFilePath().parent_path()));
  EXPECT_EQ(store.serverPort, 0);
  EXPECT_FALSE(store.userName || store.passCode || store.serverIP);
  EXPECT_FALSE(store.bAutoLogin || store.bLogin);
  EXPECT_EQ(store.nTimeout, 5000);
}

TEST_F(LivePlatformTest, TheSavedAccountComesBackAndItsPasswordStaysOutOfTheFile) {
  auto& store = ZUDezuVivozu::sharedInstance();
  // Saved straight after the reset: user name and server are unset and leave no key, while the
  // port and the two flags are written even at their defaults.
  store.saveAccount();
  auto bare = kit::PropertyList::read(ZUDezuVivozu::configFilePath());
  ASSERT_TRUE(bare.ok());
  std::vector<std::string> keys;
  for (const auto& [key, value] : bare.value().members()) keys.push_back(key);
  EXPECT_EQ(keys.size(), 3u) << "only serverport, AutoLogin and Login";

  store.serverIP = "127.0.0.1";
  store.serverPort = 9000;
  store.userName = "venue";
  store.passCode = "s3cret-venue-pw";
  store.bAutoLogin = true;
  store.saveAccount();
  // The search runs over the raw bytes of the file, so the password would be found under any key.
  EXPECT_EQ(fileText(ZUDezuVivozu::configFilePath()).find("s3cret-venue-pw"), std::string::npos);
  EXPECT_EQ(kit::Keychain::shared().get(ZUDezuVivozu::kKeychainService, ZUDezuVivozu::kKeychainAccount),
            "s3cret-venue-pw");

  // Both copies in memory are dropped, so the values checked after the load can come only from
  // what was saved.
  store.reset();
  kit::Keychain::resetShared();
  store.loadAccount();
  EXPECT_EQ(store.serverIP, "127.0.0.1");
  EXPECT_EQ(store.serverPort, 9000);
  EXPECT_EQ(store.userName, "venue");
  EXPECT_EQ(store.passCode, "s3cret-venue-pw");
  EXPECT_TRUE(store.bAutoLogin);
  EXPECT_FALSE(store.bLogin);
}

TEST_F(LivePlatformTest, AnOlderFilesPasswordIsReadAndLeavesTheFileAtTheNextSave) {
  ASSERT_TRUE(kit::Paths::ensureFolder(ZUDezuVivozu::configFilePath().parent_path()).ok());
  // Only the file holds a password here and the fresh root has no keychain entry, so nothing
  // overrides "old-pw" when it is loaded.
  ASSERT_TRUE(kit::PropertyList::write(ZUDezuVivozu::configFilePath(),
                                       kit::Value::object({{"password", "old-pw"}, {"serverport", 81}}))
                  .ok());
  auto& store = ZUDezuVivozu::sharedInstance();
  store.loadAccount();
  EXPECT_EQ(store.passCode, "old-pw");
  EXPECT_EQ(store.serverPort, 81);
  // The save builds the file anew without a password key, which is what removes the old text.
  store.saveAccount();
  EXPECT_EQ(fileText(ZUDezuVivozu::configFilePath()).find("old-pw"), std::string::npos);
}

TEST(VSPubfunTest, TextChecks) {
  // Illegal and numeric are separate answers: empty text is neither, one letter among digits
  // ("12a4") ends numeric, and a colon, percent sign or question mark makes a text illegal, while
  // a space and Chinese characters do not.
  struct Case {
    const char* text;
    bool illegal;
    bool numeric;
  } cases[] = {{"", false, false},        {"abc_123", false, false}, {"1234567890", false, true},
               {"12a4", false, false},    {"a:b", true, false},      {"50%", true, false},
               {"x?y", true, false},      {"中文", false, false},     {"a b", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VSPubfun::illegalCharacterInString(c.text), c.illegal);
    EXPECT_EQ(VSPubfun::AllNumerics(c.text), c.numeric);
  }
}

TEST(LoginInfoTest, TextsThatDoNotFitOrAddressesThatAreNoHostAreRefused) {
  // Texts on both sides of each limit: 63 characters pass and 64 are refused for user and
  // password. For the address, "a." plus 43 digits makes 45 and passes, "a." plus 44 makes 46 and
  // is refused.
  const std::string ip45(45, '1'), ip46(46, '1'), name63(63, 'n'), name64(64, 'n');
  struct Case {
    std::string ip, user, password;
    bool accepted;
  } cases[] = {{"127.0.0.1", "u", "p", true},
               {"cms.example-venue.cn", "u", "p", true},
               {"::1", "u", "p", true},
               {"fe80::1:2", "u", "p", true},
               {"127.0.0.1", name63, name63, true},
               {"127.0.0.1", name64, "p", false},
               {"127.0.0.1", "u", name64, false},
               {"a." + ip45.substr(0, 43), "u", "p", true},
               {"a." + ip46.substr(0, 44), "u", "p", false},
               {"127.0.0.1/x", "u", "p", false},
               {"127.0.0.1:80", "u", "p", false},
               {"host name", "u", "p", false},
               {"", "u", "p", false},
               {"a@b", "u", "p", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ip + " " + c.user + " " + c.password);
    auto info = LoginManager::loginInfo(c.ip, "9000", c.user, c.password);
    // Stops the test on a mismatch, because the checks below read through the optional.
    ASSERT_EQ(info.has_value(), c.accepted);
    if (!info) continue;
    EXPECT_EQ(std::string(info->szIp), c.ip);
    EXPECT_EQ(std::string(info->szUsername), c.user);
    EXPECT_EQ(std::string(info->szPassword), c.password);
    // The port goes in as the text "9000" and must come out as a number.
    EXPECT_EQ(info->nPort, 9000u);
    EXPECT_EQ(info->nProtocol, 2);
    EXPECT_EQ(info->iType, 2u);
  }
}

TEST_F(LivePlatformTest, AStreamThePlatformRefusesGivesItsPortBack) {
  // Finds out which port the pool hands out next and gives it back at once. The PLAY_ calls answer
  // nonzero on success, unlike the VPSDK_ calls, whose result is a code.
  long first = -1;
  ASSERT_NE(PLAY_GetFreePort(&first), 0);
  ASSERT_NE(PLAY_ReleasePort(first), 0);
  ZUDezuVivozu::sharedInstance().nVPHandle_ = 999999;  // names no instance
  ZUDezuVivozu::sharedInstance().channelID = "1000001$1$0$1";
  auto window = std::make_shared<kit::media::VideoView>(352, 288);
  // Three refusals in a row, each of which must also leave the shared port at -1, the mark for
  // nothing playing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(PreviewManager::sharedInstance().openRealPlay(window), VPSDK_RET_INVALID_HANDLE);
    EXPECT_EQ(realPlayPort.load(), -1);
  }
  long again = -1;
  ASSERT_NE(PLAY_GetFreePort(&again), 0);
  // A port kept by one of the refused opens could not be handed out again, so getting the same
  // number shows that it came back.
  EXPECT_EQ(again, first) << "no port kept by the refused opens";
  PLAY_ReleasePort(again);
  // 64 characters do not fit whole. The different code shows that the id is turned down as a
  // parameter, before the bad handle can decide the result.
  ZUDezuVivozu::sharedInstance().channelID = std::string(64, 'c');
  EXPECT_EQ(PreviewManager::sharedInstance().openRealPlay(window), VPSDK_RET_INVALID_PARAM) << "a camera id cut short";
}

TEST_F(LivePlatformTest, NoFreePortIsAnErrorAndEveryPortComesBack) {
  // Takes ports until the answer is negative, which empties the pool; the count after the loop is
  // therefore the pool's full size.
  std::vector<long> taken;
  for (long port = PlayerManager::sharedInstance().getFreePort(); port >= 0;
       port = PlayerManager::sharedInstance().getFreePort())
    taken.push_back(port);
  EXPECT_EQ(taken.size(), 411u);
  // A well-formed camera id, so the missing port is what decides the result and not the id check.
  ZUDezuVivozu::sharedInstance().channelID = "1000001$1$0$1";
  EXPECT_EQ(PreviewManager::sharedInstance().openRealPlay(std::make_shared<kit::media::VideoView>(8, 8)),
            PreviewManager::kNoFreePort);
  // These ports were taken but never started, and stopRealPlay must still answer true and release
  // them.
  for (long port : taken) EXPECT_TRUE(PlayerManager::sharedInstance().stopRealPlay(port));
  EXPECT_EQ(PlayerManager::sharedInstance().getFreePort(), taken.front());
  // Given back so that later tests in this process find the pool full.
  PLAY_ReleasePort(taken.front());
}

TEST_F(LivePlatformTest, ARefusedCloseStillFreesThePort) {
  // A port playing as after an open whose stream the platform will not close.
  long port = PlayerManager::sharedInstance().getFreePort();
  ASSERT_GE(port, 0);
  auto window = std::make_shared<kit::media::VideoView>(8, 8);
  ASSERT_TRUE(PlayerManager::sharedInstance().startRealPlay(port, window.get()));
  // Sets up by hand what a successful open would leave behind: a playing port and a stream number.
  // The handle names no instance, so the platform refuses the close.
  realPlayPort.store(port);
  PreviewManager::sharedInstance().nRealSeq_ = 7;
  ZUDezuVivozu::sharedInstance().nVPHandle_ = 999999;
  EXPECT_EQ(PreviewManager::sharedInstance().stopRealPlay(), VPSDK_RET_INVALID_HANDLE);
  // The two halves part ways on a refusal: the stream number stays at 7, while the port is
  // stopped, released and cleared to -1.
  EXPECT_EQ(PreviewManager::sharedInstance().nRealSeq_, 7) << "the stream can be closed again later";
  EXPECT_EQ(realPlayPort.load(), -1);
  EXPECT_EQ(PlayerManager::sharedInstance().getFreePort(), port) << "the port was given back";
  PLAY_ReleasePort(port);
}

TEST_F(LivePlatformTest, ASnapshotWithoutAPictureWritesNothingButMakesTheDaysFolder) {
  // Asserted first because the folder checked below is made by this failing call.
  ASSERT_FALSE(PreviewManager::sharedInstance().doSnap());  // no port playing
  const auto media = VSPubfun::documentFolder() / "Media";
  const auto day = kit::formatDate(kit::Dates::now(), "yyyyMMdd").valueOr("?");
  EXPECT_TRUE(std::filesystem::is_directory(media / day));
  EXPECT_TRUE(std::filesystem::is_empty(media / day));
}

TEST_F(LivePlatformTest, WriteImageChoosesItsEncodingByTheExtension) {
  std::vector<std::string> asked;
  // Stands in for the real encoder: it notes what was asked, then returns the image's name as the
  // encoded bytes, or nothing for the image called "none".
  kit::ui::ImageEncoder::install([&](const kit::ui::Image& image, kit::ui::ImageEncoding e, double quality) {
    asked.push_back(image.name() + (e == kit::ui::ImageEncoding::Png ? " png" : " jpeg " + std::to_string(quality)));
    return image.name() == "none" ? std::optional<std::string>() : std::optional<std::string>(image.name());
  });
  const auto picture = kit::ui::Image::withSize({4, 4}, "pic"), none = kit::ui::Image::withSize({4, 4}, "none");
  // Only ".png" asks for PNG; ".jpg" and a name without extension both ask for JPEG at quality 0.
  // An empty path or a null image is refused before the encoder is asked, while "none" reaches it
  // and fails there. The failing cases use names of their own, since a.png already exists by then.
  struct Case {
    std::shared_ptr<kit::ui::Image> image;
    std::string file;
    bool written;
    std::string asked;
  } cases[] = {{picture, "a.png", true, "pic png"},        {picture, "a.jpg", true, "pic jpeg 0.000000"},
               {picture, "a", true, "pic jpeg 0.000000"},  {picture, "", false, ""},
               {nullptr, "b.png", false, ""},              {none, "c.png", false, "none png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    asked.clear();
    // An empty name must stay an empty path; joined to root_ it would name the folder itself.
    const auto path = c.file.empty() ? std::filesystem::path() : root_ / c.file;
    EXPECT_EQ(VSPubfun::writeImage(c.image, path), c.written);
    EXPECT_EQ(asked.empty() ? "" : asked.front(), c.asked);
    if (c.written) {
      EXPECT_EQ(fileText(path), "pic");
    } else if (!c.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // The installed function refers to the local list by reference, so it is removed before that
  // list goes away.
  kit::ui::ImageEncoder::install(nullptr);
}

TEST(LivePlatformQueueTest, WorkRunsInOrderOffTheCallingThread) {
  // Written by the queue's work without a lock and read here only after drain has succeeded. That
  // the numbers come out as 0 to 4 depends on one piece of work running at a time, in the order
  // posted.
  std::vector<int> order;
  const auto caller = std::this_thread::get_id();
  // Starts true and is turned false by any piece of work that finds itself on the calling thread.
  bool elsewhere = true;
  for (int i = 0; i < 5; ++i)
    LivePlatformQueue::async([&order, &elsewhere, caller, i] {
      if (std::this_thread::get_id() == caller) elsewhere = false;
      order.push_back(i);
    });
  // The wait is bounded, so a stuck queue fails the test after ten seconds instead of hanging it.
  ASSERT_TRUE(LivePlatformQueue::drain(std::chrono::seconds(10)));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(elsewhere);
}

}  // namespace
}  // namespace app::liveview
