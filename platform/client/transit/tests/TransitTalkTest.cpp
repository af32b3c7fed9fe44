// Talk and broadcast end to end inside one SDK entity: the talk facade, the
// transit module and the real CMS client against the stand-in central
// management server, and the media stand-in's talk and broadcast mounts
// (the device's audio out, the client's audio written to files).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <json/json.h>

#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/transit/tests/RoadFixture.h"

namespace VPSdk {
namespace {

using ::cms_test::JournalField;
using cms_test::Event;
using transit_support::kMediaToken;
using transit_test::Field;
using transit_test::Requests;

constexpr const char* kTalkCamera = "dev01$1$0$3";
constexpr int32_t kAlaw = 0;  // audio type 0: 8-bit samples whose top bit the client flips
constexpr int32_t kBits = 16;
constexpr int32_t kRate = 8000;
constexpr int32_t kDeviceAudioBytes = 8000;  // what the stand-in's talk mount sends
constexpr size_t kDeviceBlock = 160;         // in blocks of this size

// The blocks of received audio, in order.
struct AudioSink {
  std::mutex mutex;
  std::vector<std::string> blocks;
  std::string all() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    for (const std::string& b : blocks) out += b;
    return out;
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
};

int OnAudio(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t len, void* user) {
  auto* sink = static_cast<AudioSink*>(user);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->blocks.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  return 0;
}

// Captured audio: 20 ms blocks of a pattern that differs block by block.
std::string CapturedBlock(int i) {
  std::string block(320, '\0');
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((i * 7 + k) & 0xFF);
  return block;
}

class TalkRoad : public transit_support::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    talkIn_ = transit_test::TempPath("talk_in");
  }
  void TearDown() override {
    RoadTest::TearDown();
    for (const char* mount : {"_talk_1", "_talk_2", "_broadcast_1", "_broadcast_2", "_broadcast_3"})
      unlink((talkIn_ + mount).c_str());
  }
  // Whether the caller heard one exception notice naming the talk.
  bool HeardTalkEnd(int32_t talk) {
    return server_->waitFor([&] {
      return CountEvents([talk](const Event& e) {
               return e.type == VPSDK_CMD_TALK_EXPECTION && e.kind == VPSDK_MSG_NOTIFY && e.sequence == talk;
             }) == 1;
    });
  }
  void StartPeers() {
    ASSERT_NO_FATAL_FAILURE(StartMediaWith(kMediaToken, {"--talk-in", talkIn_}));
    ASSERT_NO_FATAL_FAILURE(StartCms(kMediaToken, {}));
    ASSERT_TRUE(server_->command("media " + MediaUrl("/talk/1") + " " + std::to_string(kMediaToken)));
    talk_ = dynamic_cast<IVPSDKTalk*>(entity_->GetInterface(VPSDK_INTERFACE_TALK));
    ASSERT_NE(nullptr, talk_);
    ASSERT_EQ(0, talk_->GetAudioSendFunc(&send_, &param_));
    ASSERT_NE(nullptr, send_);
  }
  // transport: 1 interleaved on the RTSP connection, 0 UDP.
  int32_t StartTalk(AudioSink* sink, int32_t audioType = kAlaw, int32_t transport = 1) {
    return talk_->StartTalk(kTalkCamera, 1, audioType, kBits, kRate, transport, OnAudio, sink, 0, 0);
  }
  int32_t Send(const std::string& block) {
    return send_(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()), &param_);
  }
  std::string Received(const char* mount) { return transit_test::ReadFile(talkIn_ + mount); }

  std::string talkIn_;
  IVPSDKTalk* talk_ = nullptr;
  VPSDKAudioSendFunc send_ = nullptr;
  tagAudioUserParam param_;
};

