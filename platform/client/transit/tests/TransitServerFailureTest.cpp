// A failed server pushed by the platform, end to end inside one SDK entity:
// the real CMS client against the stand-in central management server, the
// transit module, and two media stand-ins. On the failing one run a live
// view, a playback, a talk and a broadcast to two devices; on the healthy
// one a talk opened last. Whichever failure the platform pushes (a media
// server's or a storage server's), every session on the failed server ends
// with its own notice and its modules go, and the captured audio still
// reaches the healthy talk.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/transit/tests/RoadFixture.h"

namespace VPSdk {
namespace {

using cms_test::Event;
using transit_support::kMediaToken;
using transit_support::MediaSink;
using transit_support::OnMedia;

// The same camera id is used for every session opened by the test except the broadcast, so its
// talks can only be told apart by sequence. The playback's notice must also bring this id back as
// its text.
constexpr const char* kFailureCamera = "dev01$1$0$3";
constexpr int32_t kFailureAlaw = 0;
constexpr int32_t kFailureBits = 16;
constexpr int32_t kFailureRate = 8000;
constexpr size_t kLiveBytesWanted = 20000;

// A failure the platform pushes, naming the failed server's address.
struct Failure {
  // Also the suffix of the test's name, through the generator at the instantiation, so it must be
  // unique and hold only letters and digits.
  const char* what;
  int code;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Failure.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Failure& f, std::ostream* out) { *out << f.what << " (code " << f.code << ")"; }

class ServerFailure : public transit_support::RoadTest, public ::testing::WithParamInterface<Failure> {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    talkInFailing_ = transit_test::TempPath("failing_talk_in");
    talkInHealthy_ = transit_test::TempPath("healthy_talk_in");
  }
  // Mounts that never received audio have no file. Their unlink just fails and the result is
  // ignored, so the full list can be tried for both prefixes.
  void TearDown() override {
    RoadTest::TearDown();
    healthy_.reset();
    for (const std::string& prefix : {talkInFailing_, talkInHealthy_})
      for (const char* mount : {"_talk_1", "_broadcast_1", "_broadcast_2"}) unlink((prefix + mount).c_str());
  }

  // The failing media server comes first because MediaUrl needs its address for the commands
  // below. A fatal assertion leaves only this helper, so the caller has to wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void StartPeers() {
    ASSERT_NO_FATAL_FAILURE(StartMediaWith(kMediaToken, {"--talk-in", talkInFailing_, "--loop", "--pace", "200"}));
    // Takes the same token as the failing server, since StartTalkAt announces kMediaToken for
    // either one. Both talks use /talk/1, so a separate --talk-in prefix keeps their audio in
    // different files.
    healthy_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kMediaToken), "--talk-in",
                                 talkInHealthy_, "--control", "--lifetime", "120"});
    ASSERT_GT(healthy_->port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartCms(kMediaToken, {}));
    ASSERT_TRUE(server_->command("playback " + MediaUrl("/playback/1")));
    ASSERT_TRUE(server_->command("broadcast " + BroadcastDevices(2)));
    real_ = dynamic_cast<IVPSDKReal*>(entity_->GetInterface(VPSDK_INTERFACE_REAL));
    playback_ = dynamic_cast<IVPSDKPlayback*>(entity_->GetInterface(VPSDK_INTERFACE_PLAYBACK));
    talk_ = dynamic_cast<IVPSDKTalk*>(entity_->GetInterface(VPSDK_INTERFACE_TALK));
    transit_ = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
    ASSERT_TRUE(real_ && playback_ && talk_ && transit_);
    ASSERT_EQ(0, talk_->GetAudioSendFunc(&send_, &param_));
    // A talk's stop is answered only after a pause of virtual time, so the clock has to keep
    // moving for the StopTalk that ends the test.
    StartTicker();
  }
  std::string HealthyUrl(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(healthy_->port()) + path;
  }
  // The address is set on the central server and not passed to StartTalk, so it must be in place
  // before the call. Wait for one talk's answer before starting the next, or the first could be
  // given the second's address.
  int32_t StartTalkAt(const std::string& url, MediaSink* sink) {
    if (!server_->command("media " + url + " " + std::to_string(kMediaToken))) return -1;
    return talk_->StartTalk(kFailureCamera, 1, kFailureAlaw, kFailureBits, kFailureRate, 1, OnMedia, sink, 0, 0);
  }
  int32_t StartPlayback(MediaSink* sink) {
    PlaybackFileInfo info;
    InitPlaybackParam(&info);
    BoundedCopy(info.fileName, "rec0001.vsav");
    BoundedCopy(info.diskId, "disk-1");
    return playback_->StartPlaybackByFileInfo(kFailureCamera, &info, OnMedia, sink, 1, 1, 0, 0);
  }
  // The block names no session: the one send function serves whichever talks and broadcasts are
  // playing.
  int32_t Send(const std::string& block) {
    return send_(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()), &param_);
  }
  // A sequence of 0 matches any session. This counts what has arrived so far and does not wait, so
  // call it after the waits for the expected notices.
  size_t NoticesOf(int32_t type, int32_t sequence) {
    return CountEvents([type, sequence](const Event& e) {
      return e.type == type && e.kind == VPSDK_MSG_NOTIFY && (sequence == 0 || e.sequence == sequence);
    });
  }

  std::string talkInFailing_, talkInHealthy_;
  std::unique_ptr<transit_test::StandIn> healthy_;
  IVPSDKReal* real_ = nullptr;
  IVPSDKPlayback* playback_ = nullptr;
  IVPSDKTalk* talk_ = nullptr;
  TransitModule* transit_ = nullptr;
  VPSDKAudioSendFunc send_ = nullptr;
  tagAudioUserParam param_;
};

