// The answer to a finished request reaches its sender even when a flood of
// notices has filled the sender's queue: the callback module, its worker
// held by a slow callback while notices pile up to the queue's limit, still
// delivers the real result of a request it sent, so the caller does not wait
// out its time-out for an answer that was dropped.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/tests/CoreTestSupport.h"

using namespace VPSdk;
using coretest::Eventually;

namespace {

// A callback that holds the callback module's worker until opened, then
// notes the result of every answer it is handed.
struct HeldCallback {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> holding{false};
  std::vector<int32_t> answers;  // retVal of each response delivered

  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  std::vector<int32_t> Answers() {
    std::lock_guard<std::mutex> lock(mutex);
    return answers;
  }
};

int32_t Hold(int32_t, VPSDKCBMessage* body, void* user) {
  auto* held = static_cast<HeldCallback*>(user);
  std::unique_lock<std::mutex> lock(held->mutex);
  held->holding = true;
  held->opened.wait_for(lock, coretest::kGuard, [&] { return held->open; });
  if (body->m_msgKind == VPSDK_MSG_RESPONSE) held->answers.push_back(body->m_retVal);
  return 0;
}

constexpr int32_t kAnswer = 7;

TEST(ReplyDelivery, AnAnswerReachesACallbackModuleWhoseQueueNoticesFilled) {
  auto callbacks = dsl::MakeRef<MsgCallbackModule>(nullptr);
  ASSERT_EQ(0, callbacks->Start());
  HeldCallback held;
  ASSERT_EQ(0, callbacks->AddCallbackInfo(VPSDK_INTERFACE_CALL, Hold, &held));
  auto notice = [&] { return NewMessage(VPSDK_CMD_SCS_LOGIN)->Post(callbacks.get(), nullptr, 0); };
  ASSERT_EQ(0, notice());
  ASSERT_TRUE(Eventually([&] { return held.holding.load(); })) << "the worker is held in the callback";
  while (callbacks->GetMessageCount() < VPSDKModule::kQueueLimit) ASSERT_EQ(0, notice());
  ASSERT_EQ(-2, notice()) << "the callback queue is full";

  // A request the callback module sent, answered by the module that did the work.
  auto worker = dsl::MakeRef<coretest::RecordingModule>();
  worker->requestAnswer = kAnswer;
  ASSERT_EQ(0, worker->Start());
  ASSERT_EQ(0, NewMessage(VPSDK_CMD_SCS_LOGIN)->Post(worker.get(), callbacks.get(), 0));
  ASSERT_TRUE(Eventually([&] { return worker->count() == 1; })) << "the request was handled and answered";

  held.Open();
  EXPECT_TRUE(Eventually([&] { return held.Answers() == std::vector<int32_t>{kAnswer}; }))
      << "answers delivered: " << held.Answers().size();
  worker->Stop();
  callbacks->Stop();
}

}  // namespace