TEST_F(TalkRoad, TalkCarriesAudioBothWaysOnceItPlays) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  AudioSink sink;
  const int32_t seq = StartTalk(&sink);
  ASSERT_GT(seq, 0);
  // Before the PLAY answer nothing is sent, and the send still succeeds.
  EXPECT_EQ(0, Send(std::string(320, 'x')));
  ASSERT_EQ(0, AnswerCode(seq, VPSDK_CMD_START_TALK));
  const std::string start = server_->linesOf("cuStartTalk").at(0);
  EXPECT_EQ("0", JournalField(start, "autiotype"));
  EXPECT_EQ("16", JournalField(start, "audiobit"));

  std::string sent;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(0, Send(CapturedBlock(i)));
    sent += CapturedBlock(i);
  }
  ASSERT_TRUE(media_->waitFor([&] { return Received("_talk_1").size() >= sent.size(); }));
  EXPECT_TRUE(Received("_talk_1") == sent) << "the media server did not get exactly the audio sent";

  // The device's audio: held until at least 1,200 bytes, then delivered in
  // order with every byte's top bit flipped (audio type 0).
  ASSERT_TRUE(media_->waitFor([&] { return sink.all().size() >= static_cast<size_t>(kDeviceAudioBytes); }));
  const std::vector<std::string> blocks = sink.snapshot();
  ASSERT_FALSE(blocks.empty());
  EXPECT_GE(blocks[0].size(), 1200u);
  EXPECT_LE(blocks[0].size(), 3000u);
  std::string expected;
  for (int i = 0; i < kDeviceAudioBytes; ++i) expected += static_cast<char>((i % 256 + 0x80) & 0xFF);
  EXPECT_TRUE(sink.all() == expected) << "the device's audio was not delivered by the talk-buffer rules";

  // The stop is answered 300 ms of virtual time after it was handled.
  StopTicker();
  const int32_t stop = talk_->StopTalk(kTalkCamera, 1, seq);
  ASSERT_TRUE(WaitJournalCount("cuStopTalk", 1));
  EXPECT_EQ(JournalField(start, "cameraid"), JournalField(server_->linesOf("cuStopTalk").at(0), "cameraid"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the worker sets its timer
  auto answered = [&] {
    return CountEvents([stop](const Event& e) {
      return e.type == VPSDK_CMD_STOP_TALK && e.kind == VPSDK_MSG_RESPONSE && e.sequence == stop;
    });
  };
  clock_.advance(kTalkStopPauseMs - 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0u, answered()) << "the stop was answered before its pause";
  clock_.advance(40);
  EXPECT_EQ(0, AnswerCode(stop, VPSDK_CMD_STOP_TALK));
  EXPECT_EQ(0, Send(CapturedBlock(99)));  // nothing plays: nothing to send
}

// Over UDP: the SETUP names the client's ports, the captured audio reaches
// the device as datagrams and the device's audio comes back the same way.
TEST_F(TalkRoad, TalkOverUdpCarriesAudioBothWays) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  AudioSink sink;
  const int32_t seq = StartTalk(&sink, kAlaw, 0);
  ASSERT_GT(seq, 0);
  ASSERT_EQ(0, AnswerCode(seq, VPSDK_CMD_START_TALK));
  std::string sent;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(0, Send(CapturedBlock(i)));
    sent += CapturedBlock(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the capture's pace
  }
  ASSERT_TRUE(media_->waitFor([&] { return Received("_talk_1").size() >= sent.size(); }))
      << Received("_talk_1").size() << " of " << sent.size() << " bytes arrived";
  EXPECT_TRUE(Received("_talk_1") == sent) << "the media server did not get exactly the audio sent";
  ASSERT_TRUE(media_->waitFor([&] { return sink.all().size() >= static_cast<size_t>(kDeviceAudioBytes); }));
  const std::vector<std::string> setups = transit_test::Requests(media_->journal(), "SETUP");
  ASSERT_FALSE(setups.empty());
  EXPECT_NE(std::string::npos, transit_test::Field(setups.back(), "transport").find("client_port="))
      << setups.back();
  StopTicker();
}

