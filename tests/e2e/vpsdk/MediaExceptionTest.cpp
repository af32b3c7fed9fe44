// The media roads when a media server fails, end to end through one handle
// (entity, central-management client, transit, RTSP modules) against the
// central and media stand-ins: a media stand-in killed under a live view,
// and under a talk, ends that session with one result-70 event for it, and a
// later open or talk on the restarted server streams; the platform's pushed
// media-server failure (code 72) ends the live view and the talk on that
// server, each with its exception notice, and a later talk sends again;
// live pause and resume reach the media stand-in; an open whose stream goes
// to a destination sends it there and answers with the server's port, ssrc
// and source. Real time on loopback; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/vpsdk/PDLLTranslate.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using VPSdk::VPSDKCBMessage;

constexpr int kExceptionMediaToken = 83;
constexpr int kMediaServerFailed = 72;  // the platform's pushed code
constexpr int kTalkType = 1;
// For a live view this is a running total to reach, and after a resume it is the growth wanted
// beyond the count taken at the pause.
constexpr size_t kBytesWanted = 20000;
constexpr size_t kDatagramsWanted = 20;

// What the handle's callback module handed to the live and talk callbacks.
struct Seen {
  int32_t type = 0, kind = 0, sequence = 0, result = 0;
  // noticeKind starts at -1 because 0 is a value the tests expect, so a notice whose kind was
  // never filled in cannot pass for one.
  int32_t session = 0, mediaType = 0, noticeKind = -1, talkType = 0, serverPort = 0;
  std::string camera, ssrc, source;
};

// Collects events from the callback side while the test body polls. Everything goes through one
// mutex, and readers get copies, so no test holds a reference into the growing vector.
class Recorder {
 public:
  // Copies the needed fields into a Seen, so nothing keeps a pointer to the body after the
  // callback returns. A null body is skipped. The casts are separate tests rather than a switch on
  // the command: fields of a body type that does not match keep their defaults.
  static int32_t On(int32_t, VPSDKCBMessage* body, void* user) {
    if (body == nullptr) return 0;
    Seen s;
    s.type = body->m_cmd;
    s.kind = body->m_msgKind;
    s.sequence = body->m_sequence;
    s.result = body->m_retVal;
    if (auto* n = dynamic_cast<VPSdk::SessionNotfiyMsg*>(body)) {
      s.session = n->m_session;
      s.mediaType = n->m_mediaType;
    }
    if (auto* e = dynamic_cast<VPSdk::VideoExpctionMsg*>(body)) {
      s.noticeKind = e->m_noticeKind;
      s.session = e->m_sessionId;
      s.camera = e->m_cameraId;
    }
    if (auto* e = dynamic_cast<VPSdk::TalkExpctionMsg*>(body)) {
      s.noticeKind = e->m_noticeKind;
      s.session = e->m_sessionId;
      s.camera = e->m_cameraId;
      s.talkType = e->m_talkType;
    }
    if (auto* o = dynamic_cast<VPSdk::OpenVideoMsg*>(body)) {
      s.ssrc = o->m_ssrc;
      s.source = o->m_sourceAddr;
      s.serverPort = o->m_serverRtpPort;
    }
    auto* self = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->seen_.push_back(s);
    return 0;
  }
  // Takes the lock itself and returns a copy. AnswerOf and DisconnectsOf are built on it and
  // therefore must not hold the mutex when they call it, since std::mutex is not recursive.
  std::vector<Seen> Of(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Seen> out;
    for (const Seen& s : seen_)
      if (s.type == type) out.push_back(s);
    return out;
  }
  // The answer of a sequence, waiting for it.
  bool AnswerOf(int32_t type, int32_t sequence, Seen* out) {
    // The kind is checked along with the sequence, so another event of the same type and sequence
    // is not taken for the answer. On a time-out *out is left as it was, so callers assert the
    // result before reading it.
    return Eventually([&] {
      for (const Seen& s : Of(type))
        if (s.kind == VPSdk::VPSDK_MSG_RESPONSE && s.sequence == sequence) {
          *out = s;
          return true;
        }
      return false;
    });
  }
  // The disconnect notices of a session.
  size_t DisconnectsOf(int32_t session) {
    size_t n = 0;
    for (const Seen& s : Of(VPSdk::VPSDK_CMD_VIDEO_RTSP_DISCONNECT)) n += s.session == session ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Atomic because the stream callbacks add to it while the test body polls it without a lock.
struct Bytes {
  std::atomic<size_t> total{0};
};

int OnLive(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t length, void* user) {
  static_cast<Bytes*>(user)->total += static_cast<size_t>(length);
  return 0;
}

int OnTalkAudio(int, int, int, const char*, int, char*, int length, void* user) {
  static_cast<Bytes*>(user)->total += static_cast<size_t>(length);
  return 0;
}

// The status a journaled request was answered with (-1 when none).
int Status(const std::string& line) {
  // A line that does not parse, or whose status is missing or not an integer, gives -1, so the
  // caller's comparison with 200 fails with a readable value. The value is looked at only once
  // parsing has succeeded.
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr) || !value["status"].isInt()) return -1;
  return value["status"].asInt();
}

