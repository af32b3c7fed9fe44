// The sample preview: the camera buttons' codes, each press and its release
// reaching the device-management stand-in in that order, the titles that
// carry the pause and talk states, and the talk's outgoing audio: a spoken
// WAV fed through the capture front leaves as 520-byte frames with the
// vendor's header whose A-law bytes are ffmpeg's pcm_alaw of the same WAV.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/GroupManager.h"
#include "app/samples/PreviewScreen.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/TalkManager.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/media/AudioCapture.h"
#include "platform/client/cms/tests/PlatformOutage.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/play/vurodi.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;
using test::SamplePlatform;

TEST(PreviewCodesTest, ButtonTagsGiveThePlatformsCodes) {
  const std::pair<int32_t, int32_t> directions[] = {{0, 1}, {1, 4}, {2, 2}, {3, 3}, {4, 1}, {7, 1}, {-1, 1}};
  for (const auto& [tag, code] : directions) EXPECT_EQ(code, PreviewViewController::directionOfTag(tag)) << tag;
  const std::pair<int32_t, int32_t> lens[] = {{0, 0}, {1, 3}, {2, 1}, {3, 4}, {4, 2}, {5, 5}, {6, 0}, {-1, 0}};
  for (const auto& [tag, code] : lens) EXPECT_EQ(code, PreviewViewController::lensOperationOfTag(tag)) << tag;
}

class PreviewTest : public kit::render::testing::RenderTest {
 protected:
  void SetUp() override {
    // A tip on the main thread is refused while a waiting overlay is held.
    ASSERT_FALSE(liveview::VSHudPrecess::sharedInstance().HUD) << "an earlier test left its waiting overlay held";
    SamplePlatform::Options options;
    options.dms = true;
    options.cmsArgs = cmsArgs_;
    platform = std::make_unique<SamplePlatform>(options);
    ASSERT_TRUE(platform->started());
    ASSERT_EQ(0, platform->login());
    ASSERT_EQ(0, GroupManager::sharedInstance().loadGroupInfo());
    liveview::ZUDezuVivozu::sharedInstance().channelID = kCamera;
    ASSERT_TRUE(platform->waitForDeviceServer(kCamera));
    lensBefore_ = platform->dms->linesOf("cuCameraOperation").size();
    auto scene = SampleStoryboard::instantiateViewControllerWithIdentifier("PreviewViewController");
    preview = std::dynamic_pointer_cast<PreviewViewController>(scene);
    ASSERT_TRUE(preview);
    nav = std::make_shared<kit::ui::NavigationController>(preview);
    window->setRootViewController(nav);
    driver.finishAnimations();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    preview.reset();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(20s));
    platform.reset();
  }
  // The field of every request of the operation, in arrival order, from the
  // first one on (the lens stop of the wait for the server comes before).
  std::vector<std::string> fields(const char* operation, const char* field, size_t first = 0) {
    std::vector<std::string> out;
    const auto lines = platform->dms->linesOf(operation);
    for (size_t i = first; i < lines.size(); ++i) out.push_back(cms_test::JournalField(lines[i], field));
    return out;
  }

  static inline const std::string kCamera = "1000001$1$0$1";
  size_t lensBefore_ = 0;  // lens requests of the set-up
  std::vector<std::string> cmsArgs_;  // more of the central stand-in's options

  std::string overlayText() { return test::OverlayText(window.get()); }
  // Waits until every command sent so far has had its answer on the main thread.
  void settle() {
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    driver.runPending();
  }

  std::unique_ptr<SamplePlatform> platform;
  std::shared_ptr<PreviewViewController> preview;
  std::shared_ptr<kit::ui::NavigationController> nav;
};

TEST_F(PreviewTest, EachPressAndItsReleaseReachTheDeviceServerInOrder) {
  const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_preview.png";
  std::filesystem::create_directories(shot.parent_path());
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));

  // Tag 1 ("右") by the button; tags 7 and -1 have no button.
  ASSERT_TRUE(driver.tapText("右"));
  preview->ptzDirectionControl(7, false);
  preview->ptzDirectionControl(7, true);
  preview->ptzDirectionControl(-1, false);
  preview->ptzDirectionControl(-1, true);
  ASSERT_TRUE(platform->dms->waitFor([&] { return platform->dms->linesOf("cuPtz").size() == 6; }));
  EXPECT_EQ((std::vector<std::string>{"4", "4", "1", "1", "1", "1"}), fields("cuPtz", "direct"));
  EXPECT_EQ((std::vector<std::string>{"0", "1", "0", "1", "0", "1"}), fields("cuPtz", "stop"));
  EXPECT_EQ((std::vector<std::string>(6, "5")), fields("cuPtz", "stepX"));

  // Lens tag 4 ("光圈+") is operation 2, the first sign of the platform's iris pair.
  ASSERT_TRUE(driver.tapText("光圈+"));
  ASSERT_TRUE(platform->dms->waitFor(
      [&] { return platform->dms->linesOf("cuCameraOperation").size() == lensBefore_ + 2; }));
  EXPECT_EQ((std::vector<std::string>{"0", "1"}), fields("cuCameraOperation", "stop", lensBefore_));
  EXPECT_EQ((std::vector<std::string>{"1", "1"}), fields("cuCameraOperation", "type", lensBefore_));
}

