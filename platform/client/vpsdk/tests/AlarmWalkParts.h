#pragma once
// What the session walks and the alarm-server tests share: how a stand-in is
// told to answer, the sample alarm screen's subscription item, and a gate
// that holds the client's delivery thread at an alarm session's loss.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk::session_test {

inline constexpr const char* kAlarmSource = "1000001";

// How a stand-in answers a request.
enum class StandInAnswer { kAtOnce, kLateInWait, kLateAfterWait, kRefused403, kRefused500, kNever, kClosed };
inline constexpr std::array<StandInAnswer, 7> kStandInAnswers = {
    StandInAnswer::kAtOnce,     StandInAnswer::kLateInWait, StandInAnswer::kLateAfterWait, StandInAnswer::kRefused403,
    StandInAnswer::kRefused500, StandInAnswer::kNever,      StandInAnswer::kClosed};

// The stand-ins' fault action for an answer (none: at once).
inline const char* FaultOf(StandInAnswer answer) {
  switch (answer) {
    case StandInAnswer::kAtOnce: return nullptr;
    case StandInAnswer::kLateInWait: return "delay=0.2";
    case StandInAnswer::kLateAfterWait: return "hold";
    case StandInAnswer::kRefused403: return "status=403";
    case StandInAnswer::kRefused500: return "status=500";
    case StandInAnswer::kNever: return "silent";
    case StandInAnswer::kClosed: return "close";
  }
  return nullptr;
}

// What the sample's alarm screen subscribes to: the first camera's
// channel, no input, the first alarm type.
inline tagAlarmSingleEnableInfo AlarmScreenItem() {
  tagAlarmSingleEnableInfo item{};
  snprintf(item.szSourceId, sizeof item.szSourceId, "%s", kAlarmSource);
  item.nChannel = 1;
  item.nInput = -1;
  item.nAlarmType = 1;
  return item;
}

// Holds the client's delivery thread at the first alarm session's loss until
// opened (bounded), so that the notice of the alarm login that follows
// reaches the client only after what the test does meanwhile, as on a
// loaded machine.
struct LossGate {
  std::mutex mutex;
  std::condition_variable cv;
  bool reached = false;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
};

inline int32_t HoldAtTheLoss(int32_t, VPSDKCBMessage* body, void* user) {
  auto* status = dynamic_cast<ADSCommStatusMsg*>(body);
  if (status == nullptr || status->m_status != ADSClientMdl::kCommLost) return 0;
  auto* gate = static_cast<LossGate*>(user);
  std::unique_lock<std::mutex> lock(gate->mutex);
  if (gate->reached) return 0;
  gate->reached = true;
  gate->cv.notify_all();
  gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
  return 0;
}

}  // namespace VPSdk::session_test
