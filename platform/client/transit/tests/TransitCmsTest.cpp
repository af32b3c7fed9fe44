// The live-view road end to end inside one SDK entity: the real-time facade,
// the transit module and the real CMS client against the stand-in central
// management server and the media stand-in on loopback. The entity's timers
// and the RTSP modules' poll threads run on the virtual clock, which a
// ticker moves while the test waits for the peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"

namespace VPSdk {
namespace {

using ::cms_test::JournalField;
using cms_test::Event;
using transit_support::MediaSink;
using transit_support::OnMedia;
using transit_test::Field;
using transit_test::Requests;
using transit_test::StandIn;

constexpr int32_t kMediaToken = 77;
constexpr int64_t kTickMs = 10;
constexpr int64_t kKeepAliveMs = 40000;
constexpr int64_t kGracePolls = 20;

class LiveRoad : public cms_test::CmsClientTest {
 protected:
  static void SetUpTestSuite() {
    RegisterCMSClientModule();
    RegisterTransitModule();
    clip_ = transit_test::MakeClip(2);
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    RegisterFacadeMaker(VPSDK_INTERFACE_REAL, nullptr);
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
  }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    vsav_ = transit_test::TempPath("live_road_vsav");
    media_ = std::make_unique<StandIn>("tools/media_server/media_server.py",
                                       std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kMediaToken),
                                                                "--vsav-out", vsav_, "--pace", "200", "--loop",
                                                                "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1";
    ASSERT_NO_FATAL_FAILURE(Start({"--media-url", url, "--media-token", std::to_string(kMediaToken)}));
    ASSERT_EQ(0, LoginResult());
    real_ = dynamic_cast<IVPSDKReal*>(entity_->GetInterface(VPSDK_INTERFACE_REAL));
    ASSERT_NE(nullptr, real_);
  }
  void TearDown() override {
    StopTicker();
    CmsClientTest::TearDown();
    media_.reset();
    unlink(vsav_.c_str());
  }

  // Moves the virtual clock kTickMs at a time until StopTicker.
  void StartTicker() {
    ticking_ = true;
    ticker_ = std::thread([this] {
      while (ticking_) {
        clock_.advance(kTickMs);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  void StopTicker() {
    ticking_ = false;
    if (ticker_.joinable()) ticker_.join();
  }

  // The open's answer code, or -99 when none came.
  int32_t Opened(int32_t sequence) {
    const std::optional<Event> answer = WaitEvent([sequence](const Event& e) {
      return e.type == VPSDK_CMD_OPEN_VIDEO && e.kind == VPSDK_MSG_RESPONSE && e.sequence == sequence;
    });
    return answer ? answer->retVal : -99;
  }
  int32_t Open() { return real_->OpenVideo("dev01$1$0$3", 1, 3, 1, OnMedia, &sink_, 1, nullptr); }

  static inline std::string clip_;
  std::string vsav_;
  std::unique_ptr<StandIn> media_;
  IVPSDKReal* real_ = nullptr;
  MediaSink sink_;
  std::atomic<bool> ticking_{false};
  std::thread ticker_;
};

TEST_F(LiveRoad, OpenDeliversTheStandInsBytesAndCloseStopsThePlatformStream) {
  StartTicker();
  const int32_t seq = Open();
  ASSERT_GT(seq, 0);
  ASSERT_EQ(0, Opened(seq));
  const std::string request = server_->linesOf("cuRequestVideo").at(0);
  EXPECT_EQ("dev01$3", JournalField(request, "cameraid"));
  const auto setups = Requests(media_->journal(), "SETUP");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ("rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1?token=***", Field(setups[0], "url"));
  EXPECT_TRUE(Requests(media_->journal(), "DESCRIBE").empty());

  const size_t clipBytes = transit_test::ReadFile(vsav_).size();
  ASSERT_TRUE(media_->waitFor([&] { return sink_.snapshot().size() > 2 * clipBytes; }));
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA; }));

  // No block reaches the callback once CloseVideo has returned, although
  // the stand-in goes on sending until the connection closes.
  ASSERT_GT(real_->CloseVideo(seq), 0);
  const std::string got = sink_.snapshot();
  const int blocks = sink_.blockCount();
  const std::string sent = transit_test::ReadFile(vsav_);
  ASSERT_GE(sent.size(), got.size());
  EXPECT_TRUE(sent.compare(0, got.size(), got) == 0) << "delivered bytes are not what the stand-in sent";

  ASSERT_TRUE(WaitJournalCount("cuStopVideo", 1));
  const std::string stop = server_->linesOf("cuStopVideo").at(0);
  EXPECT_EQ("0", JournalField(stop, "planId"));
  EXPECT_FALSE(JournalField(stop, "session").empty());
  ASSERT_TRUE(media_->waitFor([&] {
    for (const auto& line : media_->journal())
      if (Field(line, "note") == "closed") return true;
    return false;
  }));
  EXPECT_TRUE(Requests(media_->journal(), "TEARDOWN").empty());
  EXPECT_EQ(blocks, sink_.blockCount());
  EXPECT_EQ(got.size(), sink_.snapshot().size());
}

TEST_F(LiveRoad, KeepAliveOptionsGoesOutAfterFortySecondsOfVirtualTime) {
  const int64_t beforeOpen = dsl::NowMonotonicMs();
  StartTicker();
  const int32_t seq = Open();
  ASSERT_EQ(0, Opened(seq));
  StopTicker();
  const int64_t playing = dsl::NowMonotonicMs();
  ASSERT_LT(playing - beforeOpen, kKeepAliveMs - 1000) << "the open took too long in virtual time";
  auto keepAlives = [&] { return Requests(media_->journal(), "OPTIONS").size(); };

  // Just before forty seconds after the earliest connect: nothing yet.
  clock_.advance(beforeOpen + kKeepAliveMs - kTickMs - dsl::NowMonotonicMs());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, keepAlives());
  // Then tick by tick (a thread that was busy during a jump waits from the
  // new time on): one OPTIONS * by forty seconds after the latest connect,
  // give or take the poll period and the answer's way back.
  const int64_t latest = playing + kKeepAliveMs + kGracePolls * kTickMs;
  while (keepAlives() == 0 && dsl::NowMonotonicMs() < latest) {
    clock_.advance(kTickMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(media_->waitFor([&] { return keepAlives() >= 1; }, std::chrono::milliseconds(500)))
      << "no keep-alive by " << latest - beforeOpen << " ms after the open";
  const std::string options = Requests(media_->journal(), "OPTIONS").at(0);
  EXPECT_EQ("*", Field(options, "url"));
  EXPECT_EQ("keep-alive", Field(options, "note"));
  EXPECT_TRUE(Field(options, "session").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, keepAlives());
  real_->CloseVideo(seq);
}

}  // namespace
}  // namespace VPSdk
