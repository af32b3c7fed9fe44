// The sample program walked as the app's sweep walks the demo user: logged in
// through the form against the platform stand-ins (central management with
// its device tree, device management, alarms, media with a live clip, talk
// and recordings), the crawler of tests/e2e/sweep taps every control of every
// screen it reaches from the device list, through the desktop's input router
// on the frames the renderer draws: each screen it opens must offer a tap
// that goes back towards the device list (the device list's "注销" opens the
// function list; its back to the login form is left to its own test), so a
// tap-only way back to the device list exists from every screen. Each time the crawl goes back to the device list, and at its
// end, no stream, talk or playback is left open at the platform, no
// connection at the media server and no play port taken: leaving a playing
// screen stopped what it played. Screenshots of each screen reached go to
// the build folder's screenshots/samples_walk/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/GroupManager.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/TalkManager.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dispatch.h"
#include "kit/media/AudioCapture.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/play/vurodi.h"
#include "tests/e2e/samples/SampleProgramStage.h"
#include "tests/e2e/sweep/CrawlerViews.h"
#include "tests/e2e/sweep/ScreenCrawler.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;
using e2e::sweep::ScreenCrawler;

constexpr int kWalkMediaToken = 83;

// A microphone that starts and says nothing: a talk runs only with its
// microphone on.
class WalkSilentMicrophone : public kit::media::AudioCapture {
 public:
  bool start(const kit::media::CaptureFormat&, kit::media::CaptureBlock) override { return true; }
  void stop() override {}
};

// How many play ports are free (all taken, counted and given back).
size_t FreePorts() {
  std::vector<long> taken;
  for (long port = -1; PLAY_GetFreePort(&port) != 0; port = -1) taken.push_back(port);
  for (long port : taken) PLAY_ReleasePort(port);
  return taken.size();
}

class SampleWalkTest : public test::SampleProgramStage {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(4); }

  void SetUp() override {
    kit::media::setMicrophoneFactory([] { return std::make_unique<WalkSilentMicrophone>(); });
    test::SamplePlatform::Options options;
    options.dms = true;
    options.ads = true;
    options.cmsArgs = {"--playback-url", std::string(kMediaAddress) + "/playback/1"};
    options.adsArgs = {"--alarm-every", "5"};
    ASSERT_NO_FATAL_FAILURE(startStage(kWalkMediaToken, {"--pace", "25", "--lifetime", "600"}, options));
    freePorts_ = FreePorts();
  }
  void TearDown() override {
    SampleProgramStage::TearDown();
    kit::media::setMicrophoneFactory(nullptr);
  }

  HomeViewController* home() const {
    return nav_->viewControllers().size() > 1 ? dynamic_cast<HomeViewController*>(nav_->viewControllers()[1].get())
                                              : nullptr;
  }

  // What is open at the platform and the media server, and the play ports
  // taken: "" when nothing is.
  std::string leftOpen() {
    if (!liveview::LivePlatformQueue::drain(20s)) return "the platform queue did not drain";
    std::string open;
    if (!platform_->cms->command("sessions")) return "the central stand-in told no sessions";
    std::string sessions;
    for (const auto& line : platform_->cms->linesOf(""))
      if (cms_test::JournalField(line, "command") == "sessions") sessions = cms_test::JournalField(line, "open");
    if (!sessions.empty()) open += "platform sessions " + sessions + "; ";
    // Every RTSP connection the media server took is closed again (its
    // journal notes each close; a client tears down, then closes).
    const auto journal = media_->journal();
    const size_t setups = transit_test::Requests(journal, "SETUP").size();
    size_t closed = 0;
    for (const auto& line : journal) closed += transit_test::Field(line, "note") == "closed" ? 1 : 0;
    if (!media_->waitFor(
            [&] {
              size_t n = 0;
              for (const auto& line : media_->journal()) n += transit_test::Field(line, "note") == "closed" ? 1 : 0;
              closed = n;
              return closed >= setups;
            },
            5s))
      open += "media connections " + std::to_string(setups - closed) + " of " + std::to_string(setups) + "; ";
    const size_t free = FreePorts();
    if (free != freePorts_) open += "play ports taken " + std::to_string(freePorts_ - free) + "; ";
    return open;
  }

  size_t freePorts_ = 0;  // free play ports before the walk

  // Walks every screen from the device list (every tap doubled with
  // doubleTaps) and judges what the walk found and left open.
  void WalkEveryScreen(bool doubleTaps);
};

