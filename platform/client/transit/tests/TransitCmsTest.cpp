// The live-view road end to end inside one SDK entity: the real-time facade,
// the transit module and the real CMS client against the stand-in central
// management server and the media stand-in on loopback.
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
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/RoadFixture.h"

namespace VPSdk {
namespace {

using ::cms_test::JournalField;
using cms_test::Event;
using transit_support::MediaSink;
using transit_support::OnMedia;
using transit_test::Field;
using transit_test::Requests;
using transit_test::StandIn;

constexpr int64_t kKeepAliveMs = 40000;
// Slack after the keep-alive deadline, counted in ticks of kTickMs, so that the upper bound
// follows the tick length if that changes.
constexpr int64_t kGracePolls = 20;
using transit_support::kMediaToken;
using transit_support::kTickMs;

class LiveRoad : public transit_support::RoadTest {
 protected:
  // This hides the base's static function, so the base has to be called by name. The facade's
  // maker is set to null only after the base teardown is through.
  static void TearDownTestSuite() {
    RoadTest::TearDownTestSuite();
    RegisterFacadeMaker(VPSDK_INTERFACE_REAL, nullptr);
  }

  // The media stand-in (taking the token), then the CMS stand-in handing out
  // its address and token, and a logged-in entity.
  void StartPeers(int32_t token = kMediaToken, std::vector<std::string> cmsArgs = {}) {
    // An ASSERT inside a helper leaves only that helper. The wrapper makes the caller return too,
    // so the CMS is not started after a failed media start.
    ASSERT_NO_FATAL_FAILURE(StartMedia(token));
    ASSERT_NO_FATAL_FAILURE(StartCms(token, std::move(cmsArgs)));
  }
  void StartMedia(int32_t token) { StartMediaWith(token, {"--pace", "200", "--loop"}); }
  // Hides the base's StartCms and calls it by name. The facade is fetched afterwards because it
  // comes from entity_; the cast gives null for a facade of another type, and the assertion stops
  // the test before real_ is used.
  void StartCms(int32_t token, std::vector<std::string> cmsArgs) {
    ASSERT_NO_FATAL_FAILURE(RoadTest::StartCms(token, std::move(cmsArgs)));
    real_ = dynamic_cast<IVPSDKReal*>(entity_->GetInterface(VPSDK_INTERFACE_REAL));
    ASSERT_NE(nullptr, real_);
  }
  // Blocks until the group request is answered with 0. Tests that open a camera of the device tree
  // call this first, so that the open finds the device's record.
  void LoadTree() {
    const int32_t seq = general_->GetGroup("001", 0, -1);
    const std::optional<Event> answer = Answer(seq);
    ASSERT_TRUE(answer);
    ASSERT_EQ(0, answer->retVal);
  }
  // Asks the platform for its media gateways (the CMS module keeps the first).
  void LoadGateways() {
    // A recorder of its own takes this answer, since the request goes straight to the CMS module
    // and not through a facade. Sequence 9100 is what ties the request to WaitAnswer.
    dsl::DRef<cms_test::Recorder> recorder(new cms_test::Recorder());
    ASSERT_EQ(0, recorder->Start());
    GetServerListMsg* body = nullptr;
    VPSDKMessagePtr msg = cms_test::Request(VPSDK_CMD_GET_SERVER_LIST, 9100, &body);
    // The body is filled in before Post, which hands the message over to the CMS module.
    body->m_serverType = VPSDK_SERVER_TYPE_MGW;
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    ASSERT_TRUE(recorder->WaitAnswer(9100));
  }

  // The open's answer code, or -99 when none came.
  int32_t Opened(int32_t sequence, int32_t type = VPSDK_CMD_OPEN_VIDEO) { return AnswerCode(sequence, type); }
  // Of the four parts of the id, the first and the last reach the platform: dev01$1$0$3 is
  // journalled as dev01$3.
  int32_t Open() { return real_->OpenVideo("dev01$1$0$3", 1, 3, 1, OnMedia, &sink_, 1, nullptr); }

  IVPSDKReal* real_ = nullptr;
};

TEST_F(LiveRoad, OpenDeliversTheStandInsBytesAndCloseStopsThePlatformStream) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  const int32_t seq = Open();
  ASSERT_GT(seq, 0);
  ASSERT_EQ(0, Opened(seq));
  // A missing request makes at(0) throw, which fails the test here instead of reading past an
  // empty list.
  const std::string request = server_->linesOf("cuRequestVideo").at(0);
  EXPECT_EQ("dev01$3", JournalField(request, "cameraid"));
  const auto setups = Requests(media_->journal(), "SETUP");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ("rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1?token=***", Field(setups[0], "url"));
  EXPECT_TRUE(Requests(media_->journal(), "DESCRIBE").empty());

