#pragma once
// What a caller's facade callback hears, for the end-to-end tests of the
// facades: every finished request (its sequence, type and result) and every
// notice, each with its body as the caller got it. Waits have a time-out.
// Written by the client's event thread, read by the test thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/client/core/VPSDKMessage.h"
#include "platform/dsl/DRefObj.h"

namespace periphery {

struct FacadeAnswers {
  struct Heard {
    int32_t type = 0;
    int32_t result = 0;
    dsl::DRef<VPSdk::VPSDKCBMessage> body;
  };
  static constexpr auto kGuard = std::chrono::seconds(20);

  // The facade callback; user: the FacadeAnswers.
  static int32_t OnCallback(int32_t, VPSdk::VPSDKCBMessage* body, void* user) {
    if (body == nullptr) return 0;
    auto* self = static_cast<FacadeAnswers*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    Heard heard{body->m_cmd, body->m_retVal, dsl::DRef<VPSdk::VPSDKCBMessage>(body)};
    if (body->m_msgKind == VPSdk::VPSDK_MSG_RESPONSE) {
      self->answers[body->m_sequence].push_back(heard);
    } else {
      self->notices.push_back(heard);
    }
    self->cv.notify_all();
    return 0;
  }

  // The answer of a request, or none within the guard.
  std::optional<Heard> AnswerOf(int32_t sequence) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, kGuard, [&] { return answers.count(sequence) != 0; })) return std::nullopt;
    return answers[sequence].front();
  }
  // The result the caller heard for a request (-1: none, or nothing posted).
  int32_t ResultOf(int32_t sequence) {
    if (sequence <= 0) return -1;
    std::optional<Heard> heard = AnswerOf(sequence);
    return heard ? heard->result : -1;
  }
  // The first notice that matches, or none within the guard.
  std::optional<Heard> NoticeWhere(const std::function<bool(const Heard&)>& match) {
    std::unique_lock<std::mutex> lock(mutex);
    std::optional<Heard> found;
    cv.wait_for(lock, kGuard, [&] {
      for (const Heard& n : notices) {
        if (match(n)) {
          found = n;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  size_t NoticeCount(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const Heard& h : notices) n += h.type == type ? 1 : 0;
    return n;
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::map<int32_t, std::vector<Heard>> answers;  // by sequence
  std::vector<Heard> notices;                     // in arrival order
};

}  // namespace periphery