class MediaException : public Stage {
 protected:
  // The clip is made once and shared by all tests of the suite. A failure shows as an empty path,
  // which SetUp turns into a failure of each test.
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    talkIn_ = transit_test::TempPath("media_exception_talk");
    ASSERT_NO_FATAL_FAILURE(StartMedia(0));
    ASSERT_NO_FATAL_FAILURE(
        StartCms({"--media-url", MediaUrl("/live/1"), "--media-token", std::to_string(kExceptionMediaToken)}));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
    entity_ = client_->Entity();
    real_ = dynamic_cast<VPSdk::IVPSDKReal*>(client_->Interface(VPSdk::VPSDK_INTERFACE_REAL));
    ASSERT_NE(nullptr, real_);
    transit_ = dynamic_cast<VPSdk::TransitModule*>(entity_->GetTransitModule());
    ASSERT_NE(nullptr, transit_);
    // The same recorder is registered under both interfaces, so live and talk events land in one
    // list and are told apart by their type.
    for (int32_t number : {VPSdk::VPSDK_INTERFACE_REAL, VPSdk::VPSDK_INTERFACE_TALK})
      ASSERT_EQ(0, entity_->GetMsgCallbackModule()->AddCallbackInfo(number, &Recorder::On, &recorder_));
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so entity_ may still
    // be null here.
    if (entity_ != nullptr) {
      for (int32_t number : {VPSdk::VPSDK_INTERFACE_REAL, VPSdk::VPSDK_INTERFACE_TALK})
        entity_->GetMsgCallbackModule()->DelCallbackInfo(number, &Recorder::On, &recorder_);
    }
    // entity_ was reached through client_, so the callbacks are taken off before this reference is
    // dropped.
    client_.reset();
    Stage::TearDown();
    media_.reset();
    unlink((talkIn_ + "_talk_1").c_str());
    unlink((talkIn_ + "_talk_2").c_str());
  }

  // The media stand-in, its live mount looping the clip; on `port` when given.
  void StartMedia(int port) {
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kExceptionMediaToken), "--loop", "--talk-in",
                                 talkIn_, "--port", std::to_string(port), "--lifetime", "120", "--control"});
    ASSERT_GT(media_->port(), 0);
    if (port != 0) ASSERT_EQ(port, media_->port());
  }
  std::string MediaUrl(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + path;
  }
  // What the central stand-in hands out for the next stream.
  void NextStreamAt(const std::string& path) {
    // Has to come before the request it is meant for. Without it the URL from SetUp, /live/1,
    // stands, so each talk is preceded by a call naming a /talk mount.
    ASSERT_TRUE(cms_->command("media " + MediaUrl(path) + " " + std::to_string(kExceptionMediaToken)));
  }

  // Opens a live view of camera A; its session (the open's sequence).
  int32_t OpenLive(Bytes* bytes) {
    // The returned sequence serves twice: to wait for the open's answer here, and later as the
    // session id in notices, lookups and CloseVideo. The checks are EXPECTs because ASSERT macros
    // cannot be used in a function that returns a value.
    const int32_t seq = real_->OpenVideo(kCameraA, 1, 3, 1, &OnLive, bytes, 0, "");
    EXPECT_GT(seq, 0);
    EXPECT_EQ(VPSDK_RET_SUCCESS, client_->Queue()->WaitForReply(kTimeoutMs, seq)) << "the open's answer";
    return seq;
  }
  // Starts a talk on camera A; its session.
  int StartTalk(Bytes* audio) {
    // Value-initialised, so fields not set below are zero. snprintf keeps the camera id within its
    // array and terminated.
    tagGetTalkStreamInfo info{};
    std::snprintf(info.szCameraId, sizeof info.szCameraId, "%s", kCameraA);
    info.nAudioType = 0;
    info.nTalkType = kTalkType;
    info.nBitsType = 16;
    info.nSampleType = 8000;
    info.nTransType = 1;
    // Starts at 0 so that a start which fails without writing a sequence is caught by the callers'
    // check for a value above 0.
    int seq = 0;
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartTalk(handle_, &seq, &info, &OnTalkAudio, audio, kTimeoutMs));
    return seq;
  }
  // Sends one block of captured audio through the handed-out send function.
  int SendAudio(const std::string& block) {
    // The function and its user cell are fetched anew for each block, so the block goes out
    // through what the handle hands out at that moment. -1 means no function was obtained;
    // otherwise the result is the send function's own, 0 being what the tests expect.
    void* func = nullptr;
    void* cell = nullptr;
    if (VPSDK_GetTalkSendFunc(handle_, &func, &cell) != VPSDK_RET_SUCCESS || func == nullptr) return -1;
    auto send = reinterpret_cast<VPSdk::VPSDKAudioSendFunc>(func);
    return send(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()),
                static_cast<VPSdk::tagAudioUserParam*>(cell));
  }
  // Kills the media stand-in under a session (its port in *port): the
  // handle's event of the session is kind 1 with result 70, the disconnect,
  // of the session's media type.
  void KillMediaAndExpectOneSeventy(int32_t seq, int32_t mediaType, int* port) {
    *port = media_->port();
    media_.reset();
    // The answer to the open or start was already waited for under this sequence, so this second
    // wait must bring the disconnect's result.
    EXPECT_EQ(VPSdk::pdll::kRtspDisconnectResult, client_->Queue()->WaitForReply(kTimeoutMs, seq));
    // The recorder is fed apart from the queue waited on above, so its notice is polled for rather
    // than expected at once.
    ASSERT_TRUE(Eventually([&] { return recorder_.DisconnectsOf(seq) == 1; }));
    for (const Seen& s : recorder_.Of(VPSdk::VPSDK_CMD_VIDEO_RTSP_DISCONNECT)) EXPECT_EQ(mediaType, s.mediaType);
  }
  std::string Received(const char* mount) const { return transit_test::ReadFile(talkIn_ + mount); }
  size_t MediaRequests(const std::string& method) const {
    return transit_test::Requests(media_->journal(), method).size();
  }

  static inline std::string clip_;
  std::string talkIn_;
  std::unique_ptr<transit_test::StandIn> media_;
  VPSdk::VPSDKEntityImpl* entity_ = nullptr;
  VPSdk::IVPSDKReal* real_ = nullptr;
  VPSdk::TransitModule* transit_ = nullptr;
  Recorder recorder_;
};