  const size_t clipBytes = transit_test::ReadFile(vsav_).size();
  ASSERT_TRUE(media_->waitFor([&] { return sink_.snapshot().size() > 2 * clipBytes; }));
  // Many blocks have arrived by now, yet the first-data event must have been raised for the first
  // one alone.
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA; }));

  // No block reaches the callback once CloseVideo has returned, although
  // the stand-in goes on sending until the connection closes.
  ASSERT_GT(real_->CloseVideo(seq), 0);
  // Size and block count are taken right after CloseVideo returns. They are the baseline that the
  // last two checks compare with once the connection is known to be closed.
  const std::string got = sink_.snapshot();
  const int blocks = sink_.blockCount();
  const std::string sent = transit_test::ReadFile(vsav_);
  ASSERT_GE(sent.size(), got.size());
  // Only a prefix is compared, because the close may cut the stream while sent bytes are still on
  // their way.
  EXPECT_TRUE(sent.compare(0, got.size(), got) == 0) << "delivered bytes are not what the stand-in sent";

  EXPECT_TRUE(server_->linesOf("cuGetDevDms").empty());  // no tree record asks for it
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
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  // Taken before the ticker starts, so the connect surely lies between beforeOpen and playing.
  // With 1000 and 1500, the keep-alive falls due somewhere from 41000 to 41500.
  const int64_t beforeOpen = dsl::NowMonotonicMs();
  StartTicker();
  const int32_t seq = Open();
  ASSERT_EQ(0, Opened(seq));
  // From here on time moves only through clock_.advance, otherwise the ticker could run past the
  // deadline between two checks.
  StopTicker();
  const int64_t playing = dsl::NowMonotonicMs();
  // Keeps the jump below positive: an open that used up the forty seconds would leave no quiet
  // stretch to look at.
  ASSERT_LT(playing - beforeOpen, kKeepAliveMs - 1000) << "the open took too long in virtual time";
  auto keepAlives = [&] { return Requests(media_->journal(), "OPTIONS").size(); };

  // Just before forty seconds after the earliest connect: nothing yet.
  clock_.advance(beforeOpen + kKeepAliveMs - kTickMs - dsl::NowMonotonicMs());
  // Real time, not virtual: the threads need a moment to act on the jump, or a keep-alive sent too
  // early would go unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, keepAlives());
  // Then tick by tick (a thread that was busy during a jump waits from the
  // new time on): one OPTIONS * by forty seconds after the latest connect,
  // give or take the poll period and the answer's way back.
  const int64_t latest = playing + kKeepAliveMs + kGracePolls * kTickMs;
  // Ends at the first OPTIONS or at the latest deadline. The short real sleep lets the polling
  // threads see each tick before the next one.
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
  // The virtual clock stands still during this sleep, so no second period can elapse and a second
  // OPTIONS would be a repeat of the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, keepAlives());
  real_->CloseVideo(seq);
}

TEST_F(LiveRoad, OpenOfACameraOfTypeTwoAsksWhichServerServesItsDevice) {
  ASSERT_NO_FATAL_FAILURE(StartPeers(kMediaToken, {"--devices", "2", "--camera-type", "2"}));
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  // Loading the tree must not ask for the device's server by itself; that makes the later query
  // attributable to the open.
  EXPECT_TRUE(server_->linesOf("cuGetDevDms").empty());
  StartTicker();
  const int32_t seq = real_->OpenVideo("1000001$1$0$1", 1, 3, 1, OnMedia, &sink_, 0, nullptr);
  ASSERT_EQ(0, Opened(seq));
  ASSERT_TRUE(WaitJournalCount("cuGetDevDms", 1));
  EXPECT_EQ("1000001$1", JournalField(server_->linesOf("cuRequestVideo").at(0), "cameraid"));
  ASSERT_GT(real_->CloseVideo(seq), 0);
}

TEST_F(LiveRoad, ClosingAStreamAddressStopsThePlatformsStream) {
  ASSERT_NO_FATAL_FAILURE(StartPeers(kMediaToken, {"--devices", "2"}));
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  const int32_t seq = real_->GetStreamUrl("1000001$1$0$1", 1, 3, 1);
  ASSERT_EQ(0, Opened(seq, VPSDK_CMD_GET_STREAM_URL));
  // Having answered with the address, the platform's stream is left running. The stop goes out
  // only when CloseVideo gets the sequence number of the address request.
  EXPECT_TRUE(server_->linesOf("cuStopVideo").empty());
  ASSERT_GT(real_->CloseVideo(seq), 0);
  ASSERT_TRUE(WaitJournalCount("cuStopVideo", 1));
  EXPECT_NE("0", JournalField(server_->linesOf("cuStopVideo").at(0), "session"));
  EXPECT_TRUE(media_->journal().empty());  // an address only: nothing was opened
}