// Only an answer of exactly 10 names the channel unknown, for 1.5 s. The
// platform's client never answers a direction command with 10 (an unknown
// camera is 9, a server's refusal 1,001,000 + its status, a time-out 1010),
// so a refusal the device-management stand-in brings shows nothing.
TEST_F(PreviewTest, OnlyAnAnswerOfTenSaysTheChannelIsUnknown) {
  const std::pair<int32_t, const char*> answers[] = {{10, "未知通道"}, {9, ""}, {1010, ""}, {0, ""}, {1001524, ""}};
  for (const auto& [result, text] : answers) {
    PreviewViewController::ptzDirectionAnswered(result);
    driver.runPending();
    EXPECT_EQ(text, overlayText()) << result;
    driver.advance(PreviewViewController::kTipDelay);
    driver.finishAnimations();
    EXPECT_EQ("", overlayText()) << result << ": the tip hides after its delay";
  }

  // A direction refused because another user holds the camera.
  ASSERT_TRUE(platform->dms->command("lock bob 3"));
  preview->ptzDirectionControl(0, false);
  ASSERT_TRUE(platform->dms->waitFor([&] { return platform->dms->linesOf("cuPtz").size() == 1; }));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ("", overlayText());
  ASSERT_TRUE(platform->dms->command("unlock"));
}

// A camera command that reached no device-management session says so, for
// 1.5 s, by direction and by lens alike: none up for the camera's server
// (19), a connection that took nothing (2), no platform login at all (1011).
// A refusal, a time-out or a success says nothing of the kind.
TEST_F(PreviewTest, ACommandThatReachedNoDeviceServerSaysItIsNotConnected) {
  const char* const kNotConnected = "设备管理服务器未连接，请稍后再试";
  const std::pair<int32_t, const char*> answers[] = {{19, kNotConnected}, {2, kNotConnected}, {1011, kNotConnected},
                                                     {1010, ""}, {0, ""}, {1001524, ""}, {20, ""}};
  for (const auto& [result, text] : answers) {
    for (auto answered : {&PreviewViewController::ptzDirectionAnswered, &PreviewViewController::ptzCameraAnswered}) {
      answered(result);
      driver.runPending();
      EXPECT_EQ(text, overlayText()) << result;
      driver.advance(PreviewViewController::kTipDelay);
      driver.finishAnimations();
      EXPECT_EQ("", overlayText()) << result << ": the tip hides after its delay";
    }
  }

  // The device-management server goes away: once the client has taken the
  // loss in, a press of the pad and of the lens each say so.
  ASSERT_TRUE(platform->dms->command("down"));
  VPSDKPtzInfo info{};
  snprintf(info.channelId, sizeof info.channelId, "%s", kCamera.c_str());
  info.stop = 1;
  const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
  ASSERT_TRUE(test::RunMainUntil(
      [&] { return VPSDK_PtzCameraOperation(handle, &info, test::kTimeoutMs) == VPSdk::VPSDK_RET_NO_DMS_MODULE; }));
  for (bool lens : {false, true}) {
    SCOPED_TRACE(lens ? "lens" : "direction");
    lens ? preview->ptzCameralControl(0, false) : preview->ptzDirectionControl(0, false);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(kNotConnected, overlayText());
    driver.advance(PreviewViewController::kTipDelay);
    driver.finishAnimations();
  }
  EXPECT_TRUE(platform->dms->linesOf("cuPtz").empty());
}

TEST_F(PreviewTest, TitlesCarryThePauseAndTalkStates) {
  EXPECT_EQ("RealPlay", preview->title);
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
  // No media server answers at the talk's address: the platform refuses the
  // start, and the button says so instead of offering to stop a talk.
  ASSERT_TRUE(driver.tap(preview->btnTalk));
  EXPECT_FALSE(preview->btnTalk->enabled()) << "no second press while the start is under way";
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle()) << "a talk that did not start";
  EXPECT_TRUE(preview->btnTalk->enabled());
  EXPECT_EQ(0u, overlayText().find("对讲失败 (")) << "shown: " << overlayText();
  driver.advance(PreviewViewController::kTipDelay);
  driver.finishAnimations();

  ASSERT_TRUE(driver.tapText("Pause"));
  ASSERT_TRUE(driver.findByText("Resume"));
  ASSERT_TRUE(driver.tapText("Resume"));
  EXPECT_TRUE(driver.findByText("Pause"));
}

// ---- With a media server

// A microphone that delivers nothing and tells whether it is capturing: what
// the user meets of a talk's capture is whether the microphone is on.
class CountedMicrophone : public kit::media::AudioCapture {
 public:
  explicit CountedMicrophone(std::shared_ptr<std::atomic<int>> on) : on_(std::move(on)) {}
  ~CountedMicrophone() override { stop(); }
  bool start(const kit::media::CaptureFormat&, kit::media::CaptureBlock) override {
    if (!capturing_) ++*on_;
    capturing_ = true;
    return true;
  }
  void stop() override {
    if (capturing_) --*on_;
    capturing_ = false;
  }

 private:
  std::shared_ptr<std::atomic<int>> on_;
  bool capturing_ = false;
};

constexpr int kMediaToken = 91;

// How many play ports are free (all taken, counted and given back).
size_t FreePorts() {
  std::vector<long> taken;
  for (long port = -1; PLAY_GetFreePort(&port) != 0; port = -1) taken.push_back(port);
  for (long port : taken) PLAY_ReleasePort(port);
  return taken.size();
}