TEST_F(MediaException, AKilledMediaServerEndsTheLiveViewWithOneSeventyAndTheNextOpenStreams) {
  Bytes first;
  const int32_t seq = OpenLive(&first);
  // Waiting for data first makes sure the kill hits a stream that is flowing, not one still being
  // set up.
  ASSERT_TRUE(Eventually([&] { return first.total >= kBytesWanted; })) << "the stream did not flow";
  int port = 0;
  ASSERT_NO_FATAL_FAILURE(KillMediaAndExpectOneSeventy(seq, VPSdk::VPSDK_MEDIA_TYPE_REAL, &port));
  EXPECT_FALSE(transit_->GetRealSession(seq)) << "the session ended";
  EXPECT_TRUE(Eventually([&] { return !cms_->linesOf("cuStopVideo").empty(); })) << "the platform's stream ended";

  // The server is back on its address: the next open streams.
  ASSERT_NO_FATAL_FAILURE(StartMedia(port));
  Bytes second;
  const int32_t again = OpenLive(&second);
  EXPECT_TRUE(Eventually([&] { return second.total >= kBytesWanted; })) << "the stream did not flow again";
  // Checked only after the new stream has flowed, which gives a repeated notice for the old
  // session time to show up.
  EXPECT_EQ(1u, recorder_.DisconnectsOf(seq)) << "no second notice";
  EXPECT_EQ(0u, recorder_.DisconnectsOf(again));
  EXPECT_GT(real_->CloseVideo(again), 0);
}

