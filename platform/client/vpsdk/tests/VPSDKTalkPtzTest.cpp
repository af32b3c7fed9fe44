// Talk and PTZ requests of the interface against the stand-in central
// management server: the codes of calls that name no talk, a refused post
// answered at once instead of after the whole time-out, a failed start that
// leaves nothing of the caller behind, and the send function's guard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/client/vpsdk/tests/VPSDKStandInFixture.h"

namespace {

constexpr const char* kTalkPtzCamera = "1000001$1$0$1";
// Real time a call that must not wait may take on a loaded machine.
constexpr auto kAtOnce = std::chrono::seconds(5);

std::atomic<int> g_blocks{0};
int CountBlock(int, int, int, const char*, int, char*, int, void*) {
  ++g_blocks;
  return 0;
}

class VPSDKTalkPtz : public VPSdk::test::VPSDKStandIn {
 protected:
  // Runs call on another thread; its answer, or -99 when it is still
  // waiting after kAtOnce of real time (the virtual clock never moves).
  template <class Call>
  int AnsweredAtOnce(Call call) {
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(kAtOnce) != std::future_status::ready) {
      clock_.advance(kTimeoutMs * 2);  // let it finish before the test ends
      answer.wait();
      return -99;
    }
    return answer.get();
  }

  tagGetTalkStreamInfo TalkInfo() const {
    tagGetTalkStreamInfo info{};
    snprintf(info.szCameraId, sizeof info.szCameraId, "%s", kTalkPtzCamera);
    info.nAudioType = 1;
    info.nTalkType = 1;
    info.nBitsType = 16;
    info.nSampleType = 8000;
    info.nTransType = 1;
    return info;
  }
};

TEST_F(VPSDKTalkPtz, TalkCallsWithoutATalk) {
  void* func = reinterpret_cast<void*>(0x1);
  void* cell = reinterpret_cast<void*>(0x2);
  EXPECT_EQ(VPSDK_RET_NOT_READY, VPSDK_GetTalkSendFunc(handle_, &func, &cell)) << "no talk ever started";
  EXPECT_EQ(reinterpret_cast<void*>(0x1), func) << "nothing written";
  EXPECT_EQ(reinterpret_cast<void*>(0x2), cell);
  EXPECT_EQ(VPSDK_RET_NOT_READY, VPSDK_StopTalk(handle_, 77, kTimeoutMs)) << "no talk of that sequence";
  int seq = -3;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_StartTalk(handle_, &seq, nullptr, &CountBlock, nullptr, kTimeoutMs));
  const int gone = handle_ + 1000;
  const tagGetTalkStreamInfo info = TalkInfo();
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_StartTalk(gone, &seq, &info, &CountBlock, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_StopTalk(gone, 1, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetTalkSendFunc(gone, &func, &cell));
  EXPECT_EQ(-3, seq);
  EXPECT_TRUE(server_->linesOf("cuStopTalk").empty()) << "nothing posted";
}

TEST_F(VPSDKTalkPtz, ARefusedTalkStartLeavesNoCallbackBehind) {
  // Not logged in: the start cannot be posted.
  const tagGetTalkStreamInfo info = TalkInfo();
  int seq = -3;
  const int got = AnsweredAtOnce([&] { return VPSDK_StartTalk(handle_, &seq, &info, &CountBlock, nullptr, kTimeoutMs); });
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, got);
  EXPECT_EQ(-3, seq);
  auto client = VPSdk::LookupHandle(handle_);
  ASSERT_TRUE(client);
  EXPECT_EQ(0u, client->TalkCallbackCount());
  // A block the core still delivers for any sequence reaches nobody.
  const int before = g_blocks.load();
  char data[4] = {1, 2, 3, 4};
  VPSdk::CPDLLVpsdk::TalkTrampoline(0, 1, "node", 0, reinterpret_cast<uint8_t*>(data), 4, client.get());
  EXPECT_EQ(before, g_blocks.load());
}

