// The real-time open road of the transit module against the media stand-in
// (tools/media_server) on loopback: the central-management side is a small
// module of this test that answers the open with the stand-in's address.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"
#include "platform/dsl/DClock.h"

namespace VPSdk {
namespace {

using transit_test::Field;
using transit_test::Requests;
using transit_test::StandIn;
using namespace transit_support;

class TransitRoad : public ::testing::Test {
 protected:
  // One clip for every test of the suite.
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    vsav_ = transit_test::TempPath("transit_vsav");
    transit_ = dsl::MakeRef<TransitModule>(nullptr);
    cms_->transit = transit_.get();
    transit_->SetCmsTarget(cms_.get());
    transit_->SetCallbackTarget(collector_.get());
    cms_->Start();
    collector_->Start();
    transit_->Start();
  }
  void TearDown() override {
    transit_->Stop();
    cms_->Stop();
    collector_->Stop();
    media_.reset();
    unlink(vsav_.c_str());
  }

  void StartMedia(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--h264", clip_, "--token", std::to_string(kToken), "--vsav-out", vsav_,
                                     "--control", "--lifetime", "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    media_ = std::make_unique<StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(media_->port(), 0);
    cms_->url = "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1";
  }

  // Posts an open as the real-time facade would; its sequence.
  int32_t Open(int32_t transport, int32_t sequence) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
    auto* b = msg->Body<OpenVideoExMsg>();
    b->m_sequence = sequence;
    b->m_msgKind = VPSDK_MSG_REQUEST;
    std::snprintf(b->m_cameraId, kChannelIdLen, "%s", "dev01$1$0$3");
    b->m_noCheck = 1;
    b->m_streamType = 1;
    b->m_mediaType = 3;
    b->m_transportType = transport;
    b->m_mediaCallback = &OnMedia;
    b->m_userData = &sink_;
    msg->Post(transit_.get(), collector_.get(), 0);
    return sequence;
  }

  // The stand-in has sent its whole clip and the callback has had every byte.
  bool WholeClipArrived() {
    return collector_->waitFor([&] {
      bool done = false;
      for (const auto& l : media_->journal()) done |= Field(l, "note") == "clip sent";
      return done && sink_.snapshot().size() == transit_test::ReadFile(vsav_).size();
    });
  }

  // Posts a play of a given address (the media stand-in's) under a play id.
  int32_t PlayUrl(int32_t sequence, int32_t playId, int32_t token = kToken) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PLAY_RTSP_URL);
    auto* b = msg->Body<PlayRtspUrlMsg>();
    b->m_sequence = sequence;
    b->m_msgKind = VPSDK_MSG_REQUEST;
    b->m_ids[1] = playId;
    std::snprintf(b->m_url, sizeof b->m_url, "%s", cms_->url.c_str());
    b->m_token = token;
    b->m_mediaCallback = &OnMedia;
    b->m_userData = &sink_;
    msg->Post(transit_.get(), collector_.get(), 0);
    return sequence;
  }
  int32_t TeardownUrl(int32_t sequence, int32_t playId) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_TEARDOWN_RTSP_URL);
    auto* b = msg->Body<TeardownRtspUrlMsg>();
    b->m_sequence = sequence;
    b->m_msgKind = VPSDK_MSG_REQUEST;
    b->m_ids[1] = playId;
    msg->Post(transit_.get(), collector_.get(), 0);
    return sequence;
  }
  bool MediaClosed() {
    return media_->waitFor([&] {
      for (const auto& l : media_->journal())
        if (Field(l, "note") == "closed") return true;
      return false;
    });
  }

  void Close(int32_t sessionId) {
    if (auto s = transit_->GetRealSession(sessionId)) s->SetStatus(MEDIA_SESS_STATUS_CLOSING);
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_CLOSE_VIDEO);
    msg->GetInnerMsg()->m_sequence = sessionId + 1;
    msg->Body<CloseVideoExMsg>()->m_sessionId = sessionId;
    msg->Post(transit_.get(), collector_.get(), 0);
  }

  static inline std::string clip_;
  std::string vsav_;
  dsl::DRef<FakeCms> cms_ = dsl::MakeRef<FakeCms>();
  dsl::DRef<Collector> collector_ = dsl::MakeRef<Collector>();
  dsl::DRef<TransitModule> transit_;
  std::unique_ptr<StandIn> media_;
  MediaSink sink_;
};