TEST_F(MediaException, AKilledMediaServerEndsTheTalkWithOneSeventyAndTheNextTalkSends) {
  ASSERT_NO_FATAL_FAILURE(NextStreamAt("/talk/1"));
  Bytes audio;
  const int seq = StartTalk(&audio);
  ASSERT_GT(seq, 0);
  ASSERT_TRUE(Eventually([&] { return audio.total > 0; })) << "the device's audio did not come";
  int port = 0;
  ASSERT_NO_FATAL_FAILURE(KillMediaAndExpectOneSeventy(seq, VPSdk::VPSDK_MEDIA_TYPE_TALK, &port));
  EXPECT_FALSE(transit_->GetTalkSession(seq)) << "the talk ended";
  EXPECT_TRUE(Eventually([&] { return !cms_->linesOf("cuStopTalk").empty(); })) << "the platform's talk ended";

  ASSERT_NO_FATAL_FAILURE(StartMedia(port));
  // A different mount from the first talk's, so that "_talk_2" holds only what the later talk sent
  // and can be compared whole with the block.
  ASSERT_NO_FATAL_FAILURE(NextStreamAt("/talk/2"));
  Bytes later;
  const int next = StartTalk(&later);
  ASSERT_GT(next, 0);
  const std::string block(320, '\x5a');
  EXPECT_EQ(0, SendAudio(block)) << "the ended talk does not fail the next one's audio";
  EXPECT_TRUE(Eventually([&] { return Received("_talk_2") == block; })) << Received("_talk_2").size();
  EXPECT_EQ(1u, recorder_.DisconnectsOf(seq)) << "no second notice";
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopTalk(handle_, next, kTimeoutMs));
}

TEST_F(MediaException, ThePushedMediaServerFailureEndsTheLiveViewAndTheTalkWithTheirNotices) {
  Bytes live;
  const int32_t liveSeq = OpenLive(&live);
  ASSERT_NO_FATAL_FAILURE(NextStreamAt("/talk/1"));
  Bytes audio;
  const int talkSeq = StartTalk(&audio);
  ASSERT_GT(talkSeq, 0);
  ASSERT_TRUE(Eventually([&] { return live.total >= kBytesWanted && audio.total > 0; }));
  // One live view and one talk are open on the same server and make two modules; the count must be
  // 0 once the failure has been handled.
  ASSERT_EQ(2u, transit_->RtspModuleCount());

  ASSERT_TRUE(cms_->command("push cuFunMessage code=" + std::to_string(kMediaServerFailed) +
                            "&fromtype=0&totype=0&param1=0&param2=0&msg1=" + MediaUrl("/live/1") + "&msg2="));
  // Waits for both notices, as the test does not rely on which comes first; the exact counts are
  // checked afterwards.
  ASSERT_TRUE(Eventually([&] {
    return !recorder_.Of(VPSdk::VPSDK_CMD_VIDEO_EXPECTION).empty() &&
           !recorder_.Of(VPSdk::VPSDK_CMD_TALK_EXPECTION).empty();
  })) << "no exception notice";
  const std::vector<Seen> video = recorder_.Of(VPSdk::VPSDK_CMD_VIDEO_EXPECTION);
  ASSERT_EQ(1u, video.size());
  EXPECT_EQ(0, video[0].noticeKind);
  EXPECT_EQ(liveSeq, video[0].session);
  EXPECT_EQ(kCameraA, video[0].camera);
  const std::vector<Seen> talk = recorder_.Of(VPSdk::VPSDK_CMD_TALK_EXPECTION);
  ASSERT_EQ(1u, talk.size());
  EXPECT_EQ(0, talk[0].noticeKind);
  EXPECT_EQ(talkSeq, talk[0].session);
  EXPECT_EQ(talkSeq, talk[0].sequence) << "the caller's event names the talk";
  EXPECT_EQ(kCameraA, talk[0].camera);
  EXPECT_EQ(kTalkType, talk[0].talkType);
  EXPECT_FALSE(transit_->GetRealSession(liveSeq));
  EXPECT_FALSE(transit_->GetTalkSession(talkSeq));
  EXPECT_EQ(0u, transit_->RtspModuleCount()) << "the failed server's modules went";

  // A later talk sends: the ended one no longer stands in the way.
  ASSERT_NO_FATAL_FAILURE(NextStreamAt("/talk/2"));
  Bytes later;
  const int next = StartTalk(&later);
  ASSERT_GT(next, 0);
  const std::string block(320, '\x33');
  EXPECT_EQ(0, SendAudio(block));
  EXPECT_TRUE(Eventually([&] { return Received("_talk_2") == block; })) << Received("_talk_2").size();
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopTalk(handle_, next, kTimeoutMs));
}