TEST_F(VPSDKTalkPtz, AFailedStopKeepsTheTalkButNotItsCallback) {
  auto client = VPSdk::LookupHandle(handle_);
  auto queue = client->Queue();
  ASSERT_EQ(0, queue->AddTalk(55, kTalkPtzCamera, 1));  // a talk the platform does not know
  client->SetTalkCallback(55, &CountBlock, nullptr);
  ASSERT_EQ(0, client->NewAudioCell(client->Talk()));  // as a successful start leaves it
  void* func = nullptr;
  void* cell = nullptr;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetTalkSendFunc(handle_, &func, &cell));
  ASSERT_NE(nullptr, static_cast<VPSdk::tagAudioUserParam*>(cell)->transit);
  const int got = AnsweredAtOnce([&] { return VPSDK_StopTalk(handle_, 55, kTimeoutMs); });
  EXPECT_NE(VPSDK_RET_SUCCESS, got);
  EXPECT_NE(-99, got) << "answered by the platform, not by the time-out";
  EXPECT_EQ(0u, queue->WaitersInUse()) << "the waiter registered before the post is released";
  EXPECT_TRUE(queue->FindTalk(55, nullptr)) << "the talk can be stopped again";
  EXPECT_EQ(0u, client->TalkCallbackCount()) << "but no more audio reaches the caller";
  // With no talk left, the cell handed out sends nothing.
  EXPECT_EQ(nullptr, static_cast<VPSdk::tagAudioUserParam*>(cell)->transit);
  const uint8_t audio[160] = {};
  auto send = reinterpret_cast<VPSdk::VPSDKAudioSendFunc>(func);
  EXPECT_EQ(0, send(audio, sizeof audio, static_cast<VPSdk::tagAudioUserParam*>(cell)));
}

TEST_F(VPSDKTalkPtz, TalkDataReachesOnlyTheCallbackOfItsSequence) {
  auto client = VPSdk::LookupHandle(handle_);
  ASSERT_TRUE(client);
  struct Seen {
    int seq = -1;
    int blocks = 0;
  };
  Seen first, second;
  auto record = [](int, int seq, int, const char*, int, char*, int, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->seq = seq;
    ++seen->blocks;
    return 0;
  };
  client->SetTalkCallback(11, record, &first);
  client->SetTalkCallback(12, record, &second);
  uint8_t data[8] = {};
  for (int32_t seq : {11, 12, 12, 13}) VPSdk::CPDLLVpsdk::TalkTrampoline(seq, 1, "n", 0, data, 8, client.get());
  EXPECT_EQ(11, first.seq);
  EXPECT_EQ(1, first.blocks);
  EXPECT_EQ(12, second.seq);
  EXPECT_EQ(2, second.blocks);
  client->EraseTalkCallback(11);
  VPSdk::CPDLLVpsdk::TalkTrampoline(11, 1, "n", 0, data, 8, client.get());
  EXPECT_EQ(1, first.blocks) << "a stopped talk's audio reaches nobody";
}

TEST_F(VPSDKTalkPtz, ARefusedPtzPostIsAnsweredAtOnce) {
  VPSDKPtzInfo info{};
  snprintf(info.channelId, sizeof info.channelId, "%s", kTalkPtzCamera);
  info.command = 4;
  info.step = 5;
  // Not logged in: nothing can be posted, so nothing will answer.
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, AnsweredAtOnce([&] { return VPSDK_PtzDirection(handle_, &info, kTimeoutMs); }));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED,
            AnsweredAtOnce([&] { return VPSDK_PtzCameraOperation(handle_, &info, kTimeoutMs); }));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_PtzDirection(handle_, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_PtzCameraOperation(handle_, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_PtzDirection(handle_ + 1000, &info, kTimeoutMs));
  EXPECT_EQ(0u, VPSdk::LookupHandle(handle_)->Queue()->WaiterCount()) << "no waiter was left behind";
}

}  // namespace