TEST_F(TransitRoad, InterleavedOpenAnswersAfterPlayAndDeliversTheStandInsBytes) {
  StartMedia({"--pace", "0"});
  const int32_t seq = Open(1, 1001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  const auto journal = media_->journal();
  EXPECT_TRUE(Requests(journal, "DESCRIBE").empty());
  const auto setups = Requests(journal, "SETUP");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(Field(setups[0], "url"), cms_->url + "?token=***");
  EXPECT_EQ(Field(setups[0], "transport"), "RTP/AVP/TCP; interleaved=0-1;playmode=playback");
  const auto plays = Requests(journal, "PLAY");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(Field(plays[0], "session").find(';'), std::string::npos);
  EXPECT_EQ(Field(plays[0], "status"), "200");
  ASSERT_TRUE(WholeClipArrived());
  EXPECT_EQ(sink_.snapshot(), transit_test::ReadFile(vsav_));
  EXPECT_EQ(collector_->count(VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA, VPSDK_MSG_NOTIFY), 1);

  const int blocksBefore = sink_.blockCount();
  Close(seq);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_CLOSE_VIDEO, seq + 1), 0);
  EXPECT_EQ(sink_.blockCount(), blocksBefore);
  ASSERT_TRUE(collector_->waitFor([&] { return cms_->stops.load() == 1; }));
  EXPECT_EQ(cms_->lastStop.load(), kPlatformSession);
  ASSERT_TRUE(MediaClosed());
  EXPECT_TRUE(Requests(media_->journal(), "TEARDOWN").empty());
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  EXPECT_EQ(transit_->RtspModuleCount(), 0u);
}

TEST_F(TransitRoad, GarbageBetweenFramesIsSkipped) {
  StartMedia({"--pace", "50"});
  ASSERT_TRUE(media_->command("garbage"));
  const int32_t seq = Open(1, 2001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  ASSERT_TRUE(WholeClipArrived());
  EXPECT_EQ(sink_.snapshot(), transit_test::ReadFile(vsav_));
  Close(seq);
}

TEST_F(TransitRoad, ImpossibleFrameLengthEndsTheStreamWithADisconnectNotice) {
  StartMedia({"--pace", "25", "--loop"});
  const int32_t seq = Open(1, 3001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  ASSERT_TRUE(media_->command("badlength"));
  ASSERT_TRUE(collector_->waitFor([&] { return collector_->count(VPSDK_CMD_VIDEO_RTSP_DISCONNECT, 2) == 1; }));
  for (const auto& s : collector_->seen())
    if (s.type == VPSDK_CMD_VIDEO_RTSP_DISCONNECT) {
      EXPECT_EQ(s.session, seq);
      EXPECT_EQ(s.mediaType, VPSDK_MEDIA_TYPE_REAL);
    }
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  // The stop goes to the platform on its own connection: the stand-in may
  // count it after the notice has reached the application.
  EXPECT_TRUE(collector_->waitFor([&] { return cms_->stops.load() == 1; }));
}

TEST_F(TransitRoad, RefusedSetupAnswersTheRtspStatus) {
  StartMedia();
  ASSERT_TRUE(media_->command("refuse 454"));
  const int32_t seq = Open(1, 4001);
  EXPECT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), kRtspRefusalBase + 454);
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  EXPECT_EQ(transit_->RtspModuleCount(), 0u);
}

// The caller closes a stream whose SETUP the media server took in and never
// answers: the stream's RTSP module goes with its connection, and the open
// hears at once that its session is gone, not at its time-out.
TEST_F(TransitRoad, AnOpenWhoseStreamIsClosedUnderItsSetupIsAnsweredAtOnce) {
  StartMedia({"--pace", "0"});
  ASSERT_TRUE(media_->command("silent"));
  const int32_t seq = Open(1, 4050);
  ASSERT_TRUE(media_->waitFor([&] {
    for (const auto& l : media_->journal())
      if (Field(l, "note") == "silent") return true;
    return false;
  })) << "the SETUP reached the media server";
  Close(seq);
  EXPECT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), kAnswerSessionGone);
  EXPECT_TRUE(collector_->waitFor([&] { return transit_->RtspModuleCount() == 0; })) << "the module stayed";
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
}