// The preview with the media stand-in behind the central one: its talk
// mount takes the talk, its live mount streams an H.264 clip.
class PreviewMediaTest : public PreviewTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    talkIn_ = transit_test::TempPath("samples_talk_in");
    ASSERT_NO_FATAL_FAILURE(restartMedia());
    cmsArgs_ = {"--media-url", mediaUrl("talk"), "--media-token", std::to_string(kMediaToken)};
    kit::media::setMicrophoneFactory([on = microphones_] { return std::make_unique<CountedMicrophone>(on); });
    PreviewTest::SetUp();
  }
  void TearDown() override {
    PreviewTest::TearDown();
    TalkManager::sharedInstance().setSendFunctionSource(nullptr);
    liveview::PreviewManager::sharedInstance().reset();
    kit::media::setMicrophoneFactory(nullptr);
    media_.reset();
    unlink((talkIn_ + "_talk_1").c_str());
  }
  // Starts the media stand-in, again on the port it had first when it ran
  // before (the central stand-in hands out that address).
  // The media server given the live stream, and "Play" tapped: the test play
  // screen it presents (null, with a failure, when none).
  testPlayViewController* openTestPlay() {
    if (!platform->cms->command("media " + mediaUrl("live") + " " + std::to_string(kMediaToken)) ||
        !driver.tapText("Play")) {
      ADD_FAILURE() << "the live stream could not be given or Play tapped";
      return nullptr;
    }
    driver.finishAnimations();
    return dynamic_cast<testPlayViewController*>(preview->presentedViewController());
  }
  void restartMedia() {
    std::vector<std::string> args{"--h264", clip_, "--token", std::to_string(kMediaToken), "--talk-in", talkIn_,
                                  "--pace", "25", "--loop", "--lifetime", "120"};
    if (mediaPort_ > 0) args.insert(args.end(), {"--port", std::to_string(mediaPort_)});
    media_.reset();
    media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(media_->port(), 0);
    if (mediaPort_ == 0) mediaPort_ = media_->port();
  }
  std::string mediaUrl(const char* mount) const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/" + mount + "/1";
  }
  size_t mediaRequests(const char* method) const { return transit_test::Requests(media_->journal(), method).size(); }
  // A new preview pushed above the function list, as the flow shows it.
  void showPreviewAboveTheFunctionList() {
    window->setRootViewController(nullptr);
    nav.reset();
    driver.runPending();
    preview = std::dynamic_pointer_cast<PreviewViewController>(
        SampleStoryboard::instantiateViewControllerWithIdentifier("PreviewViewController"));
    ASSERT_TRUE(preview);
    nav = std::make_shared<kit::ui::NavigationController>(
        SampleStoryboard::instantiateViewControllerWithIdentifier("FunctionViewController"));
    window->setRootViewController(nav);
    nav->pushViewController(preview, false);
    driver.finishAnimations();
  }
  // Taps the talk button and waits for the platform's answer on the screen.
  void tapTalk() {
    ASSERT_TRUE(driver.tap(preview->btnTalk));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  static inline std::string clip_;
  std::string talkIn_;
  int mediaPort_ = 0;  // the port the media stand-in took first
  std::unique_ptr<transit_test::StandIn> media_;
  std::shared_ptr<std::atomic<int>> microphones_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(PreviewMediaTest, TheTalkTitleFollowsWhatThePlatformAnswered) {
  auto& talk = TalkManager::sharedInstance();
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StopTalk", preview->btnTalk->currentTitle());
  EXPECT_EQ("", overlayText());
  EXPECT_EQ(1, microphones_->load()) << "the microphone captures while the talk runs";
  EXPECT_GE(talk.iTalkPort.load(), 0);

  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
  EXPECT_EQ(0, microphones_->load());
  EXPECT_EQ(1u, platform->cms->linesOf("cuStopTalk").size());
  EXPECT_EQ(-1, talk.iTalkPort.load());
}

// The platform takes another audio format than the talk asks for: it
// answers the start so, then tells its own format on its event thread while
// the start goes on on the platform queue. The retried start sends the told
// format, and the talk runs.
TEST_F(PreviewMediaTest, ARetriedStartSendsTheFormatThePlatformTold) {
  ASSERT_TRUE(platform->cms->command("talkaudio 14 16 8000"));
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StopTalk", preview->btnTalk->currentTitle()) << overlayText();
  const auto starts = platform->cms->linesOf("cuStartTalk");
  ASSERT_EQ(2u, starts.size());
  EXPECT_EQ("48000", cms_test::JournalField(starts[0], "auSampleRate")) << "the talk's own format first";
  EXPECT_EQ("14", cms_test::JournalField(starts[1], "autiotype"));
  EXPECT_EQ("16", cms_test::JournalField(starts[1], "audiobit"));
  EXPECT_EQ("8000", cms_test::JournalField(starts[1], "auSampleRate"));
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
}

// The platform starts the talk but refuses its send function: the
// microphone's audio would go nowhere while the device's talk stayed open.
// The start ends the talk at the platform and the capture before it answers,
// and the screen says the talk failed.
TEST_F(PreviewMediaTest, ATalkWithoutASendFunctionEndsBeforeItAnswers) {
  auto& talk = TalkManager::sharedInstance();
  talk.setSendFunctionSource([](int, void**, void**) { return static_cast<int>(VPSDK_RET_NOT_READY); });
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
  EXPECT_EQ("对讲失败 (1007)", overlayText());
  EXPECT_EQ(1u, platform->cms->linesOf("cuStartTalk").size());
  EXPECT_EQ(1u, platform->cms->linesOf("cuStopTalk").size()) << "the talk was closed at the platform";
  EXPECT_EQ(0, microphones_->load()) << "the microphone is off";
  EXPECT_EQ(-1, talk.iTalkPort.load()) << "the talk's port was given back";
}

// The platform takes the talk, but the talk's own side cannot run: the
// microphone refuses to start, or no play port is free for the device's
// audio. Nothing the user says would be sent while the button offered to
// stop a talk: the start ends the talk at the platform, gives back what it
// took, and the button keeps "StartTalk" with a tip saying why.
class RefusingMicrophone : public kit::media::AudioCapture {
 public:
  bool start(const kit::media::CaptureFormat&, kit::media::CaptureBlock) override { return false; }
  void stop() override {}
};

TEST_F(PreviewMediaTest, ATalkWhoseMicrophoneOrPortCannotStartEndsAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    const char* tip;
  };
  std::vector<long> taken;  // every free port, held while its case runs
  const Case cases[] = {
      {"the microphone refuses to start",
       [] { kit::media::setMicrophoneFactory([] { return std::make_unique<RefusingMicrophone>(); }); },
       "对讲失败 (麦克风无法打开)"},
      {"no play port is free",
       [&taken] {
         for (long port = -1; PLAY_GetFreePort(&port) != 0; port = -1) taken.push_back(port);
       },
       "对讲失败 (没有空闲的播放端口)"},
  };
  auto& talk = TalkManager::sharedInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t freeBefore = FreePorts();
    const size_t starts = platform->cms->linesOf("cuStartTalk").size();
    const size_t stops = platform->cms->linesOf("cuStopTalk").size();
    c.breakIt();
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle()) << "the talk is not shown as running";
    EXPECT_EQ(c.tip, overlayText());
    EXPECT_EQ(starts + 1, platform->cms->linesOf("cuStartTalk").size()) << "the platform took the talk";
    EXPECT_EQ(stops + 1, platform->cms->linesOf("cuStopTalk").size()) << "and ended it again";
    EXPECT_EQ(0, microphones_->load()) << "no microphone stays on";
    EXPECT_EQ(-1, talk.iTalkPort.load());
    for (long port : taken) PLAY_ReleasePort(port);
    taken.clear();
    kit::media::setMicrophoneFactory([on = microphones_] { return std::make_unique<CountedMicrophone>(on); });
    EXPECT_EQ(freeBefore, FreePorts()) << "the talk gave its port back";
    driver.advance(PreviewViewController::kTipDelay);
    driver.finishAnimations();
  }
  // With both back, the talk runs.
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StopTalk", preview->btnTalk->currentTitle()) << overlayText();
  EXPECT_EQ(1, microphones_->load());
  ASSERT_NO_FATAL_FAILURE(tapTalk());
  EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
}

