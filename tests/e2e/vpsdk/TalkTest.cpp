// Talk end to end through the interface: a talk started against the central
// stand-in plays at the media stand-in's talk mount; the audio sent through
// the handed-out send function lands in the stand-in's file, the device's
// audio reaches the talk's callback, two talks each get only their own
// blocks, and a stopped talk neither sends nor receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/core/VPSDKMedia.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

constexpr int kTalkMediaToken = 77;
// What the media stand-in's talk mount sends once: a ramp of this many bytes.
constexpr size_t kDeviceAudioBytes = 8000;
// Audio type 0: 8-bit samples whose top bit the client flips.
constexpr int kAlaw = 0;
// Real time in which nothing more may arrive once a talk is stopped.
constexpr auto kQuiet = std::chrono::milliseconds(300);

// What one talk's data callback saw.
struct TalkSink {
  std::mutex mutex;
  std::vector<int> sequences;
  std::string audio;
  size_t bytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return audio.size();
  }
  std::vector<int> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequences;
  }
};

int OnTalkBlock(int, int sequence, int, const char*, int, char* data, int length, void* user) {
  auto* sink = static_cast<TalkSink*>(user);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->sequences.push_back(sequence);
  sink->audio.append(data, static_cast<size_t>(length));
  return 0;
}

// Captured audio: blocks of a pattern that differs block by block.
std::string CapturedBlock(int i) {
  std::string block(320, '\0');
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((i * 7 + k) & 0xFF);
  return block;
}

class Talk : public Stage {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    talkIn_ = transit_test::TempPath("vpsdk_talk_in");
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kTalkMediaToken), "--talk-in", talkIn_,
                                 "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    ASSERT_NO_FATAL_FAILURE(
        StartCms({"--media-url", MediaUrl("/talk/1"), "--media-token", std::to_string(kTalkMediaToken)}));
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }
  void TearDown() override {
    Stage::TearDown();
    for (const char* mount : {"_talk_1", "_talk_2"}) unlink((talkIn_ + mount).c_str());
  }

  std::string MediaUrl(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + path;
  }
  std::string Received(const char* mount) const { return transit_test::ReadFile(talkIn_ + mount); }

  static tagGetTalkStreamInfo Camera(const char* id) {
    tagGetTalkStreamInfo info{};
    snprintf(info.szCameraId, sizeof info.szCameraId, "%s", id);
    info.nAudioType = kAlaw;
    info.nTalkType = 1;
    info.nBitsType = 16;
    info.nSampleType = 8000;
    info.nTransType = 1;
    return info;
  }

  // The send function and its cell as handed out now.
  void SendPair(VPSdk::VPSDKAudioSendFunc* send, void** cell) {
    void* func = nullptr;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetTalkSendFunc(handle_, &func, cell));
    *send = reinterpret_cast<VPSdk::VPSDKAudioSendFunc>(func);
    ASSERT_NE(nullptr, *send);
  }
  static int Send(VPSdk::VPSDKAudioSendFunc send, void* cell, const std::string& block) {
    return send(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()),
                static_cast<VPSdk::tagAudioUserParam*>(cell));
  }

  static inline std::string clip_;
  std::string talkIn_;
  std::unique_ptr<transit_test::StandIn> media_;
};

// The device's ramp as delivered: every byte's top bit flipped.
std::string DeviceAudio() {
  std::string expected;
  for (size_t i = 0; i < kDeviceAudioBytes; ++i) expected += static_cast<char>((i % 256 + 0x80) & 0xFF);
  return expected;
}

TEST_F(Talk, AudioGoesBothWaysUntilTheTalkIsStopped) {
  TalkSink sink;
  int seq = 0;
  const tagGetTalkStreamInfo camera = Camera(kCameraA);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartTalk(handle_, &seq, &camera, &OnTalkBlock, &sink, kTimeoutMs));
  EXPECT_GT(seq, 0);
  VPSdk::VPSDKAudioSendFunc send = nullptr;
  void* cell = nullptr;
  ASSERT_NO_FATAL_FAILURE(SendPair(&send, &cell));

  std::string sent;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(0, Send(send, cell, CapturedBlock(i)));
    sent += CapturedBlock(i);
  }
  ASSERT_TRUE(Eventually([&] { return Received("_talk_1").size() >= sent.size(); }))
      << Received("_talk_1").size() << " bytes reached the media server";
  EXPECT_TRUE(Received("_talk_1") == sent) << "the media server did not get exactly the audio sent";

  ASSERT_TRUE(Eventually([&] { return sink.bytes() >= kDeviceAudioBytes; })) << sink.bytes();
  EXPECT_TRUE(sink.audio == DeviceAudio()) << "the device's audio, in order";
  for (int s : sink.seen()) ASSERT_EQ(seq, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopTalk(handle_, seq, kTimeoutMs));
  EXPECT_EQ(1u, cms_->linesOf("cuStopTalk").size());
  EXPECT_EQ(VPSDK_RET_NOT_READY, VPSDK_StopTalk(handle_, seq, kTimeoutMs)) << "stopped twice";
  EXPECT_EQ(1u, cms_->linesOf("cuStopTalk").size()) << "the second stop posts nothing";

  // The pair handed out stays callable and sends nothing.
  EXPECT_EQ(0, Send(send, cell, CapturedBlock(99)));
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(sent.size(), Received("_talk_1").size()) << "nothing sent after the stop";
}

TEST_F(Talk, TwoTalksEachGetOnlyTheirOwnBlocks) {
  TalkSink first, second;
  int seqA = 0, seqB = 0;
  const tagGetTalkStreamInfo cameraA = Camera(kCameraA), cameraB = Camera(kCameraB);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartTalk(handle_, &seqA, &cameraA, &OnTalkBlock, &first, kTimeoutMs));
  ASSERT_TRUE(cms_->command("media " + MediaUrl("/talk/2") + " " + std::to_string(kTalkMediaToken)));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartTalk(handle_, &seqB, &cameraB, &OnTalkBlock, &second, kTimeoutMs));
  ASSERT_NE(seqA, seqB);

  // Each device sends its ramp once: each talk gets exactly one ramp.
  ASSERT_TRUE(Eventually([&] { return first.bytes() >= kDeviceAudioBytes && second.bytes() >= kDeviceAudioBytes; }))
      << first.bytes() << " and " << second.bytes();
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(kDeviceAudioBytes, first.bytes());
  EXPECT_EQ(kDeviceAudioBytes, second.bytes());
  for (int s : first.seen()) ASSERT_EQ(seqA, s);
  for (int s : second.seen()) ASSERT_EQ(seqB, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopTalk(handle_, seqA, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_NOT_READY, VPSDK_StopTalk(handle_, seqA, kTimeoutMs));
  // The other talk still runs: its audio still goes out.
  VPSdk::VPSDKAudioSendFunc send = nullptr;
  void* cell = nullptr;
  ASSERT_NO_FATAL_FAILURE(SendPair(&send, &cell));
  const std::string block = CapturedBlock(5);
  ASSERT_EQ(0, Send(send, cell, block));
  EXPECT_TRUE(Eventually([&] { return Received("_talk_2").size() >= block.size(); }));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopTalk(handle_, seqB, kTimeoutMs));
  EXPECT_EQ(2u, cms_->linesOf("cuStopTalk").size());
}

}  // namespace
}  // namespace periphery