TEST_F(TalkRoad, AServerAudioFormatOtherThanAskedAnswers17AndStopsThePlatformSide) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  struct Case {
    const char* what;
    std::string answered;  // type bits rate
  };
  const Case cases[] = {
      {"audio type", "2 16 8000"},
      {"bits", "0 8 8000"},
      {"sample rate", "0 16 16000"},
  };
  size_t stops = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->command("talkaudio " + c.answered));
    AudioSink sink;
    EXPECT_EQ(kAnswerAudioDiffers, AnswerCode(StartTalk(&sink), VPSDK_CMD_START_TALK)) << c.what;
    EXPECT_TRUE(WaitJournalCount("cuStopTalk", ++stops)) << c.what;
  }
  EXPECT_TRUE(Requests(media_->journal(), "SETUP").empty());
}

// Two talks in relay mode: what one device says goes to the other device,
// not to the caller.
TEST_F(TalkRoad, RelayModeHandsEachDevicesAudioToTheOtherTalk) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  AudioSink first, second;
  const int32_t a = talk_->StartTalk(kTalkCamera, 3, kAlaw, kBits, kRate, 1, OnAudio, &first, 0, 0);
  ASSERT_EQ(0, AnswerCode(a, VPSDK_CMD_START_TALK));
  ASSERT_TRUE(server_->command("media " + MediaUrl("/talk/2") + " " + std::to_string(kMediaToken)));
  const int32_t b = talk_->StartTalk(kTalkCamera, 3, kAlaw, kBits, kRate, 1, OnAudio, &second, 0, 0);
  ASSERT_EQ(0, AnswerCode(b, VPSDK_CMD_START_TALK));
  // Each device gets whole blocks of the other device's ramp.
  auto wholeBlocks = [](const std::string& got) {
    const size_t whole = got.size() / kDeviceBlock * kDeviceBlock;  // a block may be half written
    if (whole == 0) return false;
    for (size_t at = 0; at < whole; at += kDeviceBlock) {
      const auto start = static_cast<uint8_t>(got[at]);
      if (start % 32 != 0) return false;  // blocks start at multiples of 160 in a 256-byte ramp
      for (size_t k = 1; k < kDeviceBlock; ++k)
        if (static_cast<uint8_t>(got[at + k]) != static_cast<uint8_t>(start + k)) return false;
    }
    return true;
  };
  for (const char* mount : {"_talk_1", "_talk_2"}) {
    ASSERT_TRUE(media_->waitFor([&] { return Received(mount).size() >= kDeviceBlock; })) << mount;
    EXPECT_TRUE(wholeBlocks(Received(mount))) << mount;
  }
  EXPECT_TRUE(first.snapshot().empty());
  EXPECT_TRUE(second.snapshot().empty());
  for (int32_t seq : {a, b}) EXPECT_EQ(0, AnswerCode(talk_->StopTalk(kTalkCamera, 1, seq), VPSDK_CMD_STOP_TALK));
}

TEST_F(TalkRoad, StopOfAnUnknownTalkAnswers16) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  EXPECT_EQ(kAnswerUnknownSession, AnswerCode(talk_->StopTalk(kTalkCamera, 1, 4242), VPSDK_CMD_STOP_TALK));
  EXPECT_EQ(kAnswerUnknownSession, AnswerCode(talk_->PauseTalk(4242), VPSDK_CMD_PAUSE_TALK));
  EXPECT_TRUE(server_->linesOf("cuStopTalk").empty());
}