TEST_P(ServerFailure, EndsEverySessionOnTheServerAndTheHealthyTalkStillSends) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  MediaSink live, recorded, talked, broadcastBack, healthyBack;
  const int32_t liveSeq = real_->OpenVideo(kFailureCamera, 1, 3, 1, OnMedia, &live, 1, nullptr);
  ASSERT_EQ(0, AnswerCode(liveSeq, VPSDK_CMD_OPEN_VIDEO));
  const int32_t playbackSeq = StartPlayback(&recorded);
  ASSERT_EQ(0, AnswerCode(playbackSeq, VPSDK_CMD_START_PB_BY_FILE));
  const int32_t talkSeq = StartTalkAt(MediaUrl("/talk/1"), &talked);
  ASSERT_EQ(0, AnswerCode(talkSeq, VPSDK_CMD_START_TALK));
  const int32_t broadcastSeq =
      talk_->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{"Devs":2}})", OnMedia, &broadcastBack);
  ASSERT_EQ(0, AnswerCode(broadcastSeq, VPSDK_CMD_START_BROADCAST));
  // Opened last: the healthy talk comes after the others in id order.
  const int32_t healthySeq = StartTalkAt(HealthyUrl("/talk/1"), &healthyBack);
  ASSERT_EQ(0, AnswerCode(healthySeq, VPSDK_CMD_START_TALK));
  ASSERT_TRUE(media_->waitFor([&] { return live.snapshot().size() >= kLiveBytesWanted; })) << "the live view";
  ASSERT_EQ(6u, transit_->RtspModuleCount()) << "live, playback, talk, two broadcast devices, healthy talk";

  // 320 bytes are 20 ms of 16-bit audio at 8000 Hz. The second block uses another fill byte, so
  // the final comparison can tell the two apart.
  const std::string before(320, '\x21');
  ASSERT_EQ(0, Send(before));
  ASSERT_TRUE(healthy_->waitFor([&] {
    return transit_test::ReadFile(talkInHealthy_ + "_talk_1").size() >= before.size();
  })) << "the healthy talk did not send before the failure";

  const Failure failure = GetParam();
  // The pushed address has the live view's path, yet the playback, talk and broadcast must end
  // too: sessions are matched by server, not by full address.
  ASSERT_TRUE(server_->command("push cuFunMessage code=" + std::to_string(failure.code) +
                              "&fromtype=0&totype=0&param1=0&param2=0&msg1=" + MediaUrl("/live/1") + "&msg2="));

  // One notice per session on the failed server, each of its own kind.
  ASSERT_TRUE(server_->waitFor([&] { return transit_->RtspModuleCount() == 1; }))
      << transit_->RtspModuleCount() << " modules are left";
  EXPECT_TRUE(WaitCount([](const Event& e) {
    return e.type == VPSDK_CMD_VIDEO_EXPECTION && e.kind == VPSDK_MSG_NOTIFY;
  }, 1)) << "the live view's notice";
  // This notice carries its session in the value, whereas talk notices carry theirs in the
  // sequence.
  EXPECT_TRUE(WaitCount([&](const Event& e) {
    return e.type == VPSDK_CMD_SS_EXPECTION && e.kind == VPSDK_MSG_NOTIFY && e.value == playbackSeq &&
           e.text == kFailureCamera;
  }, 1)) << "the playback's notice";
  for (int32_t seq : {talkSeq, broadcastSeq}) {
    EXPECT_TRUE(WaitCount([seq](const Event& e) {
      return e.type == VPSDK_CMD_TALK_EXPECTION && e.kind == VPSDK_MSG_NOTIFY && e.sequence == seq;
    }, 1)) << "the notice of talk or broadcast " << seq;
  }
  EXPECT_EQ(1u, NoticesOf(VPSDK_CMD_VIDEO_EXPECTION, 0));
  EXPECT_EQ(1u, NoticesOf(VPSDK_CMD_SS_EXPECTION, 0));
  // The broadcast has two modules but is one session, so three failed talk modules give two
  // notices.
  EXPECT_EQ(2u, NoticesOf(VPSDK_CMD_TALK_EXPECTION, 0)) << "the healthy talk has none";
  EXPECT_FALSE(transit_->GetRealSession(liveSeq));
  EXPECT_FALSE(transit_->GetPlaybackSession(playbackSeq));
  EXPECT_FALSE(transit_->GetTalkSession(talkSeq));
  EXPECT_FALSE(transit_->GetTalkSession(broadcastSeq));
  EXPECT_TRUE(transit_->GetTalkSession(healthySeq));

  // The captured audio still reaches the healthy talk.
  const std::string after(320, '\x42');
  EXPECT_EQ(0, Send(after));
  // A send returns 0 even when nothing plays, so only the file proves delivery. It must hold
  // exactly 640 bytes, the first block and then the second, with nothing lost or repeated.
  EXPECT_TRUE(healthy_->waitFor([&] {
    return transit_test::ReadFile(talkInHealthy_ + "_talk_1") == before + after;
  })) << transit_test::ReadFile(talkInHealthy_ + "_talk_1").size() << " bytes reached the healthy talk";
  // An unknown session would be answered with an error, so 0 also shows that the healthy talk
  // outlived the failure.
  EXPECT_EQ(0, AnswerCode(talk_->StopTalk(kFailureCamera, 1, healthySeq), VPSDK_CMD_STOP_TALK));
}

// Each failure code runs the whole scenario with a fresh fixture, and both must have the same
// outcome.
INSTANTIATE_TEST_SUITE_P(Pushed, ServerFailure,
                         ::testing::Values(Failure{"MediaServer", 72}, Failure{"StorageServer", 73}),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace VPSdk