TEST_F(MediaException, LivePauseAndResumeReachTheMediaServer) {
  Bytes live;
  const int32_t seq = OpenLive(&live);
  ASSERT_TRUE(Eventually([&] { return live.total >= kBytesWanted; }));
  ASSERT_EQ(1u, MediaRequests("SETUP"));

  // The pause has a sequence of its own, distinct in use from seq: the answer is looked up by the
  // pause's, while the session stays seq.
  const int32_t pause = real_->PauseVideo(seq);
  ASSERT_GT(pause, 0);
  Seen answer;
  ASSERT_TRUE(recorder_.AnswerOf(VPSdk::VPSDK_CMD_PAUSE_VIDEO, pause, &answer));
  EXPECT_EQ(0, answer.result);
  ASSERT_TRUE(Eventually([&] { return MediaRequests("PAUSE") == 1; }));
  // The stand-in answers 454 to a PAUSE without the SETUP's session.
  EXPECT_EQ(200, Status(transit_test::Requests(media_->journal(), "PAUSE")[0]));
  // Read after the server has journaled the PAUSE. With 25000 bytes counted here, for example, the
  // resume passes only at 45000, so a few late bytes are not enough.
  const size_t pausedAt = live.total;

  const int32_t resume = real_->ResumeVideo(seq);
  ASSERT_GT(resume, 0);
  ASSERT_TRUE(recorder_.AnswerOf(VPSdk::VPSDK_CMD_RESUME_VIDEO, resume, &answer));
  EXPECT_EQ(0, answer.result);
  // Two in all: the PLAY that started the stream and the one the resume sends.
  ASSERT_TRUE(Eventually([&] { return MediaRequests("PLAY") == 2; })) << "the resume's PLAY";
  EXPECT_TRUE(Eventually([&] { return live.total >= pausedAt + kBytesWanted; })) << "the stream did not resume";
  EXPECT_EQ(0u, recorder_.DisconnectsOf(seq));
}

TEST_F(MediaException, AnOpenToADestinationSendsTheStreamThereAndAnswersTheServersPort) {
  // Bound before the open, because its port goes into the request and the stream may start as soon
  // as that is answered.
  transit_test::DatagramSocket destination;
  ASSERT_GT(destination.port(), 0);
  const int32_t seq =
      real_->OpenVideoEx(kCameraA, 1, 3, 1, "127.0.0.1", destination.port(), "&trackID=701", 1, "dom7");
  ASSERT_GT(seq, 0);
  Seen answer;
  ASSERT_TRUE(recorder_.AnswerOf(VPSdk::VPSDK_CMD_OPEN_VIDEO_EX, seq, &answer));
  EXPECT_EQ(0, answer.result);
  EXPECT_GT(answer.serverPort, 0) << "the server's RTP port";
  EXPECT_EQ(8u, answer.ssrc.size()) << answer.ssrc;
  EXPECT_EQ("127.0.0.1", answer.source);
  EXPECT_TRUE(destination.Arrive(kDatagramsWanted, kGuard)) << "the stream did not reach the destination";

  const std::vector<std::string> setups = transit_test::Requests(media_->journal(), "SETUP");
  ASSERT_EQ(1u, setups.size());
  // The client ports are a pair, the destination's port and the next one up: port 40000 would give
  // client_port=40000-40001. The last argument of the open comes back as device_domain_id.
  EXPECT_EQ("RTP/AVP/UDP;unicast;destination=127.0.0.1;client_port=" + std::to_string(destination.port()) + "-" +
                std::to_string(destination.port() + 1) + ";playmode=playback;device_domain_id=dom7",
            transit_test::Field(setups[0], "transport"));
  const std::string url = transit_test::Field(setups[0], "url");
  // The extra URL text passed to the open starts with "&" because it is appended after the token
  // parameter. The journal shows the token masked as ***, so the match is on the mask, not the
  // value.
  EXPECT_NE(std::string::npos, url.find("?token=***&trackID=701")) << url;
  EXPECT_GT(real_->CloseVideo(seq), 0);
}

}  // namespace
}  // namespace periphery