TEST_F(LiveRoad, ExternalStreamAddressIsBuiltFromTheServerAndGatewayPort) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  VPSDKExternalStreamParam plain;
  // Chosen for its escapes: the first and last parts give a@b$3, and in the query @ becomes %40
  // and $ becomes %24.
  BoundedCopy(plain.cameraId, "a@b$1$0$3");
  plain.substream = 1;
  // Copied before the vcs fields are set, so both cases share camera and substream and differ only
  // in the transcoding part. There codec 2 is written as mpeg4 and resolution 5 as CIF.
  VPSDKExternalStreamParam vcs = plain;
  vcs.usedvcs = 1;
  vcs.videoCodec = 2;
  vcs.resolution = 5;
  vcs.vcsfps = 25;
  vcs.vcsbps = 2048;
  const std::pair<const VPSDKExternalStreamParam*, std::string> cases[] = {
      {&plain, "rtsp://127.0.0.1:0/duv/monitor/param?cameraid=a%40b%243&substream=1&trackID=701"},
      {&vcs, "rtsp://127.0.0.1:0/duv/monitor/param?cameraid=a%40b%243&substream=1&vcsvideocodec=mpeg4"
             "&vcsresolution=CIF&vcsfps=25&vcsbps=2048&usedvcs=1&trackID=701"},
  };
  for (const auto& [param, url] : cases) {
    const int32_t seq = real_->GetExternalStreamUrl(param);
    const std::optional<Event> answer = Answer(seq);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->retVal);
    EXPECT_EQ(url, answer->text);
  }
}

TEST_F(LiveRoad, GatewayOpenWithoutAKnownGatewayAnswers71) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  // The tree is loaded but LoadGateways is not called, so the missing gateway is the one thing
  // that can stop this open. The empty media journal shows that no other road is tried.
  const int32_t seq = real_->OpenVideoMgw("1000001$1$0$1", 1, OnMedia, &sink_, 0, {}, {});
  ASSERT_EQ(kAnswerNoGateway, Opened(seq, VPSDK_CMD_OPEN_VIDEO_EX_MGW));
  EXPECT_TRUE(media_->journal().empty());
}

TEST_F(LiveRoad, GatewayOpenFollowsTheGatewaysRedirectToTheMediaServer) {
  // The media stand-in plays the gateway too: the gateway list names it, and
  // it redirects the first SETUP to its own live address. No platform
  // answer is involved, so the token is 0.
  ASSERT_NO_FATAL_FAILURE(StartMedia(0));
  // A writable array, because mkstemp replaces the six X characters in place.
  char path[] = "/tmp/live_road_scriptXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string script = R"({"servers": {"103": [{"Id": "mgw1", "TcpListenInfo": "127.0.0.1:)" +
                             std::to_string(media_->port()) + R"("}]}})";
  ASSERT_EQ(static_cast<ssize_t>(script.size()), write(fd, script.data(), script.size()));
  close(fd);
  ASSERT_NO_FATAL_FAILURE(StartCms(0, {"--script", path}));
  unlink(path);
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  ASSERT_NO_FATAL_FAILURE(LoadGateways());
  ASSERT_TRUE(media_->command("redirect " + MediaUrl()));

  StartTicker();
  const int32_t seq = real_->OpenVideoMgw("1000001$1$0$1", 1, OnMedia, &sink_, 0, {}, {});
  ASSERT_EQ(0, Opened(seq, VPSDK_CMD_OPEN_VIDEO_EX_MGW));
  const auto setups = Requests(media_->journal(), "SETUP");
  // Two SETUPs for one open: the first goes to the gateway address with the camera in its query
  // and gets 302, the second goes to the redirect's target and gets 200.
  ASSERT_EQ(2u, setups.size());
  EXPECT_EQ("rtsp://127.0.0.1:" + std::to_string(media_->port()) +
                "/duv/monitor/param?cameraid=1000001%241&substream=1&token=***&trackID=",
            Field(setups[0], "url"));
  EXPECT_EQ("302", Field(setups[0], "status"));
  EXPECT_EQ(MediaUrl() + "?token=***", Field(setups[1], "url"));
  EXPECT_EQ("200", Field(setups[1], "status"));
  ASSERT_TRUE(media_->waitFor([&] { return sink_.snapshot().size() > 10000; }));
  // The gateway road bypasses the platform's video request altogether.
  EXPECT_TRUE(server_->linesOf("cuRequestVideo").empty());
  ASSERT_GT(real_->CloseVideo(seq), 0);
}

}  // namespace
}  // namespace VPSdk