TEST_F(TransitRoad, ForgedContentLengthRefusesTheOpenAndFreesItsModule) {
  // The media server answers SETUP with a Content-Length no message can have
  // and no body: the open is answered with the closed connection's refusal
  // (well before any time-out), its session and RTSP module are gone at once,
  // and the next open on the same server plays.
  StartMedia({"--pace", "50", "--loop"});
  int32_t sequence = 4100;
  size_t commands = 0;
  auto commandsTaken = [&] {
    size_t n = 0;
    for (const auto& l : media_->journal()) n += Field(l, "note") == "control";
    return n;
  };
  for (const char* length : {"18446744073709551617", "99999999999999999999"}) {
    for (int32_t transport : {0, 1}) {
      SCOPED_TRACE(std::string(length) + " over transport " + std::to_string(transport));
      ASSERT_TRUE(media_->command(std::string("forgelength ") + length));
      // The stand-in reads its commands beside its connections: open only
      // once it has taken this one.
      ++commands;
      ASSERT_TRUE(media_->waitFor([&] { return commandsTaken() == commands; })) << "the command was not taken";
      const int32_t refused = Open(transport, sequence += 10);
      EXPECT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, refused), kRtspConnectionClosed);
      EXPECT_TRUE(collector_->waitFor([&] { return transit_->RtspModuleCount() == 0; })) << "the module stayed";
      EXPECT_EQ(transit_->RealSessionCount(), 0u);

      const int32_t played = Open(transport, sequence += 10);
      ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, played), 0);
      const size_t before = sink_.snapshot().size();
      EXPECT_TRUE(collector_->waitFor([&] { return sink_.snapshot().size() > before; })) << "no pictures after";
      Close(played);
      ASSERT_TRUE(collector_->waitFor([&] { return transit_->RtspModuleCount() == 0; }));
    }
  }
}

TEST_F(TransitRoad, UdpDeliversInOrderAfterTheReorderWindowAndIgnoresAForeignSender) {
  ResetRtpPortForTest();
  StartMedia({"--pace", "200", "--loop"});
  ASSERT_TRUE(media_->command("foreign"));
  const int32_t seq = Open(0, 5001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  const auto setups = Requests(media_->journal(), "SETUP");
  ASSERT_EQ(setups.size(), 1u);
  const std::string transport = Field(setups[0], "transport");
  EXPECT_EQ(transport.rfind("RTP/AVP/UDP;unicast;client_port=", 0), 0u) << transport;
  EXPECT_NE(transport.find(";playmode=playback"), std::string::npos);
  ASSERT_TRUE(collector_->waitFor([&] { return sink_.snapshot().size() > 100000; }));
  const std::string got = sink_.snapshot();
  const std::string sent = transit_test::ReadFile(vsav_);
  ASSERT_GE(sent.size(), got.size());
  EXPECT_TRUE(sent.compare(0, got.size(), got) == 0) << "delivered bytes are not the sent prefix";
  EXPECT_EQ(got.find("FOREIGN-SENDER"), std::string::npos);
  Close(seq);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_CLOSE_VIDEO, seq + 1), 0);
}