void SampleWalkTest::WalkEveryScreen(bool doubleTaps) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  const size_t logouts = platform_->cms->linesOf("cuLogout").size();
  std::shared_ptr<DeviceTreeNode> top = home()->pCurrentGroup;

  // Back to the device list at the top of the tree: every screen above it
  // leaves (its leaving step runs, as on any way back), and then nothing it
  // played may be open.
  std::vector<std::string> leftOpenAfter;
  int shots = 0;
  auto toDeviceList = [&] {
    std::string left;
    for (size_t i = 2; i < nav_->viewControllers().size(); ++i) left += nav_->viewControllers()[i]->className() + " ";
    if (auto* shown = nav_->topViewController(); shown && shown->presentedViewController()) {
      left += shown->presentedViewController()->className() + " ";
      shown->dismissViewControllerAnimated(false);
    }
    for (auto picker : window->subviews())
      if (picker.get() != nav_->view().get()) picker->removeFromSuperview();  // an option picker left up
    if (!home()) {
      ADD_FAILURE() << "the device list left its stack: " << left << "\n" << tree();
      return;
    }
    nav_->popToViewController(home(), false);
    driver.finishAnimations();
    home()->showGroup(top);
    if (!left.empty())
      if (const std::string open = leftOpen(); !open.empty()) leftOpenAfter.push_back(left + "left " + open);
  };

  ScreenCrawler::Hooks hooks;
  hooks.advance = [this](std::chrono::milliseconds d) {
    clock.advance(d);
    driver.runPending();
  };
  // Waiting overlays take every tap until the work behind them has ended.
  hooks.busy = [this] {
    driver.runPending();
    return liveview::VSHudPrecess::sharedInstance().HUD != nullptr;
  };
  hooks.isTab = [](kit::ui::View&) { return false; };
  // The top of the device list goes back to the login form, which ends the
  // session this walk explores; that way has its own test
  // (SampleNavigationTest).
  // Doubled, "后退" one group below the top goes up one group: its second
  // tap meets the "‹ 登录" still fading in where it stood, which takes none.
  hooks.skip = [](const std::string& screen, const e2e::sweep::Target& target) {
    return screen == "HomeViewController" && target.label == "‹ 登录";
  };
  hooks.reached = [&](const std::string& screen, const std::string&) {
    std::string name = std::to_string(++shots) + "_" + screen.substr(0, 40);
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    const auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_walk";
    std::filesystem::create_directories(dir);
    kit::render::Renderer::saveScreenshot(*window, (dir / (name + ".png")).string());
  };
  // The back a screen shows: the bar's standard back ("‹ " and the title of
  // the screen below), or the test play screen's "关闭". Escape is compared
  // with it on every screen, but the device list's, whose back ends the
  // session (its own test tries it).
  hooks.isBack = [](kit::ui::View& v) {
    if (!dynamic_cast<kit::ui::Control*>(&v)) return false;
    const std::string text = e2e::sweep::views::firstText(v);
    return text.rfind("‹", 0) == 0 || text == "关闭";
  };
  hooks.reachedOnce = [](const std::string& screen) { return screen == "HomeViewController"; };
  e2e::sweep::CrawlLimits limits;
  limits.maxActions = 400;
  limits.doubleTaps = doubleTaps;
  ScreenCrawler crawler(window.get(), hooks, limits);
  crawler.crawl("devices", toDeviceList);
  toDeviceList();

  std::string reached;
  for (const auto& [kind, way] : crawler.screens()) reached += kind + " (by " + way + ")\n";
  std::printf("sample walk: %d actions, screens reached:\n%s", crawler.actions(), reached.c_str());
  for (const char* screen : {"HomeViewController", "FunctionViewController", "PreviewViewController",
                             "testPlayViewController", "PlaybackViewController", "AlarmViewController"})
    EXPECT_TRUE(crawler.screens().count(screen)) << screen << " not reached; reached:\n" << reached;
  std::string dead;
  for (const auto& s : crawler.withoutWayBack()) dead += s + "\n";
  EXPECT_EQ("", dead) << "screens no tap of which goes back towards the device list";
  std::string lost;
  for (const auto& s : crawler.lost()) lost += s + "\n";
  EXPECT_EQ("", lost) << "screens the crawl could not reach again by their way";
  std::string backsTwice;
  for (const auto& s : crawler.backsTwice()) backsTwice += s + "\n";
  EXPECT_EQ("", backsTwice) << "backs that, tapped twice, left more than their screen";
  // Only the device list's top asks for the logout, and the walk leaves it
  // to its own test: no screen's control, tapped once or twice, ends the
  // session.
  EXPECT_EQ(logouts, platform_->cms->linesOf("cuLogout").size()) << "a logout nobody asked for";
  EXPECT_EQ(1, platform_->cms->sessionsUp()) << "the session the walk explores stands";
  std::string escapes;
  for (const auto& e : crawler.escapeFindings()) escapes += e.screen + " (by " + e.way + "): " + e.what + "\n";
  EXPECT_EQ("", escapes) << "screens where Escape is not their back";
  std::string leaks;
  for (const auto& s : leftOpenAfter) leaks += s + "\n";
  EXPECT_EQ("", leaks) << "what the screens left behind left open";
  EXPECT_EQ("", leftOpen()) << "at the end of the walk";
  // The alarm server's own record: no subscription it got names one rule
  // twice, however the alarm screen's buttons were tapped.
  for (const std::string& line : platform_->ads->linesOf("SetAlarmEnable")) {
    const std::string xml = cms_test::JournalField(line, "xml");
    std::set<std::string> rules;
    for (size_t at = xml.find("<AlarmEnable"); at != std::string::npos; at = xml.find("<AlarmEnable", at + 1)) {
      const size_t end = xml.find("</AlarmEnable>", at);
      EXPECT_TRUE(rules.insert(xml.substr(at, end == std::string::npos ? end : end - at)).second)
          << "a rule twice in " << xml;
    }
  }
}

TEST_F(SampleWalkTest, EveryScreenGoesBackToTheDeviceListAndLeavesNothingPlaying) { WalkEveryScreen(false); }

// The same walk with every control tapped twice at once, each screen's back
// among them: nothing is left open twice over, no screen is lost, a doubled
// back leaves its screen alone (the one below shows as it was), no session
// ends, and the alarm server holds each rule once.
TEST_F(SampleWalkTest, EveryControlTappedTwiceLeavesNothingPlaying) { WalkEveryScreen(true); }

}  // namespace
}  // namespace app::samples