// A talk that ends underneath the screen: the media server goes mid-talk,
// or the central server reports the talk failed, and the platform ends the
// talk by itself. Whether its notice reaches the screen first, or the user's
// stop (or the screen being left) comes before it and the platform answers
// that it has no such talk, the talk gives back the microphone and its play
// port, and the button offers "StartTalk" again with a tip saying why. With
// the media server back, a new talk runs.
std::atomic<int> g_endsHeard{0};
void HearEnd(int, int, void*) { ++g_endsHeard; }

// The central server's session of the last talk it started ("" when none).
std::string LastTalkSession(cms_test::CmsStandIn& cms) {
  const auto starts = cms.linesOf("cuStartTalk");
  if (starts.empty()) return "";
  const std::string& line = starts.back();
  const size_t at = line.find("<session>");
  if (at == std::string::npos) return "";
  const size_t from = at + std::string("<session>").size();
  return line.substr(from, line.find('<', from) - from);
}

TEST_F(PreviewMediaTest, ATalkThatEndsUnderneathGivesBackItsMicrophoneAndPort) {
  enum class Then { NoticeReachesScreen, UserStops, ScreenIsLeft };
  const struct {
    const char* what;
    bool mediaGoes;  // else the central server reports the talk failed
    Then then;
  } cases[] = {{"the media server goes; the notice reaches the screen", true, Then::NoticeReachesScreen},
               {"the central server reports a failure; the notice reaches the screen", false,
                Then::NoticeReachesScreen},
               {"the media server goes; the user stops before the notice", true, Then::UserStops},
               {"the media server goes; the screen is left before the notice", true, Then::ScreenIsLeft}};
  auto& talk = TalkManager::sharedInstance();
  const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
  auto until = [&](const std::function<bool()>& done) {
    return test::RunMainUntil([&] {
      driver.runPending();
      return done();
    }, 20s);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t freeBefore = FreePorts();
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    ASSERT_EQ("StopTalk", preview->btnTalk->currentTitle()) << overlayText();
    ASSERT_EQ(1, microphones_->load());
    const int ends = g_endsHeard.load();
    // The notice goes elsewhere: the screen does not hear of the end before
    // the user acts.
    if (c.then != Then::NoticeReachesScreen) ASSERT_EQ(0, VPSDK_SetTalkEndCallback(handle, &HearEnd, nullptr));

    if (c.mediaGoes) {
      media_.reset();  // the media server goes, and the talk's connection with it
    } else {
      // The talk-failure notice of the central server (its pushed code 173)
      // names the talk by the central server's session.
      const std::string session = LastTalkSession(*platform->cms);
      ASSERT_FALSE(session.empty());
      ASSERT_TRUE(platform->cms->command("push cuFunMessage code=173&fromtype=0&totype=0&param1=" + session +
                                         "&param2=0&msg1=&msg2="));
    }
    switch (c.then) {
      case Then::NoticeReachesScreen:
        ASSERT_TRUE(until([&] { return preview->btnTalk->currentTitle() == "StartTalk"; }))
            << "the button still offers to stop a talk that ended";
        break;
      case Then::UserStops:
        ASSERT_TRUE(until([&] { return g_endsHeard.load() > ends; })) << "the platform ended the talk";
        ASSERT_NO_FATAL_FAILURE(tapTalk());
        EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
        break;
      case Then::ScreenIsLeft:
        ASSERT_TRUE(until([&] { return g_endsHeard.load() > ends; })) << "the platform ended the talk";
        nav->pushViewController(std::make_shared<kit::ui::ViewController>(), false);
        ASSERT_NO_FATAL_FAILURE(settle());
        break;
    }
    if (c.then != Then::ScreenIsLeft) {
      EXPECT_EQ("对讲连接已断开", overlayText()) << "the tip says why";
      EXPECT_TRUE(preview->btnTalk->enabled());
      if (c.mediaGoes && c.then == Then::NoticeReachesScreen) {
        const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_talk_ended.png";
        std::filesystem::create_directories(shot.parent_path());
        EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));
      }
    }
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    EXPECT_EQ(0, microphones_->load()) << "the microphone is off";
    EXPECT_EQ(-1, talk.iTalkPort.load());
    EXPECT_EQ(freeBefore, FreePorts()) << "the talk's port was given back";

    driver.advance(PreviewViewController::kTipDelay);
    driver.finishAnimations();
    if (c.then == Then::ScreenIsLeft) {
      // Back on the screen, whose title kept the talk it had when it was
      // left: a press finds that talk gone, says so and offers a new one.
      nav->popViewControllerAnimated(false);
      driver.finishAnimations();
      ASSERT_EQ("StopTalk", preview->btnTalk->currentTitle());
      ASSERT_NO_FATAL_FAILURE(tapTalk());
      EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
      EXPECT_EQ("对讲连接已断开", overlayText());
      driver.advance(PreviewViewController::kTipDelay);
      driver.finishAnimations();
    }
    ASSERT_NO_FATAL_FAILURE(restartMedia());
    // A new talk takes the microphone and a port again, and stops.
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    EXPECT_EQ("StopTalk", preview->btnTalk->currentTitle()) << overlayText();
    EXPECT_EQ(1, microphones_->load());
    EXPECT_GE(talk.iTalkPort.load(), 0);
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());
    EXPECT_EQ(0, microphones_->load());
    driver.advance(PreviewViewController::kTipDelay);
    driver.finishAnimations();
  }
}