TEST_F(TalkRoad, ResumeAndBroadcastStopSetTheSessionBeforeTheLoginTest) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(server_->command("broadcast " + BroadcastDevices(1)));
  StartTicker();
  AudioSink sink;
  const int32_t talk = StartTalk(&sink);
  ASSERT_EQ(0, AnswerCode(talk, VPSDK_CMD_START_TALK));
  const int32_t broadcast =
      talk_->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{"Devs":1}})", OnAudio, &sink);
  ASSERT_EQ(0, AnswerCode(broadcast, VPSDK_CMD_START_BROADCAST));
  ASSERT_EQ(0, AnswerCode(talk_->PauseTalk(talk), VPSDK_CMD_PAUSE_TALK));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  ASSERT_EQ(MEDIA_SESS_STATUS_PAUSED, transit->GetTalkSession(talk)->GetStatus());

  // The platform drops the client: nothing is posted any more, but the
  // sessions take the status the caller asked for first.
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(server_->waitFor([&] { return !cms()->IsLoggedIn(); }));
  EXPECT_EQ(-1, talk_->ResumeTalk(talk));
  EXPECT_EQ(MEDIA_SESS_STATUS_ACTIVE, transit->GetTalkSession(talk)->GetStatus());
  EXPECT_EQ(-1, talk_->StopBroadcast(R"({"method":"cu.talk.broadcast.stop","params":{"TalkDevList":[]}})", broadcast));
  EXPECT_EQ(MEDIA_SESS_STATUS_CLOSING, transit->GetTalkSession(broadcast)->GetStatus());
}

// A talk exception of notice kind 0 names failed media servers, as a video
// one does: the talks on a module of those servers end, each with a kind-0
// notice that carries its session as the sequence, and the module goes.
TEST_F(TalkRoad, AKindZeroTalkExceptionEndsTheTalksOnTheNamedServer) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  AudioSink sink;
  const int32_t talk = StartTalk(&sink);
  ASSERT_EQ(0, AnswerCode(talk, VPSDK_CMD_START_TALK));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  ASSERT_EQ(1u, transit->RtspModuleCount());

  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_TALK_EXPECTION);
  auto* body = notice->Body<TalkExpctionMsg>();
  body->m_noticeKind = 0;
  BoundedCopy(body->m_urlList, MediaUrl("/talk/1").c_str());
  notice->Post(transit, nullptr, 1);

  ASSERT_TRUE(HeardTalkEnd(talk)) << "no exception notice for the talk";
  EXPECT_FALSE(transit->GetTalkSession(talk));
  EXPECT_EQ(0u, transit->RtspModuleCount());
  EXPECT_EQ(0, Send(CapturedBlock(1))) << "nothing plays: nothing to send, and nothing fails";
}

// A talk exception of notice kind 1 is the central server's word that one
// talk failed, named by its session there: that talk ends, and its notice
// carries the talk's own session as the sequence, as a kind-0 one does, so
// the caller's event names the talk that ended.
TEST_F(TalkRoad, AKindOneTalkExceptionEndsTheTalkAndNamesIt) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  StartTicker();
  AudioSink sink;
  const int32_t talk = StartTalk(&sink);
  ASSERT_EQ(0, AnswerCode(talk, VPSDK_CMD_START_TALK));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  ASSERT_TRUE(transit->GetTalkSession(talk));
  const int32_t onCms = transit->GetTalkSession(talk)->sessionForCMS;

  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_TALK_EXPECTION);
  auto* body = notice->Body<TalkExpctionMsg>();
  body->m_noticeKind = 1;
  body->m_sessionId = onCms;
  notice->Post(transit, nullptr, 1);

  ASSERT_TRUE(HeardTalkEnd(talk)) << "no exception notice naming the talk";
  EXPECT_FALSE(transit->GetTalkSession(talk));
  EXPECT_EQ(0u, transit->RtspModuleCount());
}

class BroadcastRoad : public TalkRoad {
 protected:
  int32_t StartBroadcast(AudioSink* sink) {
    return talk_->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{"Devs":3}})", OnAudio, sink);
  }
};

