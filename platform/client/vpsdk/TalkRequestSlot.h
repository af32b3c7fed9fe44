#pragma once
// TalkRequestSlot: the talk request a caller sends with VPSDK_StartTalk, and
// the audio parameters the platform tells for it through the talk parameter
// callback (VPSDK_SetTalkParamCallback). The two meet on two threads: the
// caller's start sets and reads the request on its own thread, the platform
// tells its parameters on the handle's event thread while that start waits
// or right after it answered that the format differs. Every access takes the
// slot's lock and hands out copies; a start that heard the format differs
// waits (on the platform's clock, with its time-out) until the parameters
// are told rather than sending the refused ones again.
//
// Owned by the caller that starts talks; any thread may call it.
#include <cstdint>
#include <mutex>

#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DClock.h"

namespace VPSdk {

class TalkRequestSlot {
 public:
  // A new request; the number of times parameters were told so far, for
  // WaitUntilTold.
  uint64_t Set(const tagGetTalkStreamInfo& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    request_ = request;
    return told_;
  }

  // The request as it stands: the caller's, with what the platform told since.
  tagGetTalkStreamInfo Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

  // The platform's parameters (its event thread): they replace the request's
  // audio values, the camera stays.
  void Tell(int talkType, int audioType, int audioBit, int sampleRate, int transMode) {
    std::lock_guard<std::mutex> lock(mutex_);
    request_.nTalkType = talkType;
    request_.nAudioType = audioType;
    request_.nBitsType = audioBit;
    request_.nSampleType = sampleRate;
    request_.nTransType = transMode;
    ++told_;
    toldCondition_.NotifyAll();
  }

  // Waits up to timeoutMs until parameters were told more than `told` times
  // (Set's answer); whether they were.
  bool WaitUntilTold(uint64_t told, int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return toldCondition_.WaitForMs(lock, timeoutMs, [&] { return told_ != told; });
  }

 private:
  mutable std::mutex mutex_;  // guards request_ and told_
  dsl::DCondition toldCondition_;
  tagGetTalkStreamInfo request_{};
  uint64_t told_ = 0;
};

}  // namespace VPSdk