// The test play screen opens a stream on every tap of its button. Two taps
// leave one stream open at the platform (the first closed before the second
// opens), on the one port the first had: the pictures are those of one
// stream, and no port is left behind.
TEST_F(PreviewMediaTest, TwoTapsOfTestPlayLeaveOneStreamOnOnePort) {
  ASSERT_TRUE(platform->cms->command("media " + mediaUrl("live") + " " + std::to_string(kMediaToken)));
  const size_t freeBefore = FreePorts();
  long first = -1;
  ASSERT_NE(0, PLAY_GetFreePort(&first));
  ASSERT_NE(0, PLAY_ReleasePort(first));

  ASSERT_TRUE(driver.tapText("Play"));
  driver.finishAnimations();
  auto* play = dynamic_cast<testPlayViewController*>(preview->presentedViewController());
  ASSERT_TRUE(play);
  const auto& sink = play->videoWnd_->sink();
  auto frames = [&](uint64_t at_least) {
    return test::RunMainUntil([&] { return sink->frameCount() >= at_least; }, 30s);
  };
  ASSERT_TRUE(driver.tap(play->btnPlay));
  ASSERT_TRUE(frames(5)) << "pictures: " << sink->frameCount();
  ASSERT_TRUE(driver.tap(play->btnPlay));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  const uint64_t drawn = sink->frameCount();
  ASSERT_TRUE(frames(drawn + 5)) << "pictures after the second tap: " << sink->frameCount();

  const auto requested = platform->cms->linesOf("cuRequestVideo");
  const auto stopped = platform->cms->linesOf("cuStopVideo");
  ASSERT_EQ(2u, requested.size());
  ASSERT_EQ(1u, stopped.size()) << "the first stream was closed";
  EXPECT_EQ("7001", cms_test::JournalField(stopped[0], "session")) << "the first stream's session";
  EXPECT_EQ(2u, mediaRequests("PLAY"));
  EXPECT_EQ(first, liveview::realPlayPort.load()) << "the second stream plays on the port the first gave back";

  // Once stopped, as many ports are free as before the taps.
  ASSERT_EQ(0, liveview::PreviewManager::sharedInstance().stopRealPlay());
  EXPECT_EQ(freeBefore, FreePorts()) << "no port was left taken";
}