TEST_F(BroadcastRoad, AnswersAfterTheLastPlayAndSendsToEveryDevice) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(server_->command("broadcast " + BroadcastDevices(3)));
  StartTicker();
  AudioSink sink;
  const int32_t seq = StartBroadcast(&sink);
  ASSERT_EQ(0, AnswerCode(seq, VPSDK_CMD_START_BROADCAST));
  EXPECT_EQ(3u, Requests(media_->journal(), "PLAY").size()) << "answered before every device played";
  const std::string block = CapturedBlock(1) + CapturedBlock(2);
  ASSERT_EQ(0, Send(block));
  for (const char* mount : {"_broadcast_1", "_broadcast_2", "_broadcast_3"}) {
    EXPECT_TRUE(media_->waitFor([&] { return Received(mount).size() >= block.size(); })) << mount;
    EXPECT_TRUE(Received(mount) == block) << mount;
  }

  // The stop names each device's platform session; an element that matches
  // no device keeps what it had.
  const std::string stop = R"({"method":"cu.talk.broadcast.stop","params":{"TalkDevList":[)"
                           R"({"DevId":"d2","ChannelId":2},{"DevId":"zz","ChannelId":9,"SessionId":5}]}})";
  const int32_t stopSeq = talk_->StopBroadcast(stop.c_str(), seq);
  const std::optional<Event> stopped = WaitEvent([stopSeq](const Event& e) {
    return e.type == VPSDK_CMD_STOP_BROADCAST && e.kind == VPSDK_MSG_RESPONSE && e.sequence == stopSeq;
  });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(0, stopped->retVal);
  Json::Value sentStop;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  const std::string& text = stopped->text;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &sentStop, nullptr)) << text;
  EXPECT_EQ(902, sentStop["params"]["TalkDevList"][0]["SessionId"].asInt()) << stopped->text;
  EXPECT_EQ(5, sentStop["params"]["TalkDevList"][1]["SessionId"].asInt()) << stopped->text;
  EXPECT_EQ(0u, dynamic_cast<TransitModule*>(entity_->GetTransitModule())->RtspModuleCount());
  EXPECT_EQ(kAnswerBadJson, AnswerCode(talk_->StopBroadcast("{not json", seq), VPSDK_CMD_STOP_BROADCAST));
}

// The platform answers the start with devices but no address for any of
// them: nothing can play, so the caller hears a failure and holds no
// broadcast (its stop finds none).
TEST_F(BroadcastRoad, AnAnswerWithoutAnyDeviceAddressFailsAndLeavesNoBroadcast) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(server_->command(
      R"(broadcast [{"DevId":"d1","ChannelId":1,"RtspUrl":"","SessionId":901,"Token":77,"AudioType":0,)"
      R"("AudioBit":16,"SampleRate":8000,"result":3,"desc":"offline"}])"));
  StartTicker();
  AudioSink sink;
  const int32_t seq = StartBroadcast(&sink);
  EXPECT_EQ(kAnswerNoBroadcastDevice, AnswerCode(seq, VPSDK_CMD_START_BROADCAST));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  EXPECT_FALSE(transit->GetTalkSession(seq));
  EXPECT_EQ(kAnswerUnknownSession,
            AnswerCode(talk_->StopBroadcast(R"({"method":"cu.talk.broadcast.stop","params":{"TalkDevList":[]}})", seq),
                       VPSDK_CMD_STOP_BROADCAST));
  EXPECT_EQ(0u, transit->RtspModuleCount());
  EXPECT_TRUE(Requests(media_->journal(), "SETUP").empty());
}

TEST_F(BroadcastRoad, OneRefusedSetupClosesTheWholeBroadcast) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(server_->command("broadcast " + BroadcastDevices(3)));
  ASSERT_TRUE(media_->command("refuse 454"));
  StartTicker();
  AudioSink sink;
  const int32_t seq = StartBroadcast(&sink);
  EXPECT_EQ(kRtspRefusalBase + 454, AnswerCode(seq, VPSDK_CMD_START_BROADCAST));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  EXPECT_TRUE(media_->waitFor([&] { return transit->RtspModuleCount() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the other devices' answers come back
  EXPECT_EQ(1u, CountEvents([seq](const Event& e) {
              return e.type == VPSDK_CMD_START_BROADCAST && e.kind == VPSDK_MSG_RESPONSE && e.sequence == seq;
            }));
  EXPECT_EQ(0, Send(CapturedBlock(3)));
}

}  // namespace
}  // namespace VPSdk