TEST_F(TransitRoad, ASecondPlatformAnswerNeverReachesTheCaller) {
  StartMedia({"--pace", "25", "--loop"});
  const int32_t seq = Open(1, 6001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  VPSDKMessagePtr dup = NewMessage(VPSDK_CMD_OPEN_VIDEO);
  dup->GetInnerMsg()->m_sequence = seq;
  dup->Post(cms_.get(), collector_.get(), 0);
  ASSERT_TRUE(collector_->waitFor([&] { return cms_->stops.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(collector_->count(VPSDK_CMD_OPEN_VIDEO, VPSDK_MSG_RESPONSE), 1);
}

// The central client's refusal of a played address (no push under the id).
constexpr int32_t kUnknownPlayId = 16;

TEST_F(TransitRoad, PlayedAddressStreamsUntilItsPlayIdIsTornDown) {
  StartMedia({"--pace", "0"});
  const int32_t seq = PlayUrl(7001, 5);
  // Answered once the PLAY succeeded and the CMS client has had the request.
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_PLAY_RTSP_URL, seq), 0);
  EXPECT_EQ(cms_->forwarded(), std::vector<int32_t>{VPSDK_CMD_PLAY_RTSP_URL});
  const auto journal = media_->journal();
  EXPECT_TRUE(Requests(journal, "DESCRIBE").empty());
  const auto setups = Requests(journal, "SETUP");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(Field(setups[0], "url"), cms_->url + "?token=***");
  EXPECT_EQ(Field(setups[0], "transport"), "RTP/AVP/TCP; interleaved=0-1;playmode=playback");
  ASSERT_EQ(Requests(journal, "PLAY").size(), 1u);
  ASSERT_TRUE(WholeClipArrived());
  EXPECT_EQ(sink_.snapshot(), transit_test::ReadFile(vsav_));
  ASSERT_TRUE(transit_->GetRealSession(seq));

  const int blocksBefore = sink_.blockCount();
  const int32_t down = TeardownUrl(7002, 5);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_TEARDOWN_RTSP_URL, down), 0);
  EXPECT_EQ(sink_.blockCount(), blocksBefore);
  EXPECT_EQ(cms_->forwarded(), (std::vector<int32_t>{VPSDK_CMD_PLAY_RTSP_URL, VPSDK_CMD_TEARDOWN_RTSP_URL}));
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  EXPECT_EQ(transit_->RtspModuleCount(), 0u);
  ASSERT_TRUE(MediaClosed());
  EXPECT_TRUE(Requests(media_->journal(), "TEARDOWN").empty());
  EXPECT_EQ(cms_->stops.load(), 0);  // the platform never opened this stream
}

TEST_F(TransitRoad, RefusedPlayOfAnAddressAnswersTheStatusAndForgetsThePlayId) {
  StartMedia({"--pace", "25", "--loop"});
  ASSERT_TRUE(media_->command("refuse 454"));
  const int32_t refused = PlayUrl(8001, 9);
  EXPECT_EQ(collector_->answerOf(VPSDK_CMD_PLAY_RTSP_URL, refused), kRtspRefusalBase + 454);
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  EXPECT_EQ(transit_->RtspModuleCount(), 0u);
  EXPECT_TRUE(cms_->forwarded().empty());

  // The play id is free again (the refusal was for one request only): a
  // later play under it is the one a teardown ends.
  const int32_t played = PlayUrl(8002, 9);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_PLAY_RTSP_URL, played), 0);
  ASSERT_TRUE(collector_->waitFor([&] { return sink_.blockCount() > 0; }));
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_TEARDOWN_RTSP_URL, TeardownUrl(8003, 9)), 0);
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  // An unknown play id changes nothing and is still answered.
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_TEARDOWN_RTSP_URL, TeardownUrl(8004, 9)), 0);
}

TEST_F(TransitRoad, APlayTheCentralClientRefusesEndsItsStreamAndAnswersTheRefusal) {
  StartMedia({"--pace", "25", "--loop"});
  cms_->forwardAnswer = kUnknownPlayId;
  const int32_t refused = PlayUrl(9001, 4);
  EXPECT_EQ(collector_->answerOf(VPSDK_CMD_PLAY_RTSP_URL, refused), kUnknownPlayId);
  EXPECT_EQ(transit_->RealSessionCount(), 0u);
  EXPECT_EQ(transit_->RtspModuleCount(), 0u);
  // Its play id is forgotten: a teardown of it ends nothing more.
  cms_->forwardAnswer = 0;
  EXPECT_EQ(collector_->answerOf(VPSDK_CMD_TEARDOWN_RTSP_URL, TeardownUrl(9002, 4)), 0);
}

}  // namespace
}  // namespace VPSdk