// The test play screen is not a dead end, and leaving it by any way ("关闭",
// the Escape key, a dismissal from code) stops the video it played: the
// stream is closed at the platform, its port given back and no picture is
// drawn after, the preview showing again.
TEST_F(PreviewMediaTest, LeavingTheTestPlayScreenAnyWayStopsItsVideo) {
  struct Way {
    const char* what;
    std::function<void(testPlayViewController&)> leave;
  };
  kit::render::InputRouter router(window.get());
  const Way ways[] = {
      {"关闭", [&](testPlayViewController& play) { ASSERT_TRUE(driver.tap(play.btnClose)) << tree(); }},
      {"Escape", [&](testPlayViewController&) { router.escape(); }},
      {"a dismissal", [&](testPlayViewController&) { preview->dismissViewControllerAnimated(true); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    auto* play = openTestPlay();
    ASSERT_TRUE(play);
    const auto sink = play->videoWnd_->sink();
    ASSERT_TRUE(driver.tap(play->btnPlay));
    ASSERT_TRUE(test::RunMainUntil([&] { return sink->frameCount() >= 5; }, 30s)) << "pictures: " << sink->frameCount();
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    const size_t stopped = platform->cms->linesOf("cuStopVideo").size();

    way.leave(*play);
    driver.finishAnimations();
    EXPECT_EQ(nullptr, preview->presentedViewController());
    EXPECT_FALSE(driver.findByText("关闭")) << tree();
    EXPECT_TRUE(driver.findByText("StartTalk")) << "the preview is drawn again\n" << tree();
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    EXPECT_TRUE(platform->cms->waitFor([&] { return platform->cms->linesOf("cuStopVideo").size() == stopped + 1; }))
        << "the stream closed at the platform";
    EXPECT_LT(liveview::realPlayPort.load(), 0) << "the port was given back";
    const uint64_t drawn = sink->frameCount();
    EXPECT_FALSE(test::RunMainUntil([&] { return sink->frameCount() > drawn + 2; }, 300ms))
        << "no picture after leaving";
  }
}

// Left while the platform has not answered yet: the test play screen's video
// asked for and the preview's talk started, each answered a second late. The
// stream and the talk are stopped once they open, and no port stays taken.
TEST_F(PreviewMediaTest, LeavingWhileThePlatformHasNotAnsweredStopsWhatOpensAfter) {
  kit::render::InputRouter router(window.get());
  const size_t freeBefore = FreePorts();
  ASSERT_TRUE(platform->cms->command("fault cuRequestVideo:delay=1"));
  auto* play = openTestPlay();
  ASSERT_TRUE(play);
  const auto sink = play->videoWnd_->sink();
  ASSERT_TRUE(driver.tap(play->btnPlay));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuRequestVideo").empty(); }));
  router.escape();
  driver.finishAnimations();
  EXPECT_EQ(nullptr, preview->presentedViewController());
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  EXPECT_TRUE(platform->cms->waitFor([&] { return platform->cms->linesOf("cuStopVideo").size() == 1; }))
      << "the stream closed at the platform once opened";
  EXPECT_LT(liveview::realPlayPort.load(), 0);
  EXPECT_EQ(freeBefore, FreePorts()) << "no port left taken";

  // The talk: started, and the preview popped before the platform answers.
  ASSERT_NO_FATAL_FAILURE(showPreviewAboveTheFunctionList());
  ASSERT_TRUE(platform->cms->command("fault cuStartTalk:delay=1"));
  ASSERT_TRUE(driver.tap(preview->btnTalk));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuStartTalk").empty(); }));
  ASSERT_TRUE(driver.tap(nav->navigationBar()->backButton()));
  driver.finishAnimations();
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  EXPECT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuStopTalk").empty(); }))
      << "the talk stopped at the platform once started";
  EXPECT_EQ(-1, TalkManager::sharedInstance().iTalkPort.load());
  EXPECT_EQ(0, microphones_->load()) << "its microphone off";
  EXPECT_EQ(freeBefore, FreePorts()) << "no port left taken";
}

// Leaving the preview by any way (its stack's back control, the Escape key,
// a pop from code) while its talk runs stops the talk at the platform and
// gives its port and microphone back.
TEST_F(PreviewMediaTest, LeavingThePreviewAnyWayStopsItsTalk) {
  struct Way {
    const char* what;
    std::function<void(kit::ui::NavigationController&)> leave;
  };
  kit::render::InputRouter router(window.get());
  const Way ways[] = {
      {"the back control",
       [&](kit::ui::NavigationController& stack) { ASSERT_TRUE(driver.tap(stack.navigationBar()->backButton())); }},
      {"Escape", [&](kit::ui::NavigationController&) { router.escape(); }},
      {"a pop", [&](kit::ui::NavigationController& stack) { stack.popViewControllerAnimated(true); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ASSERT_NO_FATAL_FAILURE(showPreviewAboveTheFunctionList());
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    ASSERT_EQ("StopTalk", preview->btnTalk->currentTitle());
    ASSERT_GE(TalkManager::sharedInstance().iTalkPort.load(), 0);
    const size_t stopped = platform->cms->linesOf("cuStopTalk").size();

    way.leave(*nav);
    driver.finishAnimations();
    ASSERT_TRUE(dynamic_cast<FunctionViewController*>(nav->topViewController())) << tree();
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    EXPECT_TRUE(platform->cms->waitFor([&] { return platform->cms->linesOf("cuStopTalk").size() == stopped + 1; }))
        << "the talk stopped at the platform";
    EXPECT_EQ(-1, TalkManager::sharedInstance().iTalkPort.load()) << "its port given back";
    EXPECT_EQ(0, microphones_->load()) << "its microphone off";
  }
}

// The central server drops the client under the preview. The client logs in
// again by itself once its reconnection's period has passed (the platform's
// clock jumps it), and what it reports as a connection back is whole: the
// talk, the camera's steering and its live picture work as before, without
// logging in again.
class PreviewAfterDropTest : public PreviewMediaTest {
 protected:
  // Talk, steering and the live picture, tapped on the preview as a user
  // taps them, each reaching the platform.
  void expectTheScreenWorks() {
    // Steering: the device server is found again, and a press and its
    // release of "右" reach it.
    ASSERT_TRUE(platform->waitForDeviceServer(kCamera)) << "the device server came back with the client";
    const size_t steered = platform->dms->linesOf("cuPtz").size();
    ASSERT_TRUE(driver.tapText("右"));
    ASSERT_TRUE(platform->dms->waitFor([&] { return platform->dms->linesOf("cuPtz").size() == steered + 2; }));
    EXPECT_EQ((std::vector<std::string>{"4", "4"}), fields("cuPtz", "direct", steered));
    settle();
    EXPECT_EQ("", overlayText());

    // Talk: started and stopped, the title following the platform's answers.
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    EXPECT_EQ("StopTalk", preview->btnTalk->currentTitle());
    EXPECT_EQ("", overlayText());
    EXPECT_EQ(1, microphones_->load()) << "the microphone captures while the talk runs";
    ASSERT_NO_FATAL_FAILURE(tapTalk());
    EXPECT_EQ("StartTalk", preview->btnTalk->currentTitle());

    // The live picture on the test play screen.
    auto* play = openTestPlay();
    ASSERT_TRUE(play);
    const auto sink = play->videoWnd_->sink();
    ASSERT_TRUE(driver.tap(play->btnPlay));
    EXPECT_TRUE(test::RunMainUntil([&] { return sink->frameCount() >= 5; }, 30s)) << "pictures: " << sink->frameCount();
    ASSERT_TRUE(driver.tap(play->btnClose));
    driver.finishAnimations();
  }
  size_t refusedTrees() {
    size_t n = 0;
    for (const std::string& line : platform->cms->linesOf("cuGetOrgTree"))
      if (cms_test::JournalField(line, "status") == "500") ++n;
    return n;
  }

  cms_test::TickingClock clock_;  // made before the handle, ended after it
};

TEST_F(PreviewAfterDropTest, TalkSteeringAndPictureWorkOnceTheClientIsBack) {
  cms_test::ConnectionReports reports;
  ASSERT_TRUE(reports.Watch(liveview::ZUDezuVivozu::sharedInstance().nVPHandle_));
  const size_t logins = platform->cms->linesOf("cuLogin").size();
  ASSERT_TRUE(platform->cms->command("drop"));
  ASSERT_TRUE(reports.WaitFor(cms_test::ConnectionReports::kDown));
  clock_.jump(VPSdk::CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(reports.WaitFor(cms_test::ConnectionReports::kUp)) << "the client's own reconnection";
  EXPECT_EQ(logins + 2, platform->cms->linesOf("cuLogin").size()) << "one login, by the client itself";
  expectTheScreenWorks();
}

// The reconnection's reload of the tree is refused once: the client does not
// report the connection back without its tree, and its next tick asks for
// the tree again (without logging in again). Tapped after that tick, the
// steering, the talk and the picture work: the channel is known again and
// the device server listed after the tree.
TEST_F(PreviewAfterDropTest, ATreeRefusedAfterTheDropIsAskedAgainAndTheScreenWorksAfterIt) {
  cms_test::ConnectionReports reports;
  ASSERT_TRUE(reports.Watch(liveview::ZUDezuVivozu::sharedInstance().nVPHandle_));
  const size_t logins = platform->cms->linesOf("cuLogin").size();
  const size_t trees = platform->cms->linesOf("cuGetOrgTree").size();
  ASSERT_TRUE(platform->cms->command("fault cuGetOrgTree#" + std::to_string(trees + 1) + ":status=500"));
  ASSERT_TRUE(platform->cms->command("drop"));
  ASSERT_TRUE(reports.WaitFor(cms_test::ConnectionReports::kDown));
  clock_.jump(VPSdk::CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(platform->cms->waitFor([&] { return refusedTrees() == 1; })) << "the reconnection's reload, refused";
  EXPECT_FALSE(cms_test::Within([&] { return reports.Seen().back() != cms_test::ConnectionReports::kDown; }, 500ms))
      << "no connection reported back without its tree";
  EXPECT_EQ(logins + 2, platform->cms->linesOf("cuLogin").size());

  clock_.jump(VPSdk::CMSClientMdl::kReconnectPeriodMs);  // the next tick
  ASSERT_TRUE(reports.WaitFor(cms_test::ConnectionReports::kUp)) << "reported back once the tree is in";
  EXPECT_EQ(trees + 2, platform->cms->linesOf("cuGetOrgTree").size()) << "the tree asked again at the tick";
  EXPECT_EQ(logins + 2, platform->cms->linesOf("cuLogin").size()) << "and no login again for it";
  expectTheScreenWorks();
}

// ---- Talk audio

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

struct SentFrames {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> frames;
  size_t payloadBytes = 0;
};

int32_t Send(const uint8_t* data, int32_t length, VPSdk::tagAudioUserParam* user) {
  auto* sent = reinterpret_cast<SentFrames*>(user);
  std::lock_guard<std::mutex> lock(sent->mutex);
  sent->frames.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  sent->payloadBytes += static_cast<size_t>(length) - TalkManager::kFrameHeaderBytes;
  sent->arrived.notify_all();
  return length;
}

// Spoken words as 8 kHz 16-bit mono (espeak-ng, then sox) in dir/talk.wav,
// and ffmpeg's pcm_alaw of that WAV, returned; empty when a tool failed.
std::string SpeakInto(const std::filesystem::path& dir, const std::string& words) {
  std::filesystem::create_directories(dir);
  const auto spoken = dir / "spoken.wav", wav = dir / "talk.wav", alaw = dir / "talk.alaw";
  if (!Shell("espeak-ng -w '" + spoken.string() + "' '" + words + "' >/dev/null 2>&1") ||
      !Shell("sox '" + spoken.string() + "' -r 8000 -c 1 -b 16 -e signed-integer '" + wav.string() +
             "' >/dev/null 2>&1") ||
      !Shell("ffmpeg -hide_banner -loglevel error -y -i '" + wav.string() + "' -f alaw -c:a pcm_alaw '" +
             alaw.string() + "'"))
    return {};
  return ReadAll(alaw);
}

// One capture of the talk replaying the WAV, through the talk's own capture
// start and stop: the A-law payloads of the frames it sent, once they cover
// the whole file less a last block shorter than 1,024 PCM bytes (30 s at
// most). Every frame is 520 bytes under the vendor's header.
std::string PayloadOfOneCapture(const std::filesystem::path& wav, size_t alawBytes) {
  kit::media::setMicrophoneFactory([wav] { return kit::media::makeWavFileCapture(wav.string()); });
  SentFrames sent;
  auto& talk = TalkManager::sharedInstance();
  talk.setSendFunction(&Send, &sent);
  const bool capturing = talk.startCapture() == 0;
  EXPECT_TRUE(capturing);
  EXPECT_GE(talk.iTalkPort.load(), 0);
  if (capturing) {
    std::unique_lock<std::mutex> lock(sent.mutex);
    sent.arrived.wait_for(lock, 30s, [&] { return sent.payloadBytes + 512 > alawBytes; });
  }
  talk.stopCapture();  // no block arrives after it
  talk.setSendFunction(nullptr, nullptr);
  kit::media::setMicrophoneFactory(nullptr);

  std::string payload;
  EXPECT_FALSE(sent.frames.empty());
  for (const auto& frame : sent.frames) {
    EXPECT_EQ(520u, frame.size());
    EXPECT_EQ(std::string("\x00\x00\x01\xF0\x0E\x02\x00\x02", 8), frame.substr(0, 8));
    payload += frame.substr(8);
  }
  return payload;
}

TEST(TalkAudioTest, SpokenAudioLeavesAsALawFramesEqualToFfmpegs) {
  const auto dir = std::filesystem::temp_directory_path() / ("vt-talk-" + std::to_string(getpid()));
  const std::string expected = SpeakInto(dir, "talk to the classroom camera");
  ASSERT_GT(expected.size(), 4096u);

  const std::string payload = PayloadOfOneCapture(dir / "talk.wav", expected.size());
  EXPECT_EQ(-1, TalkManager::sharedInstance().iTalkPort.load());
  ASSERT_GT(payload.size() + 512, expected.size());
  EXPECT_TRUE(payload == expected.substr(0, payload.size())) << "the A-law bytes differ from ffmpeg's";
  std::filesystem::remove_all(dir);
}

TEST(TalkAudioTest, ACaptureSendsNothingThatAnEarlierOneGathered) {
  // The clip ends in a part-block, which the first capture gathers and never
  // sends: the second capture's frames start with its own first samples.
  const auto dir = std::filesystem::temp_directory_path() / ("vt-talk-twice-" + std::to_string(getpid()));
  const std::string expected = SpeakInto(dir, "the classroom camera listens");
  ASSERT_GT(expected.size(), 4096u);
  ASSERT_NE(0u, expected.size() % 512) << "the clip must end in a part-block";
  for (const char* capture : {"first", "second"}) {
    const std::string payload = PayloadOfOneCapture(dir / "talk.wav", expected.size());
    ASSERT_GT(payload.size() + 512, expected.size()) << capture;
    EXPECT_TRUE(payload == expected.substr(0, payload.size())) << "the " << capture << " capture's A-law bytes differ";
  }
  std::filesystem::remove_all(dir);
}

TEST(TalkAudioTest, RefusedBlocksSendNothing) {
  uint8_t frame[TalkManager::kFrameBufferBytes];
  const uint8_t pcm[4] = {0, 0, 0xFF, 0x7F};
  EXPECT_EQ(0u, TalkManager::buildFrame(nullptr, 2, frame));
  EXPECT_EQ(0u, TalkManager::buildFrame(pcm, 0, frame));
  EXPECT_EQ(0u, TalkManager::buildFrame(pcm, 3, frame));
  EXPECT_EQ(0u, TalkManager::buildFrame(pcm, -2, frame));
  EXPECT_EQ(0u, TalkManager::buildFrame(pcm, TalkManager::kMaxBlockBytes + 2, frame));
  ASSERT_EQ(10u, TalkManager::buildFrame(pcm, 4, frame));
  EXPECT_EQ(2, frame[6]);
  EXPECT_EQ(0, frame[7]);
  EXPECT_EQ(0xD5, frame[8]) << "silence";
  EXPECT_EQ(0xAA, frame[9]) << "full scale";
}

}  // namespace
}  // namespace app::samples
